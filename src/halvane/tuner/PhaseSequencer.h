#pragma once
// The order of the phases of a run, and the progress estimate, read from the phase
// list's descriptors (PhaseInfo). Major states 0 at rest, 1 restore and stop, 2 stop
// are the tuner's own; INIT is 3; each phase of the list names its own state.
//
// After INIT comes the first one-shot test of the list that was asked for, else the
// tuning phases in the order of the list, each left out when its option is off. A
// phase that sends the run back on a resonance (RESON) does so when the last
// resonance check found one, also when its own option left it out; the phase it
// sends the run back to runs under its retune name ("KV_KP_RETUNE"). After the last
// tuning phase the run completes, or with RepeatTest holds the tuning parameters in the journal again and starts
// again at INIT. A one-shot test completes the run.

#include "halvane/tuner/PhaseInfo.h"
#include "halvane/tuner/TunerOptions.h"

#include <QtCore/QString>
#include <cstddef>
#include <vector>

namespace halvane {

class PhaseSequencer {
public:
    enum State : int {
        Idle = 0,
        RestoreAndStop = 1,
        Stop = 2,
        Init = 3,
    };

    struct Next {
        int state = Idle;
        QString name;          ///< the new major state's name; empty: the name stays
        bool complete = false; ///< the run completes (state is Idle)
        bool repeat = false;   ///< RepeatTest: the journal holds the tuning parameters (its values stay), then INIT again
    };

    /// order: the descriptors of the phase list, in its order.
    explicit PhaseSequencer(std::vector<const PhaseInfo*> order);

    /// The state after current has finished; a one-shot request that is used is cleared.
    Next after(int current, const TunerOptions& options, OneShotRequests& oneShots, bool resonating) const;

    /// The descriptor of a major state of the list; null for the others.
    const PhaseInfo* info(int state) const;
    /// The phase's name in an error stop's message; empty for a state that runs no phase.
    QString errorName(int state) const;
    /// The default bound on a run's time (s): twice the estimates of the tuning phases the
    /// options select, plus kRunAllowanceSec for INIT and a one-shot test (which have no
    /// estimate). With every option set on the shipped list: 3556 s.
    static constexpr double kRunAllowanceSec = 600;
    double runTimeLimitSec(const TunerOptions& options) const;
    /// Progress in percent while state runs: the percent at the phase's start plus its
    /// share of the remaining estimate, capped at 95. -1: state is not a tuning phase
    /// (the progress stays); 0 during INIT.
    int progress(int state, const TunerOptions& options, double secInPhase, int phaseStartPct) const;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t position(int state) const;
    /// The next tuning phase of the list after position at (kNone: from the first; kNone: none).
    std::size_t nextTuning(std::size_t at) const;
    static bool selected(const PhaseInfo& phase, const TunerOptions& options);
    /// INIT, by the start phase's name.
    Next start() const;
    /// After the last tuning phase: completion, or INIT again with RepeatTest.
    Next end(const TunerOptions& options) const;

    std::vector<const PhaseInfo*> m_order;
};

} // namespace halvane
