/*
 * Fires one generator move and captures it, as the test body that RunProfiledTest calls over
 * several ticks. The first call sets up the capture, the move's sign and the sweep; later calls
 * wait for a low level and an armed acquisition, start the generator, then wait for the capture.
 * The pending-arm flag separates these stages, and waitForScope keeps the test open until the
 * capture is in.
 */
#include "halvane/phases/ProfMovePhase.h"

#include "halvane/phases/FeedForwardRules.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerMoves.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <cmath>

namespace halvane {

const PhaseInfo ProfMovePhase::kInfo{
    .state = 14,
    .name = "PROF_MOVE",
    .errorName = "ProfMove",
    .kind = PhaseInfo::Kind::OneShot,
    .request = &OneShotRequests::profMove,
    .words = "Profiled test move",
};

bool ProfMovePhase::runTest(PhaseContext& ctx, bool entry) {
    return ctx.testMoves().RunProfiledTest(
               ctx, entry, [this](PhaseContext& c, double) { ProfiledMoveTest(c); }) == Progress::Finished;
}

void ProfMovePhase::ProfiledMoveTest(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    TunerCapture& cap = ctx.capture();
    netlib::PhysDriveObj& node = need(b.node());
    netlib::StimGenObj& stim = need(node.StimGen());
    auto value = [](const netlib::ValueObj* v) { return v->Value()->DblValue(); };

    if (ctx.stepTest().beginTest()) {
        m_armPending = true;
        b.held(TuningParam::TrkLim).Value()->setDblValue(value(b.nodeParam(TuningParam::CountsPerRev)));
        cap.SetupScopeCapture(2, 0.1, 3);
        stim.setStimMode(9);
        const double dist = std::abs(value(stim.StimValue1()));
        // The sign is rebuilt from the magnitude, so a negative distance left by an earlier run
        // does not reverse the direction. A held -500 becomes 500 for a positive step.
        stim.StimValue1()->Value()->setDblValue(ctx.options().StepDirPositive ? dist : -dist);
        const double t = SampleStats::MoveTime(dist * b.posnScale(), value(stim.StimVelLimit()),
                                               FeedForwardRules::divisor(value(stim.StimAccLimit())));
        // With a planned time of 0.3 s and a SculptTime of 20 the sweep is (300 + 20) / 0.4 = 800
        // ms.
        cap.SetCaptureSweep((t * 1000.0 + value(b.nodeParam(TuningParam::SculptTime))) / 0.4, false);
        netlib::MonitorPortObj& port = need(node.MonitorPort(0));
        const double range = 256.0 / FeedForwardRules::divisor(b.countsRatio());
        // The port is rewritten only if it differs, and the call then ends. The arm flag stays
        // set, so the next call goes straight on to the level and arming checks.
        if (value(port.VariableValue()) != 27 || value(port.GainValue()) != range) {
            cap.SetMonitorPort(27, range, 0.0);
            return;
        }
    }
    if (m_armPending) {
        if (ctx.moves().levelTooHigh()) return;
        if (!need(b.dataAcq()).IsArmed()) {
            cap.expectArmed();
            return;
        }
        ctx.watchdog().satisfied(TunerWatchdog::Wait::Arming);
        // Cleared before the start, so that later calls cannot start the generator a second time.
        m_armPending = false;
        cap.waitForScope = true;
        cap.results().stopStimAfterCapture = true;
        stim.StimStart();
        cap.expectCapture();
    }
    // Still true in the call that started the move; the test ends in a later call, once the
    // capture has cleared it.
    if (!cap.waitForScope) ctx.stepTest().endTest();
}

} // namespace halvane
