// The auto-tune monitor on "Axis A" of the simulated network (manual clock) with a
// recording tuner: the binding on the next tick, the option boxes and presets, what
// each button asks of the tuner (the snapshot only from idle), Move to Position, bad
// entries, everything inert after ClearRefs, the display of each tuner event, and
// unload with its placement.
#include "controls/FieldEditors.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuning/monitor/frmAutoTuneMonitor.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/SimNode.h"
#include "platform/DebugOutput.h"
#include "platform/gui/Screens.h"
#include "support/PanelTestHost.h"
#include "support/RecordingTuner.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace halvane;
using testsupport::PanelTestHost;
using testsupport::RecordingTuner;
using Entry = netlib::sim::SimNode::LogEntry;

// GoogleTest finds this overload through the argument's type when it prints a failed comparison,
// so it stands in the global namespace beside QString and not in the unnamed one below. The quotes
// make an empty string show as "" in the output.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The boxes a preset decides. The loops over this list check each of them after a preset, on as
// well as off, so a box added to the presets belongs here too. chkForceSettling is left out on
// purpose, as the preset test uses it as a box that must stay as it was.
const char* const kNineBoxes[] = {"chkTuneTrqBias",     "chkTuneKvKp",          "chkTuneKiKnv",
                                  "chkTuneKfa",         "chkTuneKfv",           "chkTuneKfj",
                                  "chkTuneResonStroke", "chkDeferKp0Ki0Tuning", "chkForceFFT"};

// Holds one window together with what it talks to: a settings store in a temporary directory, a
// simulated network whose node logs what reaches it, and a tuner that records its calls. Tests act
// on the window or emit the tuner's signals, then read the node's log, the recorded calls or the
// widgets.
class MonitorWindow : public ::testing::Test {
protected:
    // The store and the trace sink are in place before a test creates a window, since a window
    // reads its placement from the store when it loads. If the directory can't be made, the fatal
    // assertion ends the set-up and GoogleTest skips the test body.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.Open(QStringLiteral("MonitorWindowTest"), dir.path());
        XmlRegShimware::SetSettingsStore(&store);
        platform::DebugOutput::setSink([this](const QString& line) { traces << line; });
    }
    void TearDown() override {
        // The window goes first, while the store and the sink are still connected, so whatever it
        // saves or traces on its way out still has somewhere to go. The two process-wide hooks are
        // taken back after that.
        w.reset();
        // The sink's lambda holds this fixture's address, and GoogleTest builds a new fixture for
        // each test. Left in place, a later trace line would be appended to a destroyed list.
        platform::DebugOutput::setSink({});
        XmlRegShimware::SetSettingsStore(nullptr);
    }

    /// The window handed node 1, the network and the recording tuner, bound at the next tick.
    void open(bool bind = true) {
        w = std::make_unique<frmAutoTuneMonitor>();
        w->NetRefs(node(), &host.net(), &tuner);
        // With bind false the window stays in the state between NetRefs and the tick: references
        // handed over, binding still pending. Tests use this to look at that state, or to change
        // the node before the binding runs.
        if (bind) host.ticks(1);
    }
    netlib::PhysDriveObj* node() const { return host.node(1); }
    // The device end of the same node that node() reaches from the program's end. Expectations on
    // its log therefore speak of what arrived at the drive, not merely of what the window meant to
    // send.
    netlib::sim::SimNode* sim() const { return host.simNode(1); }
    QCheckBox* box(const char* name) const { return w->optionCheck(QString::fromLatin1(name)); }
    int motions() const { return sim()->logCount(Entry::Motion); }
    // Given a parameter number, this counts the writes to that parameter. Tests leave the number
    // out where no write at all may have happened.
    int writes(int number = -1) const { return sim()->logCount(Entry::Write, number); }
    // Keeps the order of the log, so comparing the list checks the sequence of commands as well as
    // their number.
    QStringList motionCommands() const {
        QStringList out;
        for (const Entry& e : sim()->log())
            if (e.kind == Entry::Motion) out << e.command;
        return out;
    }
    // Compares the end of a line only, so text that the trace output puts in front of the message
    // does not matter.
    bool traced(const QString& text) const {
        for (const QString& t : traces)
            if (t.endsWith(text)) return true;
        return false;
    }

    // Members are destroyed from the last to the first, so the declaration order matters: the
    // directory outlives the store that was opened in it, and the host and the tuner outlive the
    // window that refers to them.
    QTemporaryDir dir;
    netlib::XmlRegStore store;
    PanelTestHost host;
    RecordingTuner tuner;
    std::unique_ptr<frmAutoTuneMonitor> w;
    // Being declared last, this list is destroyed first, even before the window pointer. That is
    // one more reason why TearDown drops the window and the sink itself instead of leaving it to
    // the destructor.
    QStringList traces;
};

} // namespace

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

