#pragma once
// TRQ_BIAS: measures the steady torque that holds the load and writes it as the
// node's torque bias (TrqBias), so the later step tests start without a
// standing load error. No move: after 5 s of settling one forced 2000 ms capture
// of the torque command (monitor variable 7 at gain 100) is averaged;
// TrqBias = P40 x mean / 100; Ki-out is 0 afterwards. The capture's wait is under
// the watchdog (its sweep plus 2 s).
//
// UpdateTrqBias is the KV_KP state "UPDATE TRQ BIAS": the measured bias written
// again, then, no earlier than 1 s later, one position step test.

#include "halvane/tuner/TestProgress.h"
#include "halvane/tuner/TunePhase.h"

namespace halvane {

class TrqBiasPhase final : public TunePhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

private:
    double m_settleUntil = 0;
    bool m_captureRequested = false;
    bool m_done = false;
};

class UpdateTrqBias {
public:
    /// One tick of the state (entry: its first); Finished when its step test has finished.
    Progress tick(PhaseContext& ctx, bool entry);

private:
    double m_stepWaitUntil = 0;
};

} // namespace halvane
