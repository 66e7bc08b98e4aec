// The tuning-mode panel: its settling-list rule, the enabling of
// the stimulus buttons and editors, and on a simulated node the deferred binding,
// the gain editors, the tuning options and sets, the stimulus and the release.

#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "panels/shared/MotionBlock.h"
#include "support/PanelTestHost.h"

#include <QtTest/QTest>

#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Log = netlib::sim::SimNode::LogEntry;
using panels::DalQrmTuneModeCtl;
using testsupport::PanelTestHost;

// ---------------------------------------------------------------------------
// Rules that need no node
// ---------------------------------------------------------------------------

TEST(TuneModeRules, SyncQuellorComboSelectsTheMatchOrTheLastEntryOfZero) {
    // The expected index is that of the entry whose data equals the field value, else the last
    // entry with data 0, else -1. For {0, 1, 0, 2} and value 3 nothing matches, entries 0 and 2
    // hold 0, and the later one, index 2, wins.
    struct Case {
        const char* what;
        QList<int> itemData;
        qint64 fieldValue;
        int selected;
    };
    const Case cases[] = {
        {"match", {0, 1, 2}, 2, 2},
        {"match at the first entry", {0, 1, 2}, 0, 0},
        {"no match, one entry of 0", {1, 0, 2}, 3, 1},
        {"no match, two entries of 0: the later", {0, 1, 0, 2}, 3, 2},
        {"no match and no entry of 0", {1, 2}, 3, -1},
        {"empty list", {}, 1, -1},
    };
    for (const Case& c : cases) {
        QComboBox combo;
        for (int d : c.itemData)
            combo.addItem(QString::number(d), d);
        // Starting on the last entry makes a cleared selection visible: {1, 2} starts at index 1
        // and must end at -1. For the empty list count() - 1 is already -1, which means no
        // selection.
        combo.setCurrentIndex(combo.count() - 1);
        DalQrmTuneModeCtl::SyncQuellorCombo(&combo, c.fieldValue);
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.what;
    }
}

// ---------------------------------------------------------------------------
// On a simulated node
// ---------------------------------------------------------------------------