TEST_F(MonitorWindow, BindsOnTheNextTickAndAgainAfterEveryNodeChange) {
    open(false);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Auto-Tune Monitor (Internal Use Only)"));
    // NetRefs itself: options written from the boxes, the stimulus bound, the rest waits.
    EXPECT_TRUE(w->bindingRequested());
    // The expected values are the boxes as a new window has them, with chkTuneKvKp on and
    // chkForceFFT off. The options are the tuner's own, so this shows they were written before the
    // tuner got its node.
    EXPECT_TRUE(tuner.options().TuneKvKp);
    EXPECT_FALSE(tuner.options().ForceFFT);
    EXPECT_EQ(tuner.count(QStringLiteral("NetRefs")), 0);
    EXPECT_EQ(w->stimAmplitudeTxt->ValueObjRef(), node()->StimGen()->StimDistance());
    EXPECT_EQ(w->stimAccLimitTxt->ValueObjRef(), node()->StimGen()->StimAccel());
    EXPECT_EQ(w->stimVelLimitTxt->ValueObjRef(), node()->StimGen()->StimVel());
    EXPECT_EQ(w->ParamItem[0]->ValueObjRef(), nullptr);
    EXPECT_EQ(w->positionTarget(), nullptr);

    host.ticks(1);
    EXPECT_FALSE(w->bindingRequested()) << "the NodeChange the binding raised asks for nothing more";
    ASSERT_EQ(tuner.count(QStringLiteral("NetRefs")), 1);
    EXPECT_EQ(tuner.boundNode(), node());
    // The parameter number behind each gain editor, in the order of ParamItem: index 3, for
    // example, must hold the very object that node()->Param(10) returns. Changing the order of the
    // editors means changing this list.
    const int numbers[] = {1, 296, 298, 10, 4, 5, 7, 8};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(w->ParamItem[static_cast<std::size_t>(i)]->ValueObjRef(), node()->Param(numbers[i])) << i;
        EXPECT_TRUE(w->ParamItem[static_cast<std::size_t>(i)]->Enabled());
    }
    EXPECT_EQ(w->ParamItem[1]->descriptionText(), QStringLiteral("Kp-out"));
    EXPECT_EQ(w->FieldRadioGrps[0]->ValueRef(), node()->Param(170));
    // Pairs each threshold editor with the tuner setting it must edit. The loop below compares
    // addresses, not values, so an editor bound to the wrong setting fails even when both settings
    // hold the same number.
    const std::pair<controls::ParamEditor*, TunerSetting> settings[] = {
        {w->minStrokeTxt, TunerSetting::StrokeMin},
        {w->maxStrokeTxt, TunerSetting::StrokeMax},
        {w->resonThreshTxt, TunerSetting::ResonThreshDb},
        {w->minResonAmplTxt, TunerSetting::ResonMinAmplThresh},
        {w->resonLowThreshTxt, TunerSetting::ResonLowThreshDb},
        {w->minResonAmplLowTxt, TunerSetting::ResonLowMinAmplThresh},
        {w->FFTFiltLenTxt, TunerSetting::FFTFiltLen},
        {w->ResTrackingThreshDbTxt, TunerSetting::ResTrackingThreshDb},
        {w->KvDetuneMarginTxt, TunerSetting::KvDetuneMargin},
        {w->ResonHighFreqAmplAdjTxt, TunerSetting::ResonHighFreqAmplAdj},
        {w->StepResonStartRefCrossPctTxt, TunerSetting::StepResonStartRefCrossPct},
        {w->ResonMinTrackAmplThreshTxt, TunerSetting::ResonMinTrackAmplThresh},
    };
    for (const auto& [editor, which] : settings) {
        // Checked first because an editor without a binding also returns null; two nulls would
        // compare equal and the next line would pass with nothing bound.
        ASSERT_NE(tuner.setting(which), nullptr);
        EXPECT_EQ(editor->ValueObjRef(), tuner.setting(which)) << editor->objectName().toStdString();
    }
    ASSERT_NE(w->positionTarget(), nullptr);
    EXPECT_EQ(w->absPosnTxt->ValueObjRef(), w->positionTarget());
    EXPECT_EQ(w->absPosnTxt->descriptionText(), QStringLiteral("Abs Position Target"));
    // The label is checked at its two ends, the user ID with the caption after it and the model
    // text. The motor file's name in between is left open.
    EXPECT_TRUE(w->lblUserId->text().startsWith(node()->UserID() + QStringLiteral("   Mtr File: ")));
    EXPECT_TRUE(w->lblUserId->text().endsWith(QStringLiteral("   P/N: ") + node()->ModelText()));

    // A threshold typed here is the tuner's.
    PanelTestHost::typeAndEnter(w->FFTFiltLenTxt->editor(), QStringLiteral("300"));
    // The value is read from the tuner's setting and not from the editor, which shows that editor
    // and tuner share one object and no copy lies between them.
    EXPECT_EQ(tuner.setting(TunerSetting::FFTFiltLen)->Value()->DblValue(), 300);

    // A node change asks for a binding at the next tick: new settings bound, the typed target gone.
    PanelTestHost::typeAndEnter(w->absPosnTxt->editor(), QStringLiteral("1234"));
    EXPECT_EQ(w->positionTarget()->Value()->DblValue(), 1234);
    Q_EMIT tuner.NodeChange(node());
    EXPECT_TRUE(w->bindingRequested());
    host.ticks(1);
    EXPECT_EQ(tuner.count(QStringLiteral("NetRefs")), 2);
    // The setting is fetched from the tuner again, since the second binding may have brought new
    // objects and the pointers compared earlier need not be the current ones.
    EXPECT_EQ(w->minStrokeTxt->ValueObjRef(), tuner.setting(TunerSetting::StrokeMin));
    EXPECT_EQ(w->positionTarget()->Value()->DblValue(), 0);
    // Three further ticks without a NodeChange. If the window took the signal raised by its own
    // binding for a new request, it would bind again on each of them and the count would pass 2.
    host.ticks(3);
    EXPECT_EQ(tuner.count(QStringLiteral("NetRefs")), 2) << "no binding is asked for without a change";
}

// Covers the two incomplete ways to call NetRefs. A network without a node raises an error, but
// only after the options were written, and leaves no binding pending; a node without a network
// makes the window drop its references quietly.
TEST_F(MonitorWindow, ANetworkWithoutANodeRaisesAfterTheOptionsAreWritten) {
    w = std::make_unique<frmAutoTuneMonitor>();
    // Set against the box, which is on in a new window. When the option is true again after the
    // error, only the window's own writing can have done it.
    tuner.options().TuneKfj = false;
    try {
        w->NetRefs(nullptr, &host.net(), &tuner);
        // Reached only if NetRefs returns normally; it then ends the test. An exception of another
        // type passes the handler below and fails the test through GoogleTest.
        FAIL() << "no error";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), 91);
    }
    EXPECT_TRUE(tuner.options().TuneKfj) << "the options reached the tuner first";
    EXPECT_FALSE(w->bindingRequested());
    // Without a network object the window lets go of everything.
    w->NetRefs(node(), nullptr, &tuner);
    EXPECT_EQ(w->autoTuner(), nullptr);
    EXPECT_EQ(w->network(), nullptr);
}

// ---------------------------------------------------------------------------
// Option boxes and presets
// ---------------------------------------------------------------------------

TEST_F(MonitorWindow, ThePresetsSetTheirBoxesWriteTheTunerAndStartARun) {
    open();
    // Switched on before the presets run, so that a preset clearing more than its own boxes would
    // be noticed.
    box("chkForceSettling")->setChecked(true);
    tuner.clearCalls();

    w->cmdKvKpTest->click();
    for (const char* name : kNineBoxes)
        EXPECT_EQ(box(name)->isChecked(), QLatin1String(name) == QLatin1String("chkTuneKvKp")) << name;
    EXPECT_TRUE(box("chkForceSettling")->isChecked()) << "a box outside the preset stays";
    // The order counts: the snapshot of the present tuning has to be taken before the run starts
    // to change it.
    EXPECT_EQ(tuner.names(), (QStringList{QStringLiteral("SaveTuning"), QStringLiteral("StartTuning")}));
    // These are the options as recorded with the StartTuning call, so they show that the boxes had
    // reached the tuner before the run began. The reference belongs to that record and is not used
    // after clearCalls below.
    const TunerOptions& kv = tuner.last(QStringLiteral("StartTuning"))->options;
    EXPECT_TRUE(kv.TuneKvKp);
    EXPECT_FALSE(kv.TuneTrqBias || kv.TuneKiKnv || kv.TuneKfa || kv.TuneKfv || kv.TuneKfj ||
                 kv.TuneResonanceStroke || kv.Defer0OSTuning || kv.ForceFFT);
    EXPECT_TRUE(kv.ForceSettleCalc);
    EXPECT_EQ(w->cmdStartPause->text(), QStringLiteral("Pause"));

    // Ends the first preset's run. With the run still going, the next preset would count as a
    // press during a run and call StartTuning alone, without the SaveTuning expected below.
    w->cmdStop->click();
    tuner.clearCalls();
    w->cmdFullTest->click();
    for (const char* name : kNineBoxes)
        EXPECT_EQ(box(name)->isChecked(), QLatin1String(name) != QLatin1String("chkForceFFT")) << name;
    ASSERT_EQ(tuner.names(), (QStringList{QStringLiteral("SaveTuning"), QStringLiteral("StartTuning")}));
    // Read from the SaveTuning record this time, the earlier of the two calls, so the options must
    // have been complete before either of them.
    const TunerOptions& full = tuner.last(QStringLiteral("SaveTuning"))->options;
    EXPECT_TRUE(full.TuneTrqBias && full.TuneKvKp && full.TuneKiKnv && full.TuneKfa && full.TuneKfv &&
                full.TuneKfj && full.TuneResonanceStroke && full.Defer0OSTuning);
    EXPECT_FALSE(full.ForceFFT);
}

