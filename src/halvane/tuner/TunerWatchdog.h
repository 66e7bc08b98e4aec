#pragma once
// One watchdog over the wait a run is in: the motor's enable, the arming and the
// completion of a capture, a move and the RMS level. A phase names the wait and
// its time limit when it begins waiting; when the wait is over it says so. The
// run control ends the run through the error stop when the limit passes, with a
// message that names what did not come. The clock is the run's own (it stands
// still while the run is paused).

#include <QtCore/QString>

namespace halvane {

class TunerWatchdog {
public:
    enum class Wait { None, Enable, Arming, Capture, Move, RmsLevel };

    /// Time limits of the waits (seconds).
    static constexpr double kEnableSec = 2.0;
    static constexpr double kArmingSec = 1.0;
    static constexpr double kRmsLevelSec = 60.0;
    /// A capture: its sweep plus this. A move: twice its planned time plus this.
    static constexpr double kMarginSec = 2.0;

    /// Begins waiting for what, limitSec from nowSec; a wait for the same thing already
    /// running keeps its deadline.
    void expect(Wait what, double limitSec, double nowSec);
    /// The wait for what is over (nothing when the watchdog waits for something else).
    void satisfied(Wait what);
    void clear() { m_wait = Wait::None; }
    Wait waiting() const { return m_wait; }
    bool expired(double nowSec) const { return m_wait != Wait::None && nowSec > m_deadline; }
    /// What did not come, for the error stop.
    QString message() const;

private:
    Wait m_wait = Wait::None;
    double m_deadline = 0;
    double m_limit = 0;
};

} // namespace halvane
