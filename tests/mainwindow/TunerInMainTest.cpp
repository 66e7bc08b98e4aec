// The real tuner inside the running main window: bound on every attach, its
// events reaching the main window, and a run whose cable is pulled, after which
// the main window's reset of the node brings back the committed tuning.
#include "MainWindowFixture.h"

#include "halvane/ProductionRegistry.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/toolAutoTune.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

namespace {

using Entry = netlib::sim::SimNode::LogEntry;

class TunerInMain : public MainWindowFixture {
protected:
    /// The recording stand-ins, with the real tuner.
    static ToolWindowRegistry withRealTuner() {
        // Only the tuner factory is replaced; the window registrations remain those of the
        // recording registry.
        ToolWindowRegistry r = recordingRegistry();
        r.setTuner([](QObject* parent, MotorJournals& journals) -> AutoTuner* {
            return new toolAutoTune(tuningPhases(), journals, parent);
        });
        return r;
    }
    // Gives null when the main window holds another kind of tuner, so the tests assert the result
    // before using it.
    toolAutoTune* realTuner() const { return dynamic_cast<toolAutoTune*>(m_win->autoTuner()); }
};

TEST_F(TunerInMain, TheProgramsTunerIsTheRealOne) {
    const ToolWindowRegistry production = productionRegistry();
    // Created without a parent, so the unique_ptr is the only owner.
    std::unique_ptr<AutoTuner> made(production.createTuner(nullptr, journals()));
    EXPECT_NE(dynamic_cast<toolAutoTune*>(made.get()), nullptr);
}

TEST_F(TunerInMain, TheMainWindowBindsTheRealTunerOnEveryAttachAndHearsItsEvents) {
    startOnline(withRealTuner());
    toolAutoTune* t = realTuner();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->context().drive(), m_win->session().currentNode());
    ASSERT_TRUE(attachNode(2));
    // The same tuner object is checked after the change: the attach rebinds it and does not need a
    // new one.
    EXPECT_EQ(t->context().drive(), node(2));

    t->FireWizardExit(5);
    EXPECT_TRUE(m_modalShown.contains(QStringLiteral("frmMotorID"))) << "exit code 5 edits the motor identity";
    Q_EMIT t->ExportXML();
    // Exactly one call after two attaches shows that binding again does not connect the signal a
    // second time.
    EXPECT_EQ(motorFiles()->count(QStringLiteral("mnuFileExportXMLitem_Click")), 1);
}

// Pulls the cable in the middle of a run, with a trial gain in the drive, then reconnects and
// checks that the committed gain is back and that the broken run left nothing behind.
TEST_F(TunerInMain, APulledCableEndsTheRunAndTheNodesResetBringsBackItsCommittedTuning) {
    startOnline(withRealTuner());
    toolAutoTune* t = realTuner();
    ASSERT_NE(t, nullptr);
    netlib::PhysDriveObj* axis = node(1);
    netlib::sim::SimNode* simAxis = sim(1); // the node list is empty while the cable is out
    QStringList stops;
    QObject::connect(t->tunerSignals(), &TunerSignals::StoppingForError,
                     [&](const QString& m, const QString&) { stops << m; });
    TunerOptions& o = t->options();
    o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = false;
    t->setting(TunerSetting::StrokeMin)->Value()->setDblValue(-8000);
    t->setting(TunerSetting::StrokeMax)->Value()->setDblValue(8000);
    const double kv = axis->Param(1)->Value()->DblValue();
    t->SaveTuning();
    t->StartTuning();
    // Waits for real motion on an enabled axis, so the cable is pulled from a run under way.
    ASSERT_TRUE(runUntil([&] { return simAxis->logCount(Entry::Motion) > 0 && axis->IsEnabled(); }));
    {
        // Lives until the end of the block, so only the write below is made as the tuner's.
        const auto asTheTuner = halvane::MotorJournal::tunersWrites();
        axis->Param(1)->Value()->setDblValue(kv + 3000); // a gain under test: held back from the committed values
    }
    EXPECT_EQ(simAxis->committed(1), kv);

    // From here on the counts cover only what reaches the node after the pull.
    simAxis->clearLog();
    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    EXPECT_EQ(t->RunState(), 5);
    ASSERT_EQ(stops.size(), 1);
    EXPECT_TRUE(stops.first().startsWith(QStringLiteral("Error tuning Init: Connection to the motor lost: ")))
        << stops.first().toStdString();
    // The condition is never true, so this simply lets the simulation run for the full limit with
    // the cable out.
    runUntil([] { return false; }, 500);

    hub()->setCablePulled(false);
    // The node's return is not enough: the connect prompts must be finished too.
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr && !m_win->nodeAttach().onConnectArmed(); }, 10000));
    ASSERT_TRUE(runUntil([&] { return axis->Param(1)->Value()->DblValue() == kv; }, 10000))
        << "the reset of a node left in tuning puts its committed values back";
    EXPECT_EQ(axis->Param(168)->Field(QStringLiteral("Optimizer Running"))->FieldVal(), 0);
    EXPECT_EQ(simAxis->logCount(Entry::Commit), 0) << "nothing of the broken run was committed";
    EXPECT_EQ(simAxis->logCount(Entry::Tuning), 0) << "no hand-over call reached the node after the pull";
    EXPECT_EQ(t->context().drive(), m_win->session().currentNode());
    // Still the one stop from the pull; reconnecting did not report the run a second time.
    EXPECT_EQ(stops.size(), 1);
}

} // namespace