// The two direction boxes share two options: Unidirectional says whether one of them is on,
// StepDirPositive which one. Positive on gives true and true, then negative on gives true and
// false and clears the positive box, and negative off again makes Unidirectional false.
TEST_F(MonitorWindow, TheTwoDirectionsExcludeEachOtherAndEveryBoxWritesItsOption) {
    open();
    // click() acts as the user would, toggling the box and raising its clicked signal;
    // setChecked() would change the box without that signal.
    box("chkUnidirectionalPos")->click();
    EXPECT_TRUE(tuner.options().Unidirectional);
    EXPECT_TRUE(tuner.options().StepDirPositive);
    box("chkUnidirectionalNeg")->click();
    EXPECT_FALSE(box("chkUnidirectionalPos")->isChecked());
    EXPECT_TRUE(box("chkUnidirectionalNeg")->isChecked());
    EXPECT_TRUE(tuner.options().Unidirectional);
    EXPECT_FALSE(tuner.options().StepDirPositive);
    box("chkUnidirectionalNeg")->click();
    EXPECT_FALSE(tuner.options().Unidirectional);

    // Ties a box name to its option through a pointer to member, so a single loop can read and
    // compare a different field of TunerOptions for each row.
    const struct {
        const char* name;
        bool TunerOptions::*option;
    } rows[] = {{"chkTuneTrqBias", &TunerOptions::TuneTrqBias},
                {"chkTuneKvKp", &TunerOptions::TuneKvKp},
                {"chkTuneKiKnv", &TunerOptions::TuneKiKnv},
                {"chkTuneKfa", &TunerOptions::TuneKfa},
                {"chkTuneKfv", &TunerOptions::TuneKfv},
                {"chkTuneKfj", &TunerOptions::TuneKfj},
                {"chkTuneResonStroke", &TunerOptions::TuneResonanceStroke},
                {"chkDeferKp0Ki0Tuning", &TunerOptions::Defer0OSTuning},
                {"chkForceFFT", &TunerOptions::ForceFFT},
                {"chkForceSettling", &TunerOptions::ForceSettleCalc},
                {"chkRepeatTest", &TunerOptions::RepeatTest},
                {"chkTestResonance", &TunerOptions::EnableResonanceTest}};
    // Each row first requires box and option to agree, then expects one click to turn the option
    // over. The test thus holds for boxes that start on and for those that start off, and needs no
    // list of defaults.
    for (const auto& r : rows) {
        const bool before = tuner.options().*(r.option);
        EXPECT_EQ(box(r.name)->isChecked(), before) << r.name;
        box(r.name)->click();
        EXPECT_EQ(tuner.options().*(r.option), !before) << r.name;
    }
}

// ---------------------------------------------------------------------------
// Buttons
// ---------------------------------------------------------------------------

TEST_F(MonitorWindow, StartTakesTheSnapshotAndClearsExceptionsOnlyFromIdle) {
    open();
    // One press of Start: the run state before it, whether that state counts as idle, the run
    // state expected afterwards and the caption the button then shows. Complete and error count as
    // idle here, since the next press begins a new run from them.
    struct Case {
        int state;
        bool fromIdle;
        int then;
        const char* caption;
    };
    const Case cases[] = {
        {0, true, 1, "Pause"},   // idle: a new run
        {1, false, 3, "Resume"}, // running: paused, the snapshot of its start stays
        {3, false, 1, "Pause"},  // paused: resumed
        {2, true, 1, "Pause"},   // complete
        {5, true, 1, "Pause"},   // error
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        tuner.setRunState(c.state);
        tuner.clearCalls();
        sim()->clearLog();
        w->cmdStartPause->click();
        // The window makes the same StartTuning call in all cases, and the tuner turns it into
        // start, pause or resume according to its state. What the window adds from idle is the
        // snapshot, placed before the call.
        const QStringList expected =
            c.fromIdle ? QStringList{QStringLiteral("SaveTuning"), QStringLiteral("StartTuning")}
                       : QStringList{QStringLiteral("StartTuning")};
        EXPECT_EQ(tuner.names(), expected);
        EXPECT_EQ(sim()->logCount(Entry::Motion), c.fromIdle ? 1 : 0);
        // Looked at only where a command is expected. In the other cases the log was just cleared
        // and may be empty, and constLast() must not be called on an empty list.
        if (c.fromIdle) {
            EXPECT_EQ(motionCommands(), QStringList{QStringLiteral("NodeStop")});
            EXPECT_EQ(sim()->log().constLast().number, 248);
        }
        EXPECT_EQ(tuner.RunState(), c.then);
        EXPECT_EQ(w->cmdStartPause->text(), QString::fromLatin1(c.caption));
    }
    // A preset pressed while a run goes keeps that run's snapshot too.
    tuner.setRunState(1);
    tuner.clearCalls();
    // The run state is 1 here, so SaveTuning must be missing. A snapshot taken now would hold
    // gains the run has already changed, in place of those from its start.
    w->cmdFullTest->click();
    EXPECT_EQ(tuner.names(), QStringList{QStringLiteral("StartTuning")});
}

// Start clears the node's exceptions when pressed from idle, so it must not be set off by a stray
// key. The test shows both halves: a real click clears the stop without taking the focus, and the
// Tab key does not lead to the button.
TEST_F(MonitorWindow, StartClearsAnEStopOnlyWhenClickedNeverByAKeyWhereTheFocusRests) {
    open();
    w->show();
    // Keyboard focus belongs to the active window. Without this, QApplication::focusWidget() could
    // return null and the focus checks below would say nothing.
    QApplication::setActiveWindow(w.get());
    w->cmdStop->setFocus();
    // Brings back the starting point for each half: the node stopped, and the tuner idle, the
    // state in which Start would clear the stop.
    const auto eStopAtIdle = [&] {
        node()->Motion()->NodeStop(17);
        tuner.setRunState(0);
        host.ticks(1);
    };
    eStopAtIdle();
    // Fatal if the stop did not take hold, because the expectation after the click would then pass
    // with nothing to clear.
    ASSERT_TRUE(sim()->eStopped());
    // Real mouse events go through Qt's focus-on-click handling. click() skips that, so it could
    // not show whether the button takes the focus.
    QTest::mouseClick(w->cmdStartPause, Qt::LeftButton);
    EXPECT_FALSE(sim()->eStopped()) << "a click on Start clears the exceptions";
    EXPECT_EQ(QApplication::focusWidget(), w->cmdStop) << "the click took the keyboard focus";
    eStopAtIdle();
    for (int i = 0; i < 60; ++i) {
        // Each Tab goes to the widget that has the focus at that moment, or to the window if none
        // has, so the presses walk along the focus chain as a user's would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w.get(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), w->cmdStartPause) << "Tab reaches Start";
    }
    // The stop is still set after all the presses, so none of the widgets passed on the way
    // cleared it either.
    EXPECT_TRUE(sim()->eStopped());
}

