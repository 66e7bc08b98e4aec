#pragma once
// One watchdog over the wait a run is in: the motor's enable, the arming and the
// completion of a capture, a move, the RMS level, and a step that fails and is
// tried again on the next tick. A phase names the wait and its time limit when it
// begins waiting; when the wait is over it says so. The run control ends the run
// through the error stop when the limit passes, with a message that names what did
// not come.
//
// A wait is measured in the time the motor had: the run control passes on, tick by
// tick, the time its motor had (a program that falls behind the clock on a busy
// machine, and a simulated motor with it, had less than the clock shows) and the
// run's own time, which stands still while the run is paused. A motor that gets
// almost none of it still ends the wait after kStarvedFactor times its limit of
// run time.

#include <QtCore/QString>

namespace halvane {

class TunerWatchdog {
public:
    enum class Wait { None, Enable, Arming, Capture, Move, RmsLevel, Retry };

    /// Time limits of the waits (seconds).
    static constexpr double kEnableSec = 2.0;
    static constexpr double kArmingSec = 1.0;
    static constexpr double kRmsLevelSec = 60.0;
    static constexpr double kRetrySec = 10.0;
    /// A capture: its sweep plus this. A move: twice its planned time plus this.
    static constexpr double kMarginSec = 2.0;
    static constexpr double kStarvedFactor = 10.0;

    /// Begins waiting for what, limitSec from now; a wait for the same thing already
    /// running keeps its deadline. detail: what failed (a retried step), for the message.
    void expect(Wait what, double limitSec, const QString& detail = {});
    /// The wait for what is over (nothing when the watchdog waits for something else).
    void satisfied(Wait what);
    void clear() { m_wait = Wait::None; }
    Wait waiting() const { return m_wait; }
    /// Seconds that passed since the last call: for the motor, and of the run's own time.
    void pass(double motorSec, double runSec);
    bool expired() const;
    /// What did not come, for the error stop.
    QString message() const;

private:
    Wait m_wait = Wait::None;
    double m_limit = 0;
    double m_motorWaited = 0;
    double m_runWaited = 0;
    QString m_detail;
};

} // namespace halvane
