#pragma once
// The order of the phases of a run, and the progress estimate. Major states: 0 at
// rest, 1 restore and stop, 2 stop, 3 INIT, 4 TRQ_BIAS, 5 KV_KP, 6 KI_KNV, 7 KFA,
// 8 RESON, 9 KFV, 10 KFJ, 11 TRQ, 12 SPEC_MOVE, 13 POSN_STIM, 14 PROF_MOVE.
//
// After INIT comes one requested one-shot test, else TRQ_BIAS, KV_KP, RESON
// (KV_KP again as "KV_KP_RETUNE" and RESON again while RESON finds a resonance),
// KI_KNV, KFA, KFV and KFJ, each left out when its option is off; then the run
// completes, or with RepeatTest takes a new snapshot and starts again at INIT. A
// one-shot test completes the run.

#include "halvane/tuner/TunerOptions.h"

#include <QtCore/QString>

namespace halvane {

class PhaseSequencer {
public:
    enum State : int {
        Idle = 0,
        RestoreAndStop = 1,
        Stop = 2,
        Init = 3,
        TrqBias = 4,
        KvKp = 5,
        KiKnv = 6,
        Kfa = 7,
        Reson = 8,
        Kfv = 9,
        Kfj = 10,
        Trq = 11,
        SpecMove = 12,
        PosnStim = 13,
        ProfMove = 14,
    };
    static constexpr int kStates = 15;

    struct Next {
        int state = Idle;
        QString name;          ///< the new major state's name; empty: the name stays
        bool complete = false; ///< the run completes (state is Idle)
        bool repeat = false;   ///< RepeatTest: a new snapshot, then INIT again
    };

    /// The state after current has finished; a one-shot request that is used is cleared.
    static Next after(int current, const TunerOptions& options, OneShotRequests& oneShots, bool resonating);

    /// Seconds the estimate gives each tuning phase (0 for the others).
    static double estimateSec(int state);
    /// The phase's name in an error stop's message ("Error tuning KvKp: ..."); empty for a
    /// state that runs no phase.
    static QString errorName(int state);
    /// The default bound on a run's time (s), from its phases: twice the estimates of the
    /// tuning phases the options select, plus kRunAllowanceSec for INIT and a one-shot test
    /// (which have no estimate). With every option set: 3556 s.
    static constexpr double kRunAllowanceSec = 600;
    static double runTimeLimitSec(const TunerOptions& options);
    /// Progress in percent while state runs: the percent at the phase's start plus its
    /// share of the remaining estimate, capped at 95. -1: state is not a tuning phase
    /// (the progress stays); 0 during INIT.
    static int progress(int state, const TunerOptions& options, double secInPhase, int phaseStartPct);
};

} // namespace halvane