TEST_F(MonitorWindow, EveryButtonCallsItsTunerMember) {
    open();
    tuner.clearCalls();
    // One row for each button that maps to a single tuner call, with the arguments expected. The
    // sign is part of the contract: cmdIncrTrq passes -1 and cmdDecrTrq passes 1.
    const struct {
        QPushButton* button;
        const char* call;
        QVariantList args;
    } rows[] = {
        {w->cmdStop, "StopTuning", {}},
        {w->cmdTuneTrq, "TuneTrq", {}},
        {w->cmdIncrTrq, "AdjustTrqGains", {-1}},
        {w->cmdDecrTrq, "AdjustTrqGains", {1}},
        {w->cmdSetSpecMove, "FindSpecMove", {}},
        {w->cmdPosnStim, "CapturePosnStimTracking", {}},
        {w->cmdProfiledMove, "CaptureProfiledTracking", {}},
        {w->cmdTestFFT, "TestFFT", {}},
        {w->cmdRollLogs, "RollLogFiles", {}},
        {w->cmdSaveTuneParams, "SaveTuningToXMLFile", {}},
        {w->cmdPrintWaitCond, "PrintWaitConditions", {}},
    };
    for (const auto& r : rows) {
        tuner.clearCalls();
        r.button->click();
        // The whole list is compared, so a button that makes a second call fails as well. It is a
        // fatal check because the next line reads the first call, which must exist.
        ASSERT_EQ(tuner.names(), QStringList{QString::fromLatin1(r.call)}) << r.button->text().toStdString();
        EXPECT_EQ(tuner.calls().constFirst().args, r.args);
    }
    // The resonance move asks for the spectrum first, and the box shows it.
    tuner.clearCalls();
    w->cmdResonMove->click();
    ASSERT_EQ(tuner.names(), QStringList{QStringLiteral("PerformResonMove")});
    // Taken from the call's record, this shows ForceFFT was already on when PerformResonMove was
    // called, and not set only afterwards.
    EXPECT_TRUE(tuner.calls().constFirst().options.ForceFFT);
    EXPECT_TRUE(box("chkForceFFT")->isChecked());
}

TEST_F(MonitorWindow, MoveToPositionGoesToTheWholeTargetAtTheAnalysisMovesSpeeds) {
    open(false);
    // Requested before the tick, so that the node has been asked to enable by the time the moves
    // below are sent.
    node()->setEnableReq(true);
    host.ticks(1); // the binding
    sim()->clearLog();
    // Two values unlike each other and unlike the targets, set on the stimulus generator. When
    // they turn up in the node's log, the move must have taken its limits from there.
    node()->StimGen()->StimAccel()->Value()->setDblValue(250000);
    node()->StimGen()->StimVel()->Value()->setDblValue(40000);
    // The targets show rounding to the nearest whole number, with a half going to the even one:
    // 1000.5 gives 1000 and 1001.5 gives 1002. Rounding halves up would give 1001 for the first,
    // cutting off the fraction 1001 for the second.
    const struct {
        const char* typed;
        int target;
    } rows[] = {{"1000.5", 1000}, {"1001.5", 1002}, {"-2500.4", -2500}};
    for (const auto& r : rows) {
        sim()->clearLog();
        PanelTestHost::typeAndEnter(w->absPosnTxt->editor(), QString::fromLatin1(r.typed));
        w->cmdMoveAbsPosn->click();
        // Acceleration and velocity come before the move, so that the move already runs with them.
        // The values compared below stand in the same order.
        ASSERT_EQ(motionCommands(), (QStringList{QStringLiteral("MoveAccel"), QStringLiteral("PosnMoveVel"),
                                                 QStringLiteral("MovePosn")}))
            << r.typed;
        QList<double> values;
        for (const Entry& e : sim()->log())
            if (e.kind == Entry::Motion) values << e.value;
        EXPECT_EQ(values, (QList<double>{250000, 40000, double(r.target)})) << r.typed;
        host.ticks(2);
    }
}

// Two times at which the button has no target to go to: before the first binding, and after the
// window has let go of its node. The log is cleared once, so the second count covers both clicks.
TEST_F(MonitorWindow, MoveToPositionWithoutATargetOrANodeMovesNothing) {
    open(false); // bound at the next tick: no target yet
    sim()->clearLog();
    w->cmdMoveAbsPosn->click();
    EXPECT_EQ(motions(), 0);
    host.ticks(1);
    w->NetRefs(nullptr, nullptr, nullptr);
    w->cmdMoveAbsPosn->click();
    EXPECT_EQ(motions(), 0);
}

