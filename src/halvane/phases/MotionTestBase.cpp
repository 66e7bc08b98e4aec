/*
 * Runs a one-shot motion test as a small state machine, leaving the measuring to the derived class
 * through runTest and its companion hooks. start picks the step direction and enters state 1; tick
 * then calls runTest until it reports the end, lets testFinished act on the result and, if asked,
 * triggers the export and polls for its end. finishTest moves to state 2, which the following tick
 * uses to set done. Errors from either entry point meet in failed, which also leads to state 2.
 */
#include "halvane/phases/MotionTestBase.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

#include <utility>

namespace halvane {

namespace {

const QString kSpecComplete = QStringLiteral("Spec Complete");
const QString kWaitingForExport = QStringLiteral("waiting for the \"Export Drive state in XML\" dialog");

} // namespace

void MotionTestBase::start(PhaseContext& ctx) {
    m_done = false;
    m_exporting = false;
    try {
        TunerOptions& options = ctx.options();
        if (!options.Unidirectional) {
            netlib::ValueObj& posn = ctx.node().held(TuningParam::PosnMeas);
            posn.Refresh();
            const double strokeMin = need(ctx.settings().object(TunerSetting::StrokeMin)).Value()->DblValue();
            const double strokeMax = need(ctx.settings().object(TunerSetting::StrokeMax)).Value()->DblValue();
            // The comparison is strict. With a travel of 0 to 8000 the middle is 4000: a motor at
            // 1000 steps positive, one at 4000 or 6000 negative.
            options.StepDirPositive = (strokeMin + strokeMax) / 2.0 > posn.Value()->DblValue();
        }
        m_state = 1;
        m_stateEntry = true;
    } catch (const netlib::OutsideError& e) {
        failed(ctx, e);
    }
}

void MotionTestBase::tick(PhaseContext& ctx) {
    PhaseHost& run = ctx.run();
    try {
        // The switch below still runs in this tick, so the phase ends at once, even while an
        // export is pending.
        if (run.IsAlertPresent()) {
            ctx.log().DebugPrint(QStringLiteral("Shutdown while performing posn stim"));
            m_exporting = false;
            m_state = 2;
        }
        switch (m_state) {
        case 1:
            if (m_exporting) {
                if (run.exportPending()) return;
                m_exporting = false;
                finishTest(ctx);
                return;
            }
            // The exchange clears the flag as it is read, so a test spread over many ticks sees
            // entry as true just once.
            if (!runTest(ctx, std::exchange(m_stateEntry, false))) return;
            testFinished(ctx);
            if (exportsDriveState()) {
                // Set before the export is requested: from the next tick on, state 1 polls
                // exportPending and does not call runTest again on a finished test.
                m_exporting = true;
                // The run waits for the user's file dialog: the state says so while it is open.
                run.setMinorState(kWaitingForExport);
                run.ExportXML();
                return;
            }
            finishTest(ctx);
            break;
        case 2:
            m_state = 0;
            run.setMinorState(QStringLiteral("IDLE"));
            m_done = true;
            if (logsCompletion()) ctx.log().WriteLogLine(kSpecComplete);
            break;
        default:
            break;
        }
    } catch (const netlib::OutsideError& e) {
        failed(ctx, e);
    }
}

void MotionTestBase::finishTest(PhaseContext& ctx) {
    if (logsCompletion()) ctx.log().WriteLogLine(kSpecComplete);
    m_state = 2;
    ctx.run().setMinorState(QStringLiteral("CLEANUP"));
}

// Must be called from inside a catch block, because the bare throw passes on the exception being
// handled there. In that case the state is left as it was.
void MotionTestBase::failed(PhaseContext& ctx, const netlib::OutsideError& e) {
    // A node that stops answering ends the run through the tick's own handler.
    if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
    ctx.log().DebugPrint(QStringLiteral("Error performing posn stim"));
    ctx.log().DebugPrint(e.source() + QStringLiteral(": ") + e.description());
    m_state = 2;
    // A test that failed does not let the run complete: the run ends in ERROR.
    ctx.run().StopForError(QStringLiteral("Error performing posn stim: ") + e.description(), PhaseHost::StopText::Whole);
}

} // namespace halvane
