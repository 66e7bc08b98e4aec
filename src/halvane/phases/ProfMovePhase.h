#pragma once
// The motion test PROF_MOVE: one move of the generator's profiled type (9: one
// move per start) over the distance, velocity and acceleration the generator holds
// (those of the last SPEC_MOVE, say), in the step direction (unless one-way,
// towards the middle of the travel), captured on the tracking signal from 10 % of
// the sweep before the move's start to 2.5 times its planned time; then the drive
// state is exported (File > Export XML).
//
// The move starts as soon as the acquisition is armed and the RMS level is low
// enough (both under the watchdog); it does not wait for a start time of its own.

#include "halvane/phases/MotionTestBase.h"

namespace halvane {

class ProfMovePhase final : public MotionTestBase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    /// One call of the profiled-move test, which runs in the position step test's place: a
    /// new test while none runs, ended when the capture has completed.
    void ProfiledMoveTest(PhaseContext& ctx);

private:
    bool runTest(PhaseContext& ctx, bool entry) override;
    bool exportsDriveState() const override { return true; }
    bool logsCompletion() const override { return false; }

    /// The generator's start waits for the armed acquisition.
    bool m_armPending = false;
};

} // namespace halvane