// The rows cover text that is no number, an empty entry, 1e999, which is too large for a double,
// nan and inf, and proper numbers that are still refused. Each refusal must leave the value alone,
// write nothing to the node and keep the typed text visible with a reason.
TEST_F(MonitorWindow, RefusedEntriesWriteNothingAndSayWhy) {
    open();
    struct Row {
        controls::ParamEditor* editor;
        const char* typed;
    };
    const Row rows[] = {
        {w->ParamItem[0], "abc"},  {w->ParamItem[0], ""},       {w->ParamItem[0], "1e999"},
        {w->ParamItem[0], "nan"},  {w->ParamItem[0], "-1"},     {w->ParamItem[0], "70000"},
        {w->minResonAmplTxt, "x"}, {w->minResonAmplTxt, "inf"}, {w->maxStrokeTxt, "1e999"},
        {w->absPosnTxt, "ten"},    {w->absPosnTxt, "3e9"},      {w->stimVelLimitTxt, "-5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.editor->objectName().toStdString() + " " + r.typed);
        netlib::ValueObj* v = r.editor->ValueObjRef();
        // The editors must be bound at this point; without a value object there would be nothing
        // to compare, and the next line would read through a null pointer.
        ASSERT_NE(v, nullptr);
        const double before = v->Value()->DblValue();
        sim()->clearLog();
        PanelTestHost::typeAndEnter(r.editor->editor(), QString::fromLatin1(r.typed));
        EXPECT_EQ(v->Value()->DblValue(), before);
        EXPECT_EQ(writes(), 0);
        // The refused entry stays in view, marked, with its reason.
        EXPECT_TRUE(r.editor->Refused());
        EXPECT_FALSE(r.editor->RefusedReason().isEmpty());
        EXPECT_EQ(r.editor->text(), QString::fromLatin1(r.typed));
    }
    // An accepted gain goes to the node.
    sim()->clearLog();
    // The same editor refused 70000 and five other entries above. An entry accepted now shows that
    // a refusal does not lock the editor, and the single write shows the value is sent once.
    PanelTestHost::typeAndEnter(w->ParamItem[0]->editor(), QStringLiteral("36000"));
    EXPECT_EQ(node()->Param(1)->Value()->DblValue(), 36000);
    EXPECT_EQ(writes(1), 1);
}

// Once the references are gone the window still exists and can still be used, so each way in is
// tried: its buttons, its boxes, its editors, pending ticks and the tuner's signals. None may
// reach the old tuner or node, and no signal may change the display.
TEST_F(MonitorWindow, AfterClearRefsEveryButtonAndBoxIsInert) {
    open();
    controls::ParamEditor* kv = w->ParamItem[0];
    w->NetRefs(nullptr, nullptr, nullptr); // the main window lets its tool windows go
    tuner.clearCalls();
    sim()->clearLog();
    // A copy and not a reference; otherwise the comparisons after the clicks would compare the
    // options with themselves.
    const TunerOptions before = tuner.options();

    // Collects the buttons from the widget tree instead of naming them, so one added later is
    // tested without a change here.
    for (QPushButton* b : w->findChildren<QPushButton*>())
        b->click();
    for (QCheckBox* b : w->optionChecks)
        b->click();
    // Gives a binding that was still pending the chance to run, which would show up as a NetRefs
    // call on the tuner.
    host.ticks(3);
    EXPECT_TRUE(tuner.calls().isEmpty()) << tuner.names().join(u',').toStdString();
    EXPECT_EQ(motions(), 0);
    EXPECT_EQ(tuner.options().TuneKvKp, before.TuneKvKp);
    EXPECT_EQ(tuner.options().Unidirectional, before.Unidirectional);
    EXPECT_EQ(tuner.options().ForceFFT, before.ForceFFT);
    // No editor reaches the old node, and no tuner event reaches the window.
    for (controls::ParamEditor* e : w->findChildren<controls::ParamEditor*>())
        EXPECT_EQ(e->ValueObjRef(), nullptr) << e->objectName().toStdString();
    EXPECT_EQ(w->FieldRadioGrps[0]->ValueRef(), nullptr);
    PanelTestHost::typeAndEnter(kv->editor(), QStringLiteral("100"));
    EXPECT_EQ(writes(), 0);
    Q_EMIT tuner.DebugMessage(QStringLiteral("not shown"));
    Q_EMIT tuner.UpdateRunState(1, QString());
    EXPECT_EQ(w->debugLog().lineCount(), 0);
    // The signal just raised carried state 1, which a connected window would show as RUNNING.
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("IDLE"));
    // The widest check comes last: since it was cleared, the node's log has gained no entry of any
    // kind.
    EXPECT_EQ(sim()->log().size(), 0);
}

// ---------------------------------------------------------------------------
// What the tuner's events show
// ---------------------------------------------------------------------------

TEST_F(MonitorWindow, RunStateTuneStateAndResultRows) {
    open();
    EXPECT_EQ(w->lblTuneState->text(), QString()) << "a tuner that has not run names no state";
    // Read from the application's palette because the idle states use the ordinary button colour,
    // which depends on the style in use.
    const QColor face = QApplication::palette().color(QPalette::Button);
    // Several states share a display: 2 and 0 both read IDLE with Start, and 3 and 4 both offer
    // Resume. State 5 has its own caption and colour but offers Start, in line with the Start
    // test, where an error counts as idle.
    const struct {
        int state;
        const char* caption;
        QColor colour;
        const char* button;
    } rows[] = {{1, "RUNNING", QColor(0, 255, 0), "Pause"},
                {3, "PAUSED", QColor(255, 255, 0), "Resume"},
                {4, "BREAKPOINT", QColor(255, 255, 0), "Resume"},
                {5, "ERROR", QColor(255, 128, 128), "Start"},
                {2, "IDLE", face, "Start"},
                {0, "IDLE", face, "Start"}};
    for (const auto& r : rows) {
        Q_EMIT tuner.UpdateRunState(r.state, QString());
        EXPECT_EQ(w->lblRunState->text(), QString::fromLatin1(r.caption)) << r.state;
        EXPECT_EQ(w->lblRunState->palette().color(QPalette::Window), r.colour) << r.state;
        EXPECT_EQ(w->cmdStartPause->text(), QString::fromLatin1(r.button)) << r.state;
    }
    // PAUSED is set first because it differs from the idle display. If the unknown state 9 fell
    // back to IDLE and Start, the next two checks would see it.
    Q_EMIT tuner.UpdateRunState(3, QString());
    Q_EMIT tuner.UpdateRunState(9, QString());
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("PAUSED")) << "a state it does not know changes nothing";
    EXPECT_EQ(w->cmdStartPause->text(), QStringLiteral("Resume"));

    EXPECT_EQ(w->lblTime->text(), QStringLiteral("00:00:00"));
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds, shown as 01:02:05. The percentage goes in
    // brackets straight after the state's name.
    Q_EMIT tuner.UpdateTuneState(QStringLiteral("KV_KP: STEP"), 45, 3725);
    EXPECT_EQ(w->lblTuneState->text(), QStringLiteral("KV_KP: STEP(45%) "));
    EXPECT_EQ(w->lblTime->text(), QStringLiteral("01:02:05"));
    Q_EMIT tuner.UpdateTuneState(QStringLiteral(": "), 0, 0);
    EXPECT_EQ(w->lblTuneState->text(), QString()) << "an idle tuner's empty state names show as nothing";

    Q_EMIT tuner.PostATData(3, QStringLiteral("Best Settle"), QStringLiteral("12.5"));
    EXPECT_EQ(w->lblTuneOutputData[3]->text(), QStringLiteral("Best Settle"));
    EXPECT_EQ(w->txtTuneOutputData[3]->text(), QStringLiteral("12.5"));
    // Keeps the values of all result rows, so that the two bad indexes, one past the end and one
    // negative, can be shown to have changed none of them.
    QStringList texts;
    for (QLineEdit* e : w->txtTuneOutputData)
        texts << e->text();
    // Emptied so that the count below is exactly one line for each refused index, without traces
    // from opening the window.
    traces.clear();
    Q_EMIT tuner.PostATData(12, QStringLiteral("Extra"), QStringLiteral("99"));
    Q_EMIT tuner.PostATData(-1, QStringLiteral("Extra"), QStringLiteral("99"));
    QStringList after;
    for (QLineEdit* e : w->txtTuneOutputData)
        after << e->text();
    EXPECT_EQ(after, texts);
    EXPECT_EQ(traces.size(), 2);
    EXPECT_TRUE(traced(QStringLiteral("m_autotune_PostATData - index out of bounds")));
}

