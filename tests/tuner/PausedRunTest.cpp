// A run paused and resumed in the middle of a phase, as the tuning wizard's Pause and Run do
// (Run takes the snapshot, SaveTuning, then StartTuning resumes): the motor keeps, for every
// gain, the value the result reports (what the Finish page shows), and the torque bias it keeps
// is the one the run found (KV_KP's last write of the measured bias), whatever state the pause
// came in. A stop after such a pause keeps the values found so far. Every writable parameter is
// compared after the end, also over a power cycle.

#include "TunerFixture.h"
#include "support/WritableParams.h"

#include "halvane/phases/KvKpPhase.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerOptions.h"

#include <map>
#include <set>

using namespace halvane;
using testsupport::completedRun;
using testsupport::expectAllBackAsBefore;
using testsupport::writableParams;

namespace {

/// Every gain a run writes.
const std::set<int> kGains = {1, 296, 298, 295, 297, 10, 5, 4, 6, 7, 8, 354, 49};
constexpr int kTrqBias = 49;

class PausedRun : public tunertest::TunerFixture {
public:
    /// A new network and tuner for the next row, with the wizard's options (every phase).
    void freshCase(int mode) {
        TearDown();
        SetUp();
        events.clear();
        start();
        setStroke(-8000, 8000);
        TunerOptions& o = tuner->options();
        for (const PhaseInfo* p : tuningPhaseInfos())
            if (p->option) o.*(p->option) = true;
        o.Defer0OSTuning = true;
        if (mode >= 0) param(171)->Field(QStringLiteral("Operational Mode"))->setFieldVal(mode);
        ticks(2);
    }
    /// Runs until the state text starts with state (a phase, or a phase and its minor state).
    bool runUntilState(const char* state) {
        const QString s = QString::fromLatin1(state);
        return runUntil([&] { return tuner->TuneStateEnumStr().startsWith(s) || ended(); }, 3'000'000) &&
               !ended();
    }
    /// Pause, wait, then Run as the wizard's button does: the snapshot, then the start that resumes.
    void pauseAndResume() {
        tuner->PauseTuning();
        ticks(40);
        ASSERT_EQ(tuner->RunState(), 3);
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_EQ(tuner->RunState(), 1);
    }
    /// The torque bias the run found: KV_KP writes the measured bias last (0 below 1 % of P40).
    double trqBiasFound() {
        return KvKpPhase::finalTrqBias(tuner->context().work().measuredTrqBias, value(40));
    }
    QString stopMessage() const { return events.filter(QStringLiteral("StoppingForError")).join(u' '); }
};

TEST_F(PausedRun, APauseInAnyStateChangesNoValueTheRunKeepsOrTheResultShows) {
    const struct {
        const char* what;
        const char* pauseIn; ///< the state (its text's start) the pause comes in
        int mode;            ///< the operating mode set before the run (-1: the node's own)
    } rows[] = {
        {"TRQ_BIAS settling", "TRQ_BIAS: SETTLE", -1},
        {"TRQ_BIAS capturing", "TRQ_BIAS: CAPTURE", -1},
        {"KV_KP searching Kp", "KV_KP: INCR KP RING", -1},
        {"KV_KP searching Kp, operating mode 8", "KV_KP: INCR KP RING", 8},
        {"KV_KP removing overshoot", "KV_KP: REMOVE OS", -1},
        {"KI_KNV", "KI_KNV:", -1},
        {"KFA capturing", "KFA: COARSE", -1},
        {"KFV capturing", "KFV: COARSE", -1},
        {"KFJ", "KFJ:", -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        freshCase(row.mode);
        const std::map<int, QString> before = writableParams(*sim());
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntilState(row.pauseIn)) << tuner->TuneStateEnumStr().toStdString() << stopMessage().toStdString();
        ASSERT_NO_FATAL_FAILURE(pauseAndResume());
        ASSERT_TRUE(runUntil([&] { return ended(); }, 3'000'000));
        ASSERT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();

        const TuneResult& result = tuner->lastResult();
        ASSERT_TRUE(result.complete());
        std::set<int> inResult;
        for (const TuneResult::Gain& g : result.gains) {
            inResult.insert(g.param);
            EXPECT_EQ(value(g.param), g.after) << "P" << g.param << " kept as the result shows it";
        }
        EXPECT_TRUE(inResult.count(kTrqBias)) << "the result shows the torque bias";
        EXPECT_EQ(value(kTrqBias), trqBiasFound()) << "the torque bias the run found";
        const std::map<int, QString> kept = writableParams(*sim());
        expectAllBackAsBefore(*sim(), before, kept, completedRun(kGains));
        // What the motor keeps over a power cycle is what it showed.
        ASSERT_NO_FATAL_FAILURE(powerCycle());
        EXPECT_EQ(writableParams(*sim()), kept);
    }
}

// Pause once the run has ended (completed, stopped by the user, ended in ERROR) changes nothing: no
// PAUSED with nothing under way, which the monitor's Start and the wizard's Run would take for a
// run to resume and start a new run without holding the user's values first.
TEST_F(PausedRun, PauseAfterTheRunHasEndedChangesNothing) {
    const struct {
        const char* what;
        int endState;
    } rows[] = {{"completed", 2}, {"stopped by the user", 0}, {"ended in ERROR", 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        freshCase(-1);
        onlyInit();
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_EQ(tuner->RunState(), 1);
        if (row.endState == 0) {
            ticks(2);
            tuner->StopTuning();
        } else if (row.endState == 5) {
            ticks(2);
            node()->Motion()->NodeStop(17);
        }
        ASSERT_TRUE(runUntil([&] { return ended(); }, 60000));
        ticks(5);
        ASSERT_EQ(tuner->RunState(), row.endState) << stopMessage().toStdString();
        events.clear();
        debug.clear();
        tuner->PauseTuning();
        ticks(5);
        EXPECT_EQ(tuner->RunState(), row.endState);
        EXPECT_TRUE(events.isEmpty()) << events.join(u'\n').toStdString();
        EXPECT_TRUE(debug.filter(QStringLiteral("Auto-tune Pause")).isEmpty());
    }
}

TEST_F(PausedRun, AStopAfterAPauseKeepsTheValuesFoundSoFar) {
    const struct {
        const char* what;
        const char* pauseIn; ///< the state of the pause and resume
        const char* stopIn;  ///< the state of the pause and stop
        std::set<int> found; ///< the gains the phases before stopIn found
    } rows[] = {
        {"paused in KV_KP, stopped in KI_KNV", "KV_KP: INCR KP RING", "KI_KNV:", {kTrqBias, 1, 296, 7, 8, 354, 295}},
        {"paused in TRQ_BIAS, stopped in KV_KP", "TRQ_BIAS: CAPTURE", "KV_KP: REMOVE OS", {kTrqBias}},
        {"paused in KFA, stopped in KFV", "KFA: COARSE", "KFV: COARSE", {kTrqBias, 1, 296, 7, 8, 354, 295, 297, 298, 10, 5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        freshCase(-1);
        const std::map<int, QString> before = writableParams(*sim());
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntilState(row.pauseIn)) << stopMessage().toStdString();
        ASSERT_NO_FATAL_FAILURE(pauseAndResume());
        ASSERT_TRUE(runUntilState(row.stopIn)) << stopMessage().toStdString();
        // The bias found so far: the last one the run wrote (TRQ_BIAS's, or KV_KP's once it ended).
        const double biasFound = value(kTrqBias);
        if (!QString::fromLatin1(row.stopIn).startsWith(QLatin1String("KV_KP"))) {
            EXPECT_EQ(biasFound, trqBiasFound());
        }
        tuner->PauseTuning();
        ticks(5);
        tuner->StopTuning();
        ticks(10);
        ASSERT_EQ(tuner->RunState(), 0) << stopMessage().toStdString();
        EXPECT_EQ(value(kTrqBias), biasFound) << "the torque bias found so far";
        const std::map<int, QString> kept = writableParams(*sim());
        expectAllBackAsBefore(*sim(), before, kept, {row.found, {}});
        ASSERT_NO_FATAL_FAILURE(powerCycle());
        EXPECT_EQ(writableParams(*sim()), kept);
    }
}

} // namespace