class TuneModeOnNode : public ::testing::Test {
protected:
    void SetUp() override {
        sim = host.simNode();
        ASSERT_NE(sim, nullptr);
        node = host.node();
        // Level 2 is the full access that the stimulus buttons need, so tests begin unlocked and
        // lower the level themselves when they check the lock.
        node->Adapter()->setAccessLevel(2);
    }
    /// Attaches, binds on the next BackgroundTick and enables the panel.
    void attachAndBind() {
        host.attach(&panel, node);
        panel.setEnabledState(true);
        // Binding waits for a BackgroundTick, which comes within five timer ticks of the attach,
        // so five are enough wherever in the cycle the attach falls.
        host.ticks(5);
        // A failed ASSERT in a helper leaves only the helper; the calling test goes on and reports
        // its own failures as well.
        ASSERT_FALSE(panel.bindPending());
    }
    // Finds a child of the panel by object name. EXPECT is used because ASSERT needs a function
    // returning void. Callers use the result at once, so the name must exist with the requested
    // type.
    template <class T = QWidget> T* child(const char* name) {
        T* w = PanelTestHost::find<T>(&panel, QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // The index is the number in the control's name, not the node's parameter number: editor 12
    // edits parameter 5, and editor 17 edits parameter 354.
    controls::ParamEditor* gain(int index) {
        return child<controls::ParamEditor>(QByteArray("ParamItems_" + QByteArray::number(index)).constData());
    }
    // isEnabled() is false when any parent is disabled, so a button inside a disabled frame counts
    // as disabled even if its own flag is set.
    bool enabled(const char* name) { return child(name)->isEnabledTo(&panel) && child(name)->isEnabled(); }
    // Requests enable and gives the node four ticks to reach state 3. The Move tests call this
    // after binding, since the buttons depend on the node's state as well as on the panel.
    void enableMotor() {
        node->setEnableReq(true);
        host.ticks(4);
        ASSERT_EQ(node->NodeState(), 3);
    }
    netlib::FieldObj* tuneField(const char* name) { return node->Param(168)->Field(QString::fromLatin1(name)); }

    // The host is declared before the panel, so the panel is destroyed first. The sim and node
    // pointers are borrowed from the host and are not deleted here.
    PanelTestHost host;
    netlib::sim::SimNode* sim = nullptr;
    netlib::PhysDriveObj* node = nullptr;
    DalQrmTuneModeCtl panel;
};

TEST_F(TuneModeOnNode, NothingBindsBeforeTheBackgroundTickThenEveryEditorFollowsTheNode) {
    host.attach(&panel, node);
    EXPECT_TRUE(panel.bindPending());
    // TimerTicks between BackgroundTicks do not bind.
    for (int i = 0; i < 4 && panel.bindPending(); ++i) {
        // The loop checks before each tick and ends early if the panel binds, so it does not
        // depend on where in the BackgroundTick cycle the attach happened. With the tick after it,
        // five ticks at most are used.
        EXPECT_EQ(gain(1)->ValueObjRef(), nullptr);
        EXPECT_EQ(child<QComboBox>("quellorCombo")->count(), 0);
        host.ticks(1);
    }
    host.ticks(1);
    EXPECT_FALSE(panel.bindPending());
    // The panel's own gain table drives this loop, so a gain added there is checked here too. Each
    // editor must hold exactly the node's parameter object.
    for (const DalQrmTuneModeCtl::Gain& g : DalQrmTuneModeCtl::gains())
        EXPECT_EQ(gain(g.index)->ValueObjRef(), node->Param(g.parameter)) << g.key;
    auto* velEst = child<controls::DalFieldEditor>("FieldItems_0");
    ASSERT_NE(velEst->field(), nullptr);
    EXPECT_EQ(velEst->field()->FieldName(), QStringLiteral("Vel. Est. (Mtr)"));

    auto* quellor = child<QComboBox>("quellorCombo");
    ASSERT_EQ(quellor->count(), 3);
    EXPECT_EQ(quellor->itemText(1), QStringLiteral("Normal"));
    // The field is set through the node and not through the combo, which shows that the combo
    // follows changes made elsewhere.
    tuneField("Quellor Mode")->setFieldVal(2);
    EXPECT_EQ(quellor->currentText(), QStringLiteral("Aggressive"));

    auto* types = child<QComboBox>("stimTypeCombo");
    EXPECT_EQ(types->findData(4), -1);
    EXPECT_GE(types->findData(3), 0) << "types 1 to 3 are listed on this panel";
    EXPECT_EQ(types->currentData().toInt(), node->StimGen()->StimType());
}

TEST_F(TuneModeOnNode, GainEditorsWriteValidEntriesAndRefuseTheRest) {
    attachAndBind();
    netlib::ValueObj* kv = node->Param(1);
    PanelTestHost::typeAndEnter(gain(1), QStringLiteral("12000"));
    EXPECT_DOUBLE_EQ(kv->Value()->DblValue(), 12000);
    PanelTestHost::typeAndEnter(gain(17), QStringLiteral("0.25"));
    EXPECT_DOUBLE_EQ(node->Param(354)->Value()->DblValue(), 0.25) << "Kr takes fractions";

    // Each row needs both numbers because they differ: index finds the editor, parameter finds the
    // value and its log entries.
    struct Bad {
        int index;
        int parameter;
        const char* entry;
    };
    // The entries fail for different reasons: no number at all, out of range, or a fraction where
    // a whole number is needed. The limits belong to the gain: 0.25 is accepted by parameter 354
    // but refused by parameter 7.
    const Bad bad[] = {{1, 1, "abc"},      {1, 1, ""},        {1, 1, "-5"},    {1, 1, "70000"},
                       {12, 5, "2000000"}, {17, 354, "1.5"}, {17, 354, "-0.1"}, {14, 49, "150"},
                       {1, 1, "100.5"},    {15, 7, "0.25"}};
    for (const Bad& b : bad) {
        netlib::ValueObj* v = node->Param(b.parameter);
        const double before = v->Value()->DblValue();
        sim->clearLog();
        PanelTestHost::typeAndEnter(gain(b.index), QString::fromLatin1(b.entry));
        // The log and the value are both checked, because writing the old value back would leave
        // the value unchanged yet still show up in the log.
        EXPECT_EQ(sim->logCount(Log::Write, b.parameter), 0) << b.entry;
        EXPECT_DOUBLE_EQ(v->Value()->DblValue(), before) << b.entry;
        EXPECT_TRUE(gain(b.index)->Refused()) << b.entry;
        EXPECT_EQ(gain(b.index)->text(), QString::fromLatin1(b.entry)) << "the refused entry stays in view";
        // The key goes to the inner line edit, which handles typing. Esc also clears the refused
        // state, so the next row using the same editor starts afresh.
        QTest::keyClick(gain(b.index)->editor(), Qt::Key_Escape);
        EXPECT_FALSE(gain(b.index)->Refused()) << b.entry;
        EXPECT_EQ(gain(b.index)->text(), v->DisplayValue()->Text()) << "Esc shows the node's value again";
    }
}

TEST_F(TuneModeOnNode, PosnGainTrackDisablesKp0AndKi0WithoutWritingBackWhatTheNodeSent) {
    attachAndBind();
    auto* track = child<QCheckBox>("trackGainsCheckbox");
    // click() toggles the box, so it has to start unchecked for the click below to write 1.
    ASSERT_FALSE(track->isChecked());
    EXPECT_TRUE(gain(4)->isEnabled());

    // The user's click writes the field and disables Kp0/Ki0 at once.
    sim->clearLog();
    track->click();
    EXPECT_EQ(tuneField("Posn Gain Track")->FieldVal(), 1);
    EXPECT_EQ(sim->logCount(Log::Write, 168), 1);
    for (int index : {4, 5}) {
        EXPECT_FALSE(gain(index)->isEnabled()) << index;
        EXPECT_EQ(gain(index)->focusPolicy(), Qt::NoFocus) << "skipped by the Tab key";
    }
    // Tracking locks only editors 4 and 5; the neighbouring gain must stay usable.
    EXPECT_TRUE(gain(2)->isEnabled());

    // The node's own change shows and enables, and is not written back.
    sim->clearLog();
    // Clears bit 4 of parameter 168, the tracking flag, from the node's side. The box must follow
    // without treating the change as a user's click; otherwise the write count at the end would
    // not be 0.
    sim->param(168)->setBitsFromNode(4, 1, 0);
    EXPECT_FALSE(track->isChecked());
    EXPECT_TRUE(gain(4)->isEnabled());
    EXPECT_TRUE(gain(5)->isEnabled());
    // Bit 5 is the neighbouring flag, shown by another box. The write count below covers both
    // changes.
    sim->param(168)->setBitsFromNode(5, 1, 1);
    EXPECT_TRUE(child<QCheckBox>("disableNonLinearChk")->isChecked());
    EXPECT_EQ(sim->logCount(Log::Write, 168), 0) << "no echo write";
}

TEST_F(TuneModeOnNode, TuningSetsStoreAndRecallTheGains) {
    attachAndBind();
    EXPECT_FALSE(enabled("cmdRecall_1")) << "a set never stored cannot be recalled";
    netlib::ValueObj* kv = node->Param(1);
    netlib::ValueObj* kfa = node->Param(5);
    const double kvBefore = kv->Value()->DblValue();
    const double kfaBefore = kfa->Value()->DblValue();

    sim->clearLog();
    // The signal is emitted directly because click() does nothing on a disabled button. This
    // reaches the handler, which has to refuse the empty set on its own.
    child<QPushButton>("cmdRecall_1")->clicked();
    EXPECT_EQ(sim->logCount(Log::Write, 1), 0) << "recalling a set never stored writes nothing";

    child<QPushButton>("cmdStore_1")->click();
    EXPECT_TRUE(node->GainSetStored(1));
    EXPECT_TRUE(enabled("cmdRecall_1"));
    // Storing set 1 must not make set 0 recallable; each set keeps its own stored state.
    EXPECT_FALSE(enabled("cmdRecall_0"));

    PanelTestHost::typeAndEnter(gain(1), QString::number(kvBefore / 2));
    PanelTestHost::typeAndEnter(gain(12), QStringLiteral("500"));
    // The gain must really have changed, or the recall would appear to work by leaving it alone.
    ASSERT_NE(kv->Value()->DblValue(), kvBefore);
    child<QPushButton>("cmdRecall_1")->click();
    EXPECT_DOUBLE_EQ(kv->Value()->DblValue(), kvBefore);
    EXPECT_DOUBLE_EQ(kfa->Value()->DblValue(), kfaBefore);
    EXPECT_EQ(gain(1)->text(), kv->DisplayValue()->Text()) << "the editors stay bound";
}

TEST_F(TuneModeOnNode, TuningSetsOfAnOfflineNodeOrWithoutNodeDoNothing) {
    attachAndBind();
    sim->setCommLost(true);
    // The node is not offline at once; it needs ticks to notice the lost communication, and the
    // next line makes sure that it has.
    host.ticks(10);
    ASSERT_FALSE(node->IsOnline());
    // clicked() is emitted directly here too, so the handlers run whatever the buttons' enabled
    // state is.
    EXPECT_NO_THROW(child<QPushButton>("cmdStore_0")->clicked());
    EXPECT_FALSE(node->GainSetStored(0));
    EXPECT_NO_THROW(child<QPushButton>("cmdRecall_0")->clicked());

    host.release();
    EXPECT_NO_THROW(child<QPushButton>("cmdStore_1")->clicked());
    EXPECT_FALSE(node->GainSetStored(1));
}

TEST_F(TuneModeOnNode, EnablingFollowsStateLockLevelTypeHomingAndAlerts) {
    attachAndBind();
    enableMotor();
    netlib::StimGenObj* gen = node->StimGen();
    // One row is one combination of inputs and the states expected from it. Some columns serve
    // several widgets: move covers both Move buttons, velocity both limit editors, and quellor
    // also the Store button.
    struct Row {
        const char* what;
        bool state;
        int level;
        int type;
        int homing; // -1: the homing bit is not touched (0)
        bool move, stop, box, amplitude, period, velocity, quellor, gainEditor;
    };
    // The rows show three lock steps: gain editors work at level 0, the quellor combo and Store
    // need level 1, and the stimulus needs level 2. Types 5 and 9 swap the period for the velocity
    // and acceleration limits. Homing holds back Move but leaves the stimulus editors usable.
    const Row rows[] = {
        {"full access, position step", true, 2, 3, 0, true, false, false, true, true, false, true, true},
        {"panel disabled", false, 2, 3, 0, false, false, false, false, false, false, false, false},
        {"lock level 1", true, 1, 3, 0, false, false, false, false, false, false, true, true},
        {"lock level 0", true, 0, 3, 0, false, false, false, false, false, false, false, true},
        {"type 4 never allowed", true, 2, 4, 0, false, false, false, false, false, false, true, true},
        {"type 5: Stop while idle, no frame", true, 2, 5, 0, true, true, false, true, false, true, true, true},
        {"type 9 likewise", true, 2, 9, 0, true, true, false, true, false, true, true, true},
        {"type 8: no limits", true, 2, 8, 0, true, false, false, true, true, false, true, true},
        {"homing", true, 2, 3, 1, false, false, false, true, true, false, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        node->Adapter()->setAccessLevel(r.level);
        gen->SelectType(r.type);
        host.ticks(5);
        // The motor reports homing on its ticks: set between them.
        sim->param(181)->setBitsFromNode(3, 1, r.homing);
        // Setting the state runs the enabling rules at once, so the homing bit set just before is
        // taken into account without another tick that could overwrite it.
        panel.setEnabledState(r.state);
        EXPECT_EQ(enabled("moveCmd_0"), r.move);
        EXPECT_EQ(enabled("moveCmd_1"), r.move);
        EXPECT_EQ(enabled("stopCmd_0"), r.stop);
        // The panel is not shown in this test, so isVisible() would be false for any child.
        // isVisibleTo tells whether the frame would appear along with the panel.
        EXPECT_EQ(child("stopBox")->isVisibleTo(&panel), r.box);
        EXPECT_EQ(enabled("stimAmplitudeTxt"), r.amplitude);
        EXPECT_EQ(enabled("stimPeriodTxt"), r.period);
        EXPECT_EQ(enabled("stimVelLimitTxt"), r.velocity);
        EXPECT_EQ(enabled("stimAccLimitTxt"), r.velocity);
        EXPECT_EQ(enabled("quellorCombo"), r.quellor);
        EXPECT_EQ(enabled("cmdStore_0"), r.quellor);
        EXPECT_EQ(enabled("ParamItems_1"), r.gainEditor);
    }
}

TEST_F(TuneModeOnNode, AlertsThatKeepMotionBackDisableMove) {
    attachAndBind();
    enableMotor();
    node->StimGen()->SelectType(3);
    host.ticks(5);
    panel.setEnabledState(true);
    ASSERT_TRUE(enabled("moveCmd_1"));
    struct Case {
        const char* what;
        int bit; // bit of the alert register
        bool blocks;
    };
    // The bit number is byte times 8 plus the bit within the byte: byte 5, bit 3 is 5 * 8 + 3 =
    // 43. Its neighbours 41 and 42 do not block, so the rule looks at single bits and not at the
    // whole byte.
    const Case cases[] = {{"byte 5, bit 1", 41, false}, {"byte 5, bit 2", 42, false},
                          {"byte 5, bit 3", 43, true},  {"byte 0, bit 0", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim->param(175)->setBitsFromNode(c.bit, 1, 1);
        EXPECT_EQ(panels::IsMotionBlocked(node, panels::AlertRegisterOf(node)), c.blocks);
        EXPECT_FALSE(panels::IsMotionBlocked(node, nullptr)) << "without the alert register nothing blocks";
        panel.setEnabledState(true);
        EXPECT_EQ(enabled("moveCmd_1"), !c.blocks);
        // The bit is cleared again so that the next case tests its own bit alone.
        sim->param(175)->setBitsFromNode(c.bit, 1, 0);
    }
}

TEST_F(TuneModeOnNode, AMissingHomingFieldBlocksMoveAndStop) {
    // Removed before the attach, so the panel never has a homing field to read. The motor is
    // enabled and access is full, and still the buttons must stay disabled: an unknown homing
    // state counts as blocking.
    sim->removeParam(181);
    attachAndBind();
    node->setEnableReq(true);
    host.ticks(5);
    panel.setEnabledState(true);
    EXPECT_FALSE(enabled("moveCmd_0"));
    EXPECT_FALSE(enabled("moveCmd_1"));
    EXPECT_FALSE(enabled("stopCmd_0"));
}

TEST_F(TuneModeOnNode, ALockChangeTakesEffectOnTheNextBackgroundTick) {
    attachAndBind();
    ASSERT_TRUE(enabled("quellorCombo"));
    node->Adapter()->setAccessLevel(0);
    // A lock change is handled later than setEnabledState, which applies the rules at once. Here
    // the combo stays enabled until the BackgroundTick runs the pass.
    EXPECT_TRUE(enabled("quellorCombo")) << "the event only asks for the enabling pass";
    host.ticks(5);
    EXPECT_FALSE(enabled("quellorCombo"));
    EXPECT_FALSE(enabled("cmdStore_0"));
    EXPECT_TRUE(enabled("ParamItems_1")) << "the gain editors follow Enabled alone";
}

TEST_F(TuneModeOnNode, WarningTriangleShowsWhileLimitsWaitForHoming) {
    attachAndBind();
    QWidget* triangle = child("warnTriangle");
    struct Case {
        int limitMode, homed;
        bool shown;
    };
    // Modes 4 and 5 show the triangle while homed is 0. The third case differs from the first only
    // in homed, and the last shows that mode 2 does not wait for homing. No ticks are run, so the
    // triangle has to follow the node's changes directly.
    for (const Case c : {Case{4, 0, true}, Case{5, 0, true}, Case{4, 1, false}, Case{2, 0, false}}) {
        sim->param(171)->setBitsFromNode(5, 4, c.limitMode);
        sim->param(181)->setBitsFromNode(4, 1, c.homed);
        EXPECT_EQ(triangle->isVisibleTo(&panel), c.shown) << c.limitMode << " / " << c.homed;
    }
}

TEST_F(TuneModeOnNode, EnabledWithoutNodeDisablesEveryInputControl) {
    panel.setEnabledState(true);
    // Enabled() reports what was asked for, while the widgets also need a node, so the two may
    // differ.
    EXPECT_TRUE(panel.Enabled());
    for (const char* name : {"ParamItems_1", "ParamItems_17", "quellorCombo", "trackGainsCheckbox", "cmdStore_0",
                             "stimTypeCombo", "moveCmd_1", "FieldItems_0"})
        EXPECT_FALSE(enabled(name)) << name;
    EXPECT_FALSE(panel.TemplateItemsShow());
    // This panel ignores the setter, and the property stays false.
    panel.setTemplateItemsShow(true);
    EXPECT_FALSE(panel.TemplateItemsShow());
    panel.setDisplayMsg(QStringLiteral("Axis A"));
    EXPECT_EQ(panel.DisplayMsg(), QStringLiteral("Axis A"));
}

TEST_F(TuneModeOnNode, AttachWithoutNodeOrNetworkBindsNothing) {
    host.attach(&panel, nullptr);
    // A binding would happen within five ticks, so ten leave no doubt that none is coming.
    host.ticks(10);
    EXPECT_FALSE(panel.isAttached());
    EXPECT_EQ(gain(1)->ValueObjRef(), nullptr);

    DalQrmTuneModeCtl other;
    other.AttachControl(nullptr, node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    host.ticks(10);
    EXPECT_FALSE(other.isAttached()) << "without a network object the node is not kept";
    EXPECT_EQ(PanelTestHost::find<controls::ParamEditor>(&other, QStringLiteral("ParamItems_1"))->ValueObjRef(),
              nullptr);
}

TEST_F(TuneModeOnNode, AnAttachWithoutNetworkLetsGoOfTheNodeItFollowed) {
    attachAndBind();
    auto* track = child<QCheckBox>("trackGainsCheckbox");
    ASSERT_FALSE(track->isChecked());
    // A second attach without node or network must first drop the connections of the earlier one,
    // with no separate release call in between.
    panel.AttachControl(nullptr, nullptr, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    // The old node's changes and ticks no longer reach the panel.
    sim->param(168)->setBitsFromNode(4, 1, 1);
    host.ticks(10);
    EXPECT_FALSE(track->isChecked());
    EXPECT_FALSE(panel.isAttached());
    EXPECT_EQ(gain(1)->ValueObjRef(), nullptr);
}

TEST_F(TuneModeOnNode, StimulusRunsStopsAndIsLockedByForceDisable) {
    attachAndBind();
    enableMotor();
    netlib::StimGenObj* gen = node->StimGen();
    auto* types = child<QComboBox>("stimTypeCombo");
    const int step = types->findData(3);
    ASSERT_GE(step, 0);
    types->setCurrentIndex(step);
    // As with a user's choice, the combo needs activated as well as the new index; setCurrentIndex
    // alone does not emit it.
    emit types->activated(step);
    host.ticks(5);
    ASSERT_EQ(gen->StimType(), 3);
    PanelTestHost::typeAndEnter(child<controls::ParamEditor>("stimAmplitudeTxt"), QStringLiteral("200"));
    // Runs the Move/Stop rule with the type and amplitude just set, so that Move can be clicked
    // without waiting for a BackgroundTick.
    panel.setEnabledState(true);
    ASSERT_TRUE(enabled("moveCmd_1"));

    child<QPushButton>("moveCmd_1")->click();
    host.ticks(5);
    ASSERT_TRUE(gen->Running());
    EXPECT_FALSE(enabled("moveCmd_1")) << "Move only while idle";
    EXPECT_TRUE(enabled("stopCmd_0"));
    EXPECT_TRUE(child("stopBox")->isVisibleTo(&panel));
    EXPECT_TRUE(child<controls::LEDcontrol>("stimIndicator")->State());

    // The forced lock is not remembered: it disables the buttons now, and the next run of the
    // rule, here through setEnabledState, enables Stop again because the stimulus is still
    // running.
    panel.ForceDisableStimButtons();
    EXPECT_FALSE(enabled("stopCmd_0")) << "Stop too, while the stimulus runs";
    EXPECT_FALSE(child("stopBox")->isVisibleTo(&panel));
    panel.setEnabledState(true);
    EXPECT_TRUE(enabled("stopCmd_0")) << "the next evaluation of the rule";

    // Stopped re-runs the Move/Stop rule at once, before the next BackgroundTick.
    bool moveAtStopped = false;
    // Qt calls slots in the order they were connected. This one is connected after the panel was
    // bound, so it reads the button as the panel's own handling of the signal leaves it.
    QObject::connect(gen, &netlib::StimGenObj::Stopped, &panel, [&] { moveAtStopped = enabled("moveCmd_1"); });
    child<QPushButton>("stopCmd_0")->click();
    // Stopping takes some ticks, so the loop waits for run mode 0 but gives up after 40; the check
    // after it turns a timeout into a failure.
    for (int i = 0; i < 40 && gen->RunMode()->Value()->DblValue() != 0; ++i)
        host.ticks(1);
    ASSERT_EQ(gen->RunMode()->Value()->DblValue(), 0);
    EXPECT_TRUE(moveAtStopped) << "Move is usable again when the generator reports Stopped";
    EXPECT_TRUE(enabled("moveCmd_1")) << node->EnableReq() << " state " << node->NodeState() << " blocked "
                                      << panels::IsMotionBlocked(node, panels::AlertRegisterOf(node)) << " allowed "
                                      << panel.stimAllowedState() << " homing "
                                      << node->Param(181)->Field(QStringLiteral("Homing"))->FieldVal() << " alerts "
                                      << node->Param(175)->Value()->RawBytes().toHex().toStdString();
}

TEST_F(TuneModeOnNode, ReleaseLeavesEveryEditorShowingNA) {
    attachAndBind();
    // Confirms that the editor was bound, so the null check after the release means something.
    ASSERT_NE(gain(1)->ValueObjRef(), nullptr);
    host.release();
    for (const DalQrmTuneModeCtl::Gain& g : DalQrmTuneModeCtl::gains()) {
        EXPECT_EQ(gain(g.index)->ValueObjRef(), nullptr) << g.key;
        EXPECT_EQ(gain(g.index)->text(), QStringLiteral("N/A")) << g.key;
    }
    for (const char* name : {"stimAmplitudeTxt", "stimVelLimitTxt", "stimAccLimitTxt", "stimPeriodTxt"})
        EXPECT_EQ(child<controls::ParamEditor>(name)->text(), QStringLiteral("N/A")) << name;
    EXPECT_EQ(child<controls::DalFieldEditor>("FieldItems_0")->ValueRef(), nullptr);
    EXPECT_FALSE(panel.isAttached());

    // Nothing is bound again by later ticks; the user's clicks write nothing.
    sim->clearLog();
    // Ten ticks are enough for any binding left pending to take place, which the check on gain 1
    // below would show.
    host.ticks(10);
    child<QCheckBox>("trackGainsCheckbox")->click();
    EXPECT_EQ(gain(1)->ValueObjRef(), nullptr);
    EXPECT_EQ(sim->logCount(Log::Write, 168), 0);
}

// The mean position error (as a fraction of the range) of a captured position step after the step.
double stepOvershootCapture(PanelTestHost& host, netlib::PhysDriveObj* node, DalQrmTuneModeCtl& panel) {
    // The capture is armed first, then Move is clicked on the panel and ticks run until the buffer
    // is complete. Move must already be enabled, since click() does nothing on a disabled button.
    netlib::DataAcq* acq = node->Scope()->LiveAcq();
    node->MonitorPort(0)->Configure(27, 1000, 0);
    acq->setTriggerSource(0);
    acq->setTriggerLocation(0.1);
    acq->setTimeBaseMs(50);
    bool done = false;
    // The connection has no receiver object that would end it, and the lambda holds a reference to
    // a local variable. It is therefore cut by hand once the wait is over, before the function
    // returns.
    const auto c = QObject::connect(acq, &netlib::DataAcq::BufferComplete, [&] { done = true; });
    acq->setAcquireMode(3);
    host.ticks(1);
    panel.findChild<QPushButton*>(QStringLiteral("moveCmd_1"))->click();
    // At most 400 ticks, so a capture that never completes fails the check below instead of
    // hanging the test.
    for (int i = 0; i < 400 && !done; ++i)
        host.ticks(1);
    QObject::disconnect(c);
    EXPECT_TRUE(done);
    std::vector<netlib::AcqSampleRec> recs;
    // The samples are copied out before the acquire mode is set back to 0.
    acq->GetSamples(recs, 1, acq->DataStart(), acq->DataEnd());
    acq->setAcquireMode(0);
    // The mean error after the step: how fast the loop takes the step up (the peak is the step itself).
    double sum = 0;
    int n = 0;
    for (const auto& r : recs)
        if (r.timeMs > 0) {
            sum += std::abs(r.channel0);
            ++n;
        }
    // Stops the stimulus and lets it settle, because Move is enabled only while idle and the next
    // capture clicks it again.
    node->StimGen()->Stop();
    host.ticks(10);
    // With no sample after the step the result is 0 instead of a division by zero, and the
    // caller's check that the first result is above 0 then fails.
    return n > 0 ? sum / n : 0.0;
}

TEST_F(TuneModeOnNode, ATypedKvChangesTheCapturedPositionStep) {
    attachAndBind();
    enableMotor();
    auto* types = child<QComboBox>("stimTypeCombo");
    const int step = types->findData(3);
    ASSERT_GE(step, 0);
    types->setCurrentIndex(step);
    emit types->activated(step);
    host.ticks(5);
    PanelTestHost::typeAndEnter(child<controls::ParamEditor>("stimAmplitudeTxt"), QStringLiteral("500"));
    panel.setEnabledState(true);
    ASSERT_TRUE(enabled("moveCmd_1"));

    const double first = stepOvershootCapture(host, node, panel);
    PanelTestHost::typeAndEnter(gain(1), QStringLiteral("2000"));
    // The node must have taken the new gain, or both captures would be made with the same setting.
    ASSERT_DOUBLE_EQ(node->Param(1)->Value()->DblValue(), 2000);
    host.ticks(5);
    // Runs the button rule again after the first run, so that Move is enabled for the second
    // capture.
    panel.setEnabledState(true);
    const double second = stepOvershootCapture(host, node, panel);
    EXPECT_GT(first, 0);
    // Only the size of the change counts, not its direction: if the first capture gives 100, the
    // second must lie below 95 or above 105.
    EXPECT_GT(std::abs(second - first), 0.05 * first) << first << " / " << second;
    PanelTestHost::save(&panel, QStringLiteral("tunemode_panel"));
}

} // namespace