TEST_F(MonitorWindow, TheErrorFieldNamesWhyTheLastRunStoppedUntilARunGoesAgain) {
    // A run that failed before the window opened: the binding shows its reason.
    const QString shutdown = QStringLiteral("Drive has shutdown, disabled, or blocked subsequent moves");
    tuner.setRunState(5);
    tuner.setStopReason(shutdown);
    open();
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("ERROR"));
    EXPECT_EQ(w->lblErrState->text(), shutdown);
    // The steps run in order on one window, each starting from what the last one left in the
    // field. The reason outlives both the error state and the return to idle, and goes only when
    // state 1 reports a new run.
    const struct {
        const char* event;
        std::function<void()> raise;
        QString shown;
    } steps[] = {
        {"a new run", [&] { Q_EMIT tuner.UpdateRunState(1, QString()); }, QString()},
        {"an error stop",
         [&] {
             Q_EMIT tuner.StoppingForError(QStringLiteral("Node reset during the run"),
                                           QStringLiteral("ERROR"));
         },
         QStringLiteral("Node reset during the run")},
        {"the error state", [&] { Q_EMIT tuner.UpdateRunState(5, QString()); },
         QStringLiteral("Node reset during the run")},
        {"a stop to idle", [&] { Q_EMIT tuner.UpdateRunState(0, QString()); },
         QStringLiteral("Node reset during the run")},
        {"the next run", [&] { Q_EMIT tuner.UpdateRunState(1, QString()); }, QString()},
    };
    for (const auto& s : steps) {
        s.raise();
        EXPECT_EQ(w->lblErrState->text(), s.shown) << s.event;
    }
    // A binding while the tuner is not in error keeps what the field shows.
    Q_EMIT tuner.StoppingForError(shutdown, QStringLiteral("ERROR"));
    // With state 0 the binding has no error to report. The first binding, at state 5, filled the
    // field from the tuner; this one has to leave it as the signal set it.
    tuner.setRunState(0);
    Q_EMIT tuner.NodeChange(node());
    host.ticks(1);
    EXPECT_EQ(w->lblErrState->text(), shutdown);
}

