#pragma once
// TRQ, the one-shot run that builds the motor's torque-gain table (TuneTrq): from
// the present torque-loop gains it lowers Kip by about 10 % per row, and in each row
// lowers Kii until a torque square wave (stimulus 2, 20 %, of the measured torque,
// monitor variable 35) shows no overshoot; each result becomes the next row of a
// new table (BeginTrqTable), until Kip is 10 or less.
//
// The response test wants three equal results in a row. A saturated capture
// shortens the square wave's period by 10 ms (never below 10 ms), a half period
// shorter than the settling time lengthens it (up to 80 ms, not after a shortening
// in the same test). The Kii reductions of a row stop at Kii 0: a loop that still
// overshoots there keeps Kii 0. Each capture's wait is under the watchdog.

#include "halvane/tuner/TestProgress.h"
#include "halvane/tuner/TunePhase.h"

namespace netlib {
class OutsideError;
}

namespace halvane {

class TrqLoopPhase final : public TunePhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    /// The square wave's period never goes below this (ms).
    static constexpr int kMinStimPeriod = 10;

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

    /// Writes the present gains into row `row` of the table (row 0 also as the base gains).
    void TrqEntry(PhaseContext& ctx, int row);
    /// One row: Kip 10 % lower (entry: the row's first call), then Kii lowered until the
    /// response shows no overshoot; Finished when the row is done.
    Progress DecrKipNoRing(PhaseContext& ctx, bool entry);
    /// One response test over several ticks; trqTestDone() once it has a result (numOS).
    void TrqResponseTest(PhaseContext& ctx);

    bool trqTestDone() const { return m_trqTestDone; }
    int numOS() const { return m_numOS; }
    int stimPeriod() const { return m_trqStimPeriod; }

private:
    void restartStimulus(PhaseContext& ctx);
    /// The phase's error handler: traces, puts Kip and Kii back and ends the phase.
    void failed(PhaseContext& ctx, const netlib::OutsideError& e);

    double m_savedKip = 0;
    double m_savedKii = 0;
    int m_rowIndex = 0;
    int m_trqState = 0;
    bool m_stateEntry = false;
    int m_trqStimPeriod = 40;
    int m_trqSettleCount = 3;
    bool m_trqTestDone = false;
    int m_numOS = 0;
    bool m_done = false;
    // the response test
    bool m_captureNeeded = false;
    bool m_logPending = false;
    int m_numOSAtStart = 0;
    int m_sameCount = 0;
    int m_lastNumOS = 0;
    bool m_periodShortened = false;
};

} // namespace halvane