// Checks the log object and the text box together: old lines go when the limit is passed, the two
// keep the same lines, and the caret stays at the end. A message longer than the whole log is the
// edge case at the end.
TEST_F(MonitorWindow, TheDebugLogKeepsItsNewestLinesWithinTheLimit) {
    open();
    const QString line(90, QLatin1Char('m'));
    // 300 messages of 90 letters and a running number come to 27,790 characters, before anything
    // the log adds to a line.
    for (int i = 0; i < 300; ++i)
        Q_EMIT tuner.DebugMessage(line + QString::number(i));
    Q_EMIT tuner.StoppingForError(QStringLiteral("Connection to the motor lost"), QStringLiteral("ERROR"));
    // A reference, so the later checks on log see the messages that are sent after this point.
    const MonitorDebugLog& log = w->debugLog();
    // The log may stand a little above its limit; the 200 characters leave room for that, and the
    // test does not fix the exact point at which an old line goes.
    EXPECT_LE(log.size(), MonitorDebugLog::kLimit + 200);
    EXPECT_TRUE(log.text().endsWith(QStringLiteral(" Connection to the motor lost")));
    // The text box holds the same lines, the newest at the caret.
    EXPECT_EQ(w->dbgText->toPlainText(),
              QString(log.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // characterCount() includes the paragraph separator that closes a document, so the last place
    // a caret can stand is one less.
    EXPECT_EQ(w->dbgText->textCursor().position(), w->dbgText->document()->characterCount() - 1);
    EXPECT_FALSE(w->dbgText->textCursor().hasSelection());

    // One message longer than the whole log: kept whole, cut at the next line, never looping.
    Q_EMIT tuner.DebugMessage(QString(25000, QLatin1Char('L')));
    Q_EMIT tuner.DebugMessage(QStringLiteral("after"));
    EXPECT_EQ(log.lineCount(), 2);
    Q_EMIT tuner.DebugMessage(QStringLiteral("again"));
    // Still two lines: the long one has gone, and what remains is "after" and the newest line, as
    // the end of the test confirms for the text box.
    EXPECT_EQ(log.lineCount(), 2);
    EXPECT_EQ(w->dbgText->document()->blockCount(), 2);
    EXPECT_TRUE(w->dbgText->toPlainText().endsWith(QStringLiteral(" after\n") +
                                                   w->dbgText->document()->lastBlock().text()));
}

// Follows one capture into the graph: points, axis ranges, the marker on a sample and three
// vertical lines. Then it sends an empty capture, and last the filtered trace on its own graph.
TEST_F(MonitorWindow, TheScopeGraphWithItsFourCursors) {
    open();
    std::vector<netlib::AcqSampleRec> samples(100);
    // Dividing by 128 gives values a float holds exactly, so the comparisons of doubles below see
    // no rounding.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i].channel0 = static_cast<float>(i) / 128;
    controls::NTGraph* g = w->VarMonitor;
    Q_EMIT tuner.UpdateVariableScope(QStringLiteral("Position Error"), QStringLiteral("counts"), 2.0, samples,
                                     99, 10, 20, -1, 50, 1.0);
    EXPECT_EQ(g->Caption(), QStringLiteral("Position Error"));
    EXPECT_EQ(g->YLabel(), QStringLiteral("counts"));
    EXPECT_EQ(g->XLabel(), QStringLiteral("(ms)"));
    // The 99 passed with the samples is the index of the last one and not a count, hence 100
    // points, and an x axis ending at 99 times 1.0 ms.
    EXPECT_EQ(g->PointCount(static_cast<std::int16_t>(g->CurrentTrace())), 100);
    EXPECT_EQ(g->TraceColour(), QColor(0, 100, 240));
    double x0, x1, y0, y1;
    g->GetAxisRanges(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x1, 99);
    EXPECT_DOUBLE_EQ(y0, -2);
    EXPECT_DOUBLE_EQ(y1, 2);
    // Cursor 0 on sample 10 (10 ms at 1 ms: 10 + 0.01 > 10), a point marker at its value.
    g->setCurrentCursor(0);
    EXPECT_TRUE(g->CursorShown());
    EXPECT_EQ(g->CursorStyle(), controls::NTGraph::CursorPoint);
    EXPECT_DOUBLE_EQ(g->CursorPosition(), 10);
    // The samples are scaled by the 2.0 that also sets the axis to -2 and 2: sample 10 is 10/128 =
    // 0.078125 and is drawn at 0.15625.
    EXPECT_DOUBLE_EQ(g->CursorY(), 10.0 / 128 * 2);
    EXPECT_EQ(g->CursorColour(), QColor(0, 239, 0));
    // Cursors 1 to 3 against entries 0 to 2. The middle one was sent as -1 and must be hidden, so
    // its x is not compared, though its style and colour still are.
    const struct {
        bool shown;
        double x;
        QColor colour;
    } lines[] = {
        {true, 20, QColor(255, 0, 255)}, {false, 0, QColor(0, 192, 255)}, {true, 50, QColor(40, 127, 40)}};
    for (int c = 1; c <= 3; ++c) {
        g->setCurrentCursor(c);
        EXPECT_EQ(g->CursorShown(), lines[c - 1].shown) << c;
        if (lines[c - 1].shown) EXPECT_DOUBLE_EQ(g->CursorPosition(), lines[c - 1].x) << c;
        EXPECT_EQ(g->CursorStyle(), controls::NTGraph::CursorVerticalLine);
        EXPECT_EQ(g->CursorColour(), lines[c - 1].colour);
    }
    // No mark: cursor 0 hidden. Nothing captured: a captioned, empty graph, the ranges kept.
    Q_EMIT tuner.UpdateVariableScope(QStringLiteral("Empty"), QStringLiteral("rpm"), 5.0, samples, 0, -1, -1,
                                     -1, -1, 1.0);
    g->setCurrentCursor(0);
    EXPECT_FALSE(g->CursorShown());
    EXPECT_EQ(g->Caption(), QStringLiteral("Empty"));
    // A last index of 0 counts as nothing captured and does not give a graph with one point.
    EXPECT_EQ(g->PointCount(static_cast<std::int16_t>(g->CurrentTrace())), 0);
    g->GetAxisRanges(x0, x1, y0, y1);
    // The empty capture came with a scale of 5.0, yet the axis still ends at the 2 of the capture
    // before it.
    EXPECT_DOUBLE_EQ(y1, 2);

    // The short-filtered trace.
    const std::vector<double> filtered(64, 0.25);
    Q_EMIT tuner.UpdateFilteredScope1(QStringLiteral("Position Error (Short Filter)"),
                                      QStringLiteral("counts"), 2.0, filtered, 64, 0.5);
    EXPECT_EQ(w->GraphFiltered1->PointCount(static_cast<std::int16_t>(w->GraphFiltered1->CurrentTrace())),
              64);
    w->GraphFiltered1->GetAxisRanges(x0, x1, y0, y1);
    // Here the 64 is a number of points, unlike the last index given with the scope samples. The
    // last point lies at 63 times 0.5, which is 31.5.
    EXPECT_DOUBLE_EQ(x1, 63 * 0.5);
    EXPECT_EQ(w->GraphFiltered1->Caption(), QStringLiteral("Position Error (Short Filter)"));
}

// Goes through the spectrum graph: the marker's colour by amplitude, the logarithmic y range from
// the stored exponents or from the data, and the filtered spectrum drawn over it. The cases build
// on one another, as the contents of the vector and the two exponent boxes carry over.
TEST_F(MonitorWindow, TheSpectrumRangeMarkerAndFilteredSpectrum) {
    open();
    controls::NTGraph* g = w->GraphFFT;
    // 1024 bins at 8 kHz: 7.8125 Hz each; the line at bin 40 (312.5 Hz).
    std::vector<double> spectrum(1024, 0.0005);
    // The thresholds come from the tuner's settings and not from constants, so the colour cases
    // stay on the boundary if the defaults change.
    const double amplThresh = tuner.setting(TunerSetting::ResonMinAmplThresh)->AltValue()->DblValue();
    const double lowThresh = tuner.setting(TunerSetting::ResonLowMinAmplThresh)->AltValue()->DblValue();
    double x0, x1, y0, y1;
    struct Case {
        double amplitude;
        QColor colour;
    };
    const Case cases[] = {{amplThresh, QColor(0, 239, 0)}, // exactly at the minimum: green
                          {amplThresh * 2, QColor(239, 0, 0)},
                          {lowThresh, QColor(0, 0, 239)}};
    for (const Case& c : cases) {
        spectrum[40] = c.amplitude;
        Q_EMIT tuner.UpdateScopeFFT(spectrum, 8000, 40 * (8000.0 / 1024));
        g->setCurrentCursor(0);
        EXPECT_TRUE(g->CursorShown());
        EXPECT_DOUBLE_EQ(g->CursorPosition(), 312.5);
        EXPECT_EQ(g->CursorColour(), c.colour) << c.amplitude;
    }
    // Only the lower half of the 1024 bins is drawn, up to half the sampling rate: 512 times
    // 7.8125 Hz is 4000 Hz, where the x axis ends.
    EXPECT_EQ(g->PointCount(static_cast<std::int16_t>(g->CurrentTrace())), 512);
    EXPECT_TRUE(g->YLog());
    EXPECT_EQ(g->XLabel(), QStringLiteral("(Hz)"));
    EXPECT_EQ(g->XNumberFormat(), QStringLiteral("%.3f"));
    EXPECT_EQ(g->YNumberFormat(), QStringLiteral("%.5f"));
    // The stored exponents: three decades, three divisions.
    g->GetAxisRanges(x0, x1, y0, y1);
    EXPECT_DOUBLE_EQ(x1, 4000);
    // On the logarithmic axis the limits are exponents of ten, so -4 and -1 stand for 0.0001 and
    // 0.1. The grid gets one division for each decade between them.
    EXPECT_DOUBLE_EQ(y0, -4);
    EXPECT_DOUBLE_EQ(y1, -1);
    EXPECT_EQ(g->YGridNumber(), 3);
    // "0" in both: the range follows the data (10^-4 up to 10^-2 for a top of 0.0012).
    w->FFTMinExpTxt->setText(QStringLiteral("0"));
    w->FFTMaxExpTxt->setText(QStringLiteral("0"));
    Q_EMIT tuner.UpdateScopeFFT(spectrum, 8000, -1);
    g->GetAxisRanges(x0, x1, y0, y1);
    // The exponents are rounded outwards: 0.0005 lies between 10^-4 and 10^-3 and gives -4, while
    // 0.0012 lies between 10^-3 and 10^-2 and gives -2.
    EXPECT_DOUBLE_EQ(y0, -4);
    EXPECT_DOUBLE_EQ(y1, -2);
    EXPECT_EQ(g->YGridNumber(), 2);
    g->setCurrentCursor(0);
    EXPECT_FALSE(g->CursorShown());
    // No positive magnitude: the stored span rather than an inverted range.
    Q_EMIT tuner.UpdateScopeFFT(std::vector<double>(1024, 0.0), 8000, -1);
    g->GetAxisRanges(x0, x1, y0, y1);
    // Zero has no logarithm, so this spectrum offers nothing to fit a range to. The text boxes
    // still say "0", yet the axis goes back to -4 and -1.
    EXPECT_DOUBLE_EQ(y0, -4);
    EXPECT_DOUBLE_EQ(y1, -1);
    EXPECT_EQ(g->YGridNumber(), 3);

    // The smoothed spectrum lies over the spectrum of the same capture.
    Q_EMIT tuner.UpdateScopeFFT(spectrum, 8000, -1);
    Q_EMIT tuner.UpdateFilteredScope2(QStringLiteral("FFT (Filtered)"), QStringLiteral("counts"), 1.0,
                                      std::vector<double>(512, 0.0004), 512, 0, 4000, 7.8125);
    EXPECT_EQ(g->TraceCount(), 2);
    EXPECT_EQ(g->TraceColour(), QColor(240, 100, 0));
    EXPECT_EQ(g->PointCount(1), 512);
    EXPECT_EQ(g->Caption(), QStringLiteral("FFT (Filtered)"));
    g->GetAxisRanges(x0, x1, y0, y1);
    // The spectrum sent just before had set the range from its data, ending at -2. The stored
    // range would end at -1, so a filtered trace that reset the axis would show here.
    EXPECT_DOUBLE_EQ(y1, -2) << "the spectrum's range stays";
}

// Guards the cost of drawing. Plot signals may only ask Qt for an update, which it merges into one
// paint when events are processed; a graph that painted at once would count a repaint for each
// signal.
TEST_F(MonitorWindow, EachGraphRepaintsAtMostOnceForAllThePlotsOfOneTick) {
    open();
    w->show();
    // Lets the window's first paint happen before the counters are read, or it would be added to
    // the first tick.
    QApplication::processEvents();
    controls::NTGraph* const graphs[] = {w->VarMonitor, w->GraphFiltered1, w->GraphFFT};
    std::vector<netlib::AcqSampleRec> samples(512);
    const std::vector<double> spectrum(1024, 0.001), filtered(512, 0.0008);
    for (int tick = 0; tick < 3; ++tick) {
        int before[3];
        for (int g = 0; g < 3; ++g)
            before[g] = graphs[g]->repaintCount();
        // What the tuner raises within one tick at most: two captures, each with its spectrum.
        for (int capture = 0; capture < 2; ++capture) {
            Q_EMIT tuner.UpdateVariableScope(QStringLiteral("c"), QString(), 1, samples, 511, 5, 10, 20, 30,
                                             0.125);
            Q_EMIT tuner.UpdateFilteredScope1(QStringLiteral("f"), QString(), 1, filtered, 512, 0.125);
            Q_EMIT tuner.UpdateScopeFFT(spectrum, 8000, -1);
            Q_EMIT tuner.UpdateFilteredScope2(QStringLiteral("s"), QString(), 1, filtered, 512, 0, 4000,
                                              7.8125);
        }
        QApplication::processEvents();
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(graphs[g]->repaintCount() - before[g], 1)
                << graphs[g]->objectName().toStdString() << " tick " << tick;
    }
    // Two captures sent four spectra to this graph, yet two traces remain: a new spectrum replaces
    // what was there, and only the filtered one is added to it.
    EXPECT_EQ(w->GraphFFT->TraceCount(), 2) << "the last spectrum and its filtered one";
}

// Each box is tested against the event that must not trigger it as well as the one that must.
// PauseTuning is counted from a single clearCalls, so the expected numbers add up over the test:
// 0, 1, still 1, then 2.
TEST_F(MonitorWindow, ThePauseBoxesPauseTheRunAfterAPlotOrAResonance) {
    open();
    tuner.setRunState(1);
    std::vector<netlib::AcqSampleRec> samples(16);
    const std::vector<double> spectrum(64, 0.01);
    tuner.clearCalls();
    Q_EMIT tuner.UpdateVariableScope(QStringLiteral("c"), QString(), 1, samples, 15, -1, -1, -1, -1, 1);
    // The last argument is the frequency of a resonance, here bin 1 of 64 at 1000 Hz, or 15.625
    // Hz. A value of -1 reports that none was found.
    Q_EMIT tuner.UpdateScopeFFT(spectrum, 1000, 15.625);
    EXPECT_EQ(tuner.count(QStringLiteral("PauseTuning")), 0);

    w->plotPauseChk->click();
    EXPECT_TRUE(w->pauseAfterPlot());
    Q_EMIT tuner.UpdateVariableScope(QStringLiteral("c"), QString(), 1, samples, 15, -1, -1, -1, -1, 1);
    EXPECT_EQ(tuner.count(QStringLiteral("PauseTuning")), 1);
    EXPECT_EQ(w->lblRunState->text(), QStringLiteral("PAUSED"));

    // The pause before this stopped the run, so it is set going again to give the second box a run
    // to pause.
    tuner.setRunState(1);
    w->chkPauseResonance->click();
    // plotPauseChk is still on at this point, so the unchanged count also shows that a spectrum
    // does not pass for a plot.
    Q_EMIT tuner.UpdateScopeFFT(spectrum, 1000, -1);
    EXPECT_EQ(tuner.count(QStringLiteral("PauseTuning")), 1) << "no resonance, no pause";
    Q_EMIT tuner.UpdateScopeFFT(spectrum, 1000, 15.625);
    EXPECT_EQ(tuner.count(QStringLiteral("PauseTuning")), 2);
}

// ---------------------------------------------------------------------------
// Unload and placement
// ---------------------------------------------------------------------------

TEST_F(MonitorWindow, ClosingStopsTheTunerLetsGoAndKeepsThePlacement) {
    open();
    w->show();
    w->move(120, 90);
    w->resize(1000, 800);
    // A run is under way, so that closing has something to stop. StopTuning must then be the only
    // call the tuner gets.
    tuner.setRunState(1);
    tuner.clearCalls();
    w->close();
    EXPECT_EQ(tuner.names(), QStringList{QStringLiteral("StopTuning")});
    EXPECT_EQ(w->autoTuner(), nullptr);
    EXPECT_EQ(w->NodeRef(), nullptr);
    // The empty default comes back if nothing was stored, which the next line would report.
    const QString stored = store.GetValue(QStringLiteral("FormLoc\\frmAutoTuneMonitor"), {});
    EXPECT_FALSE(stored.isEmpty());

    // A new window takes the stored placement at its load.
    // (on a desktop screen: the offscreen one, 800 x 800, would shrink it to fit)
    platform::Screens::ScopedFakeScreens desktop(
        platform::Screens::FakeScreens{{{1, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}}}});
    auto again = std::make_unique<frmAutoTuneMonitor>();
    again->NetRefs(node(), &host.net(), &tuner);
    // (kept in twips: a pixel or so may go either way)
    EXPECT_NEAR(again->width(), 1000, 5);
    EXPECT_NEAR(again->height(), 800, 5);
    again.reset();
}

TEST_F(MonitorWindow, EveryTabFitsAScreenOf1024By768) {
    // Each tab page the user opens keeps the window inside a small screen: no page's controls make
    // the window wider or taller than the screen's work area.
    const QRect area(0, 0, 1024, 738);
    platform::Screens::ScopedFakeScreens small(
        platform::Screens::FakeScreens{{{1, {0, 0, 1024, 768}, {0, 0, area.width(), area.height()}}}});
    // Opened after the small screen was put in place, so the window already meets it while
    // loading.
    open();
    w->show();
    QApplication::processEvents();
    for (QTabWidget* tabs : {w->upperTabs, w->lowerTabs}) {
        for (int i = 0; i < tabs->count(); ++i) {
            SCOPED_TRACE(tabs->tabText(i).toStdString());
            tabs->setCurrentIndex(i);
            // The new page's layout is applied only when events are processed; measured before
            // that, the window would still have the size of the page before.
            QApplication::processEvents();
            // The minimum size is checked beside the actual one, because a layout may demand more
            // room than the window has at that moment, and would then force it wider or taller.
            EXPECT_LE(w->minimumSizeHint().width(), area.width());
            EXPECT_LE(w->minimumSizeHint().height(), area.height());
            EXPECT_LE(w->width(), area.width()) << "the page made the window wider";
            // QRect::right() is the left edge plus the width minus one, so both sides of this
            // comparison name the last pixel column; for the work area that is 1023.
            EXPECT_LE(w->frameGeometry().right(), area.right()) << "past the screen's right edge";
        }
    }
    // Brings the presets page to the front for the picture saved below. The picture is for looking
    // at; no expectation depends on it.
    w->upperTabs->setCurrentWidget(w->findChild<QWidget*>(QStringLiteral("tabTunePresets")));
    QApplication::processEvents();
    PanelTestHost::save(w.get(), QStringLiteral("frmAutoTuneMonitor_presets_1024"));
}
