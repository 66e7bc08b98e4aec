// The motor panel on the simulated network: binding and release, the commands
// and what reaches the node (its command log), jogging, jerk limiting, the
// diagnostic-port warning, refused entries and the panel's pictures.

#include "panels/motor/DalZorbCtl.h"

#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "panels/shared/PanelControls.h"
#include "support/DarkPixels.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"
#include "uitools/DeliberateControl.h"

#include <QtGui/QPixmapCache>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Entry = netlib::sim::SimNode::LogEntry;
using testsupport::PanelTestHost;

// Picks the motion commands from the node's log in the order they were sent. With no command name
// all of them are returned; with one, such as "NodeStop", just those.
QList<Entry> motionLog(netlib::sim::SimNode* n, const QString& command = {}) {
    QList<Entry> out;
    for (const Entry& e : n->log())
        if (e.kind == Entry::Motion && (command.isEmpty() || e.command == command)) out << e;
    return out;
}

// Takes the built-in scenario and sets the same diagnostic-port mode on its hubs and the same
// model kind on their nodes. The defaults, mode 2 and an advanced model, show no diagnostic
// warning and allow the Lunfar type.
netlib::sim::Scenario scenario(int diagPortMode = 2, int advancedModel = 1) {
    auto s = netlib::sim::Scenario::builtIn();
    for (auto& hub : s.hubs) {
        hub.diagPortMode = diagPortMode;
        for (auto& n : hub.nodes) n.advancedModel = advancedModel;
    }
    return s;
}

// Holds a simulated network and one panel. The panel is declared after the host, so it is
// destroyed first, while the node it may still be bound to exists.
class MotorPanel : public ::testing::Test {
protected:
    explicit MotorPanel(const netlib::sim::Scenario& s = scenario()) : host(s) {}
    void attach(bool enabled = true) {
        panel.resize(panel.EnclosingFrame->size());
        host.attach(&panel, host.node());
        panel.setEnabledState(enabled);
        // Part of the panel's work waits for ticks, so a few pass before a test looks at the
        // result.
        host.ticks(6);
    }
    /// Turns the drive on and waits until it reports state 3.
    void enableDrive() {
        // Sets the request in the parameter itself, not through the panel's button, so the tests
        // that use this helper don't depend on that button.
        host.node()->Param(407)->Field(QStringLiteral("Enable Req"))->setFieldVal(1);
        host.ticks(10);
        // A failed ASSERT leaves just this helper; the calling test carries on, with the failure
        // recorded.
        ASSERT_EQ(host.node()->NodeState(), 3);
        // The panel is enabled again because the drive's state has changed since attach(), and the
        // buttons depend on it.
        panel.setEnabledState(true);
    }
    PanelTestHost host;
    panels::DalZorbCtl panel;
};

TEST_F(MotorPanel, PublishedMembers) {
    // Setting this property has no effect that can be read back: the getter still returns false.
    panel.setTemplateItemsShow(true);
    EXPECT_FALSE(panel.TemplateItemsShow());
    panel.setDisplayMsg(QStringLiteral("abc"));
    EXPECT_EQ(panel.DisplayMsg(), QStringLiteral("abc"));
    panel.setEnabledState(true);
    EXPECT_TRUE(panel.Enabled()) << "also without a node";
    // The cast compares against the base part of the panel, whose address may differ from that of
    // the panel itself.
    EXPECT_EQ(panel.UIref(), static_cast<uitools::UIuserControl*>(&panel));
    EXPECT_TRUE(panel.VersionStr().contains(QStringLiteral("DalQrmCtl")));
    EXPECT_EQ(panel.estopCmd->text(), QStringLiteral("E-Stop All \r\n(Esc)     "));
    EXPECT_FALSE(panel.estopCmd->Picture().isNull()) << "the E-stop sign is drawn";
}

TEST_F(MotorPanel, BindsTheNodeAndReleaseUnbindsEveryEditor) {
    attach();
    netlib::PhysDriveObj* node = host.node();
    EXPECT_TRUE(panel.isAttached());
    // The comparisons are of pointers: an editor must hold the node's own parameter object, not
    // one with an equal value.
    EXPECT_EQ(panel.trqLimitTxt->ValueObjRef(), node->Param(13));
    EXPECT_EQ(panel.jogVelocityTxt->ValueObjRef(), node->Param(213));
    EXPECT_EQ(panel.jogAccelTxt->ValueObjRef(), node->Param(214));
    EXPECT_EQ(panel.sculptAttackTxt->ValueObjRef(), node->Param(209));
    EXPECT_EQ(panel.enableCmd->text(), QStringLiteral("Enable Motor"));
    EXPECT_EQ(panel.stimView().stimAmplitudeTxt->ValueObjRef(), node->StimGen()->Amplitude());
    EXPECT_GT(panel.stimView().stimTypeCombo->count(), 0);

    panel.ReleaseControl();
    EXPECT_FALSE(panel.isAttached());
    for (controls::ParamEditor* e : {panel.trqLimitTxt, panel.jogVelocityTxt, panel.jogAccelTxt,
                                     panel.sculptAttackTxt, panel.sculptLunfarTxt, panel.stimView().stimAmplitudeTxt,
                                     panel.stimView().stimPeriodTxt}) {
        EXPECT_EQ(e->ValueObjRef(), nullptr) << e->objectName().toStdString();
        EXPECT_EQ(e->text(), QStringLiteral("N/A")) << e->objectName().toStdString();
    }
    // Cleared after the release, so entries made by the release itself don't count against the
    // tick that follows.
    host.simNode()->clearLog();
    emit host.net().AppEvents()->BackgroundTick();
    EXPECT_TRUE(host.simNode()->log().isEmpty()) << "a released panel does no background work";
}

TEST_F(MotorPanel, DisabledTheGeneratorsCaptionsLookDisabledAfterItsMessage) {
    attach();
    panel.show();
    // The generator's message recolours its group's caption; the captions inside still grey
    // when the panel is disabled.
    Q_EMIT host.node()->StimGen()->ErrorMsg(false, QString());
    // The greying is measured from the painted picture, so the ticks give the panel time to settle
    // before the dark pixels are counted.
    host.ticks(2);
    using testsupport::darkPixels;
    // The caption is a label inside the editor, so the search first finds the editor by its name
    // and then the label within it.
    auto* caption = panel.findChild<controls::ParamEditor*>(QStringLiteral("stimAmplitudeTxt"))
                        ->findChild<QLabel*>(QStringLiteral("description"));
    ASSERT_NE(caption, nullptr);
    // More than 20 dark pixels when enabled and fewer than 10 when disabled leaves a gap between
    // the limits, so small differences in font drawing don't decide the result.
    EXPECT_GT(darkPixels(caption), 20) << "enabled: black";
    panel.setEnabledState(false);
    host.ticks(2);
    EXPECT_LT(darkPixels(caption), 10) << "disabled: grey";
    PanelTestHost::save(&panel, QStringLiteral("motor_panel_disabled"));
}

TEST_F(MotorPanel, EnableTogglesTheEnableRequest) {
    attach();
    netlib::ValueObj* p407 = host.node()->Param(407);
    ASSERT_EQ(p407->Value()->DblValue(), 0);
    // The click writes the request and changes the caption at once, while the button's colour is
    // only marked as pending until a background tick.
    panel.enableCmd->click();
    EXPECT_EQ(p407->Field(QStringLiteral("Enable Req"))->FieldVal(), 1);
    EXPECT_EQ(panel.enableCmd->text(), QStringLiteral("Disable Motor"));
    EXPECT_TRUE(panel.enableColorPending());
    host.ticks(5);
    EXPECT_FALSE(panel.enableColorPending()) << "the colour follows on the background tick";
    panel.enableCmd->click();
    EXPECT_EQ(p407->Field(QStringLiteral("Enable Req"))->FieldVal(), 0);
    EXPECT_EQ(panel.enableCmd->text(), QStringLiteral("Enable Motor"));
}

TEST_F(MotorPanel, ARequestTheMotorCannotFollowTurnsTheEnableButtonYellowAndItsPaintsFillNoCache) {
    attach();
    const QColor yellow(0xFF, 0xFF, 0x00);
    // The corner of the button's own background, outside the style's rounded frame.
    const auto corner = [this] { return panel.enableCmd->grab().toImage().pixelColor(0, 0); };
    // Without its power stage the motor cannot reach the enabled state, so the request stays open
    // and the button has something to warn about.
    host.simNode()->setPowerStageOff(true); // the request waits
    panel.enableCmd->click();
    host.ticks(5);
    EXPECT_EQ(corner(), yellow);
    EXPECT_FALSE(panel.enableCmd->toolTip().isEmpty());
    // The style caches the face it draws, keyed by the palette among others: each paint of the
    // yellow button draws the face it cached, and another window's picture cached after the
    // first paint stays in a small cache however often the button is painted.
    const int limitKb = QPixmapCache::cacheLimit();
    // The pixmap cache is shared by the whole program. It is emptied and limited to 1024 KB here,
    // so that a flood of new faces would push out older pictures.
    QPixmapCache::clear();
    QPixmapCache::setCacheLimit(1024);
    // This first paint puts the yellow face into the cache before the marker picture goes in, so
    // that the paints in the loop can reuse it.
    corner();
    QPixmap other(64, 64);
    other.fill(Qt::blue);
    const QPixmapCache::Key key = QPixmapCache::insert(other);
    // The marker takes about 16 KB at four bytes a pixel. It survives the 300 paints if they reuse
    // the cached face, but would be pushed out if enough of them stored new ones.
    for (int i = 0; i < 300; ++i) corner();
    QPixmap found;
    EXPECT_TRUE(QPixmapCache::find(key, &found)) << "the paints cached new faces";
    QPixmapCache::clear();
    // The limit belongs to the whole program, so the old value is put back for the tests that run
    // later.
    QPixmapCache::setCacheLimit(limitKb);
    // The motor follows once its power stage is back: the button has its usual face again.
    host.simNode()->setPowerStageOff(false);
    host.ticks(10);
    ASSERT_EQ(host.node()->NodeState(), 3);
    EXPECT_NE(corner(), yellow);
    EXPECT_TRUE(panel.enableCmd->toolTip().isEmpty());
}

TEST_F(MotorPanel, ClearExceptionsNeedsFullAccess) {
    attach();
    netlib::sim::SimNode* sim = host.simNode();
    host.node()->Adapter()->setLinkMode(1);
    host.ticks(2);
    ASSERT_FALSE(panel.fullAccessFlag());
    sim->clearLog();
    // The handler is called directly, so it is the handler's own check of the access level that is
    // tested, not the state of its button.
    panel.clearAlertsCmd_Click();
    EXPECT_TRUE(motionLog(sim).isEmpty()) << "level 1 sends nothing";

    host.node()->Adapter()->setLinkMode(2);
    host.ticks(2);
    ASSERT_TRUE(panel.fullAccessFlag());
    netlib::ValueObj* alerts = host.node()->Param(175);
    // Twelve zero bytes with a single one set to 1 give the node an alert to clear, delivered as
    // if the node had reported it.
    QByteArray bytes(12, '\0');
    bytes[3] = 1;
    alerts->setBytesFromNode(bytes);
    sim->clearLog();
    panel.clearAlertsCmd_Click();
    const QList<Entry> stops = motionLog(sim, QStringLiteral("NodeStop"));
    ASSERT_EQ(stops.size(), 1);
    // Clearing is sent as a stop with code 248, which differs from the 65 that ends a jog and the
    // 17 of the E-stop.
    EXPECT_EQ(stops[0].number, 248);
}

TEST_F(MotorPanel, AccessChangeOfAnotherAdapterIsIgnored) {
    attach();
    // An adapter on the same network that is not the one of the panel's node: its change must
    // leave no work pending.
    netlib::NetAdapter other(&host.net(), 9);
    panel.m_netSupervisor_AccessLevelChanged(&other);
    EXPECT_FALSE(panel.accessPending());
    panel.m_netSupervisor_AccessLevelChanged(host.node()->Adapter());
    EXPECT_TRUE(panel.accessPending());
    // The panel's own adapter marks the work as pending, and the next timer tick carries it out
    // and clears the mark.
    emit host.net().AppEvents()->TimerTick();
    EXPECT_FALSE(panel.accessPending());
}

TEST_F(MotorPanel, JogByMouseAndSpace) {
    attach();
    enableDrive();
    netlib::sim::SimNode* sim = host.simNode();
    netlib::MotionObj* motion = host.node()->Motion();
    // A round velocity makes the factors easy to read: button 1 sends 100 and button 2 sends -500.
    host.node()->Param(213)->Value()->setDblValue(100);
    // Kept to show that a jog leaves the motor's own move settings as they were, both during the
    // jog and after it.
    const double accelBefore = motion->MoveAccel(), velBefore = motion->MoveVel();
    ASSERT_TRUE(panel.jogCmd[1]->isEnabled());

    sim->clearLog();
    QTest::mousePress(panel.jogCmd[1], Qt::LeftButton);
    EXPECT_EQ(panel.jogMultiplier(), 1);
    EXPECT_TRUE(panel.jogIndicator->State()) << "the jog light is on while the jog moves the motor";
    QList<Entry> moves = motionLog(sim, QStringLiteral("MoveVelocity"));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_DOUBLE_EQ(moves[0].value, 100);
    EXPECT_DOUBLE_EQ(motion->MoveAccel(), accelBefore);
    EXPECT_DOUBLE_EQ(motion->MoveVel(), velBefore);
    QTest::mouseRelease(panel.jogCmd[1], Qt::LeftButton);
    EXPECT_EQ(panel.jogMultiplier(), 0);
    EXPECT_FALSE(panel.jogIndicator->State());
    QList<Entry> stops = motionLog(sim, QStringLiteral("NodeStop"));
    // At least one stop is required rather than exactly one, and the first must carry code 65.
    ASSERT_GE(stops.size(), 1);
    EXPECT_EQ(stops[0].number, 65);
    EXPECT_DOUBLE_EQ(motion->MoveVel(), velBefore);

    sim->clearLog();
    QTest::mousePress(panel.jogCmd[2], Qt::LeftButton);
    moves = motionLog(sim, QStringLiteral("MoveVelocity"));
    ASSERT_EQ(moves.size(), 1);
    EXPECT_DOUBLE_EQ(moves[0].value, -500) << "-5x gives five times the velocity, negative";
    QTest::mouseRelease(panel.jogCmd[2], Qt::LeftButton);

    sim->clearLog();
    QTest::mousePress(panel.jogCmd[1], Qt::RightButton);
    EXPECT_TRUE(motionLog(sim).isEmpty()) << "the right button does nothing";

    panel.jogCmd[3]->setFocus();
    // Two presses with no release between them stand for a held key. The jog of factor 5 starts on
    // the first, and the second finds it already running, so one move is logged.
    QTest::keyPress(panel.jogCmd[3], Qt::Key_Space);
    QTest::keyPress(panel.jogCmd[3], Qt::Key_Space, Qt::NoModifier, -1);
    EXPECT_EQ(panel.jogMultiplier(), 5);
    EXPECT_EQ(motionLog(sim, QStringLiteral("MoveVelocity")).size(), 1) << "repeats start nothing";
    QTest::keyRelease(panel.jogCmd[3], Qt::Key_Space);
    EXPECT_EQ(panel.jogMultiplier(), 0);
    EXPECT_EQ(motionLog(sim, QStringLiteral("NodeStop")).size(), 1);
}

TEST_F(MotorPanel, ReleaseOrDisableDuringAJogStopsTheMotor) {
    attach();
    enableDrive();
    netlib::sim::SimNode* sim = host.simNode();
    QTest::mousePress(panel.jogCmd[1], Qt::LeftButton);
    ASSERT_EQ(panel.jogMultiplier(), 1);
    // The log is cleared after the press, so the stop found below can only come from the release.
    sim->clearLog();
    panel.ReleaseControl();
    ASSERT_EQ(motionLog(sim, QStringLiteral("NodeStop")).size(), 1);
    EXPECT_EQ(motionLog(sim, QStringLiteral("NodeStop"))[0].number, 65);
    EXPECT_EQ(panel.jogMultiplier(), 0) << "the next press is not swallowed";

    // The same panel object is attached again, so a jog state left over from before the release
    // would show up here.
    host.attach(&panel, host.node());
    panel.setEnabledState(true);
    host.ticks(2);
    QTest::mousePress(panel.jogCmd[0], Qt::LeftButton);
    // Button 0 is the plain reverse jog, factor -1. A leftover factor would have made the panel
    // ignore this press.
    ASSERT_EQ(panel.jogMultiplier(), -1) << "the first press after a re-attach jogs";
    sim->clearLog();
    panel.setEnabledState(false);
    EXPECT_EQ(panel.jogMultiplier(), 0);
    ASSERT_EQ(motionLog(sim, QStringLiteral("NodeStop")).size(), 1) << "disabling the panel ends the jog";
}

TEST_F(MotorPanel, AHiddenJogButtonEndsItsJog) {
    attach();
    enableDrive();
    netlib::sim::SimNode* sim = host.simNode();
    // Qt sends a hide event to a widget that was really shown, so the panel has to be visible for
    // hiding the button to be noticed.
    panel.show();
    QTest::mousePress(panel.jogCmd[3], Qt::LeftButton);
    ASSERT_EQ(panel.jogMultiplier(), 5);
    host.ticks(4);
    sim->clearLog();
    panel.jogCmd[3]->hide();
    // No mouse release arrives in this test; hiding the button alone must send the stop and reset
    // the factor.
    EXPECT_EQ(panel.jogMultiplier(), 0);
    ASSERT_EQ(motionLog(sim, QStringLiteral("NodeStop")).size(), 1);
    EXPECT_EQ(motionLog(sim, QStringLiteral("NodeStop"))[0].number, 65);
    panel.jogCmd[3]->show();
}

TEST_F(MotorPanel, NoJogWithoutVelocityAndNoZeroAcceleration) {
    attach();
    enableDrive();
    netlib::sim::SimNode* sim = host.simNode();
    netlib::MotionObj* motion = host.node()->Motion();
    const double accelBefore = motion->MoveAccel();
    // With no velocity bound there is nothing to multiply, so the press must send no move at all.
    panel.jogVelocityTxt->setValueObjRef(nullptr);
    sim->clearLog();
    QTest::mousePress(panel.jogCmd[1], Qt::LeftButton);
    EXPECT_TRUE(motionLog(sim, QStringLiteral("MoveVelocity")).isEmpty());
    QTest::mouseRelease(panel.jogCmd[1], Qt::LeftButton);

    // A local value of 0 bound as the jog acceleration never reaches the motor: the
    // motor keeps its own rate for the jog (the panel puts the rate back after the
    // move call, so what the motor got shows in its log only).
    netlib::ValueObj zero;
    zero.setLocalFlag(true);
    panel.jogAccelTxt->setValueObjRef(&zero);
    panel.jogVelocityTxt->setValueObjRef(host.node()->Param(213));
    sim->clearLog();
    QTest::mousePress(panel.jogCmd[1], Qt::LeftButton);
    EXPECT_EQ(motionLog(sim, QStringLiteral("MoveVelocity")).size(), 1);
    // The loop accepts either no acceleration entry or entries with the motor's own rate, so a 0
    // that reached the motor would fail here.
    for (const Entry& e : motionLog(sim, QStringLiteral("MoveAccel")))
        EXPECT_DOUBLE_EQ(e.value, accelBefore) << "the motor was given a jog acceleration of " << e.value;
    QTest::mouseRelease(panel.jogCmd[1], Qt::LeftButton);

    // A jog acceleration of 1 or more reaches the motor before the move, and its own rate comes back after it.
    netlib::ValueObj rate;
    rate.setLocalFlag(true);
    // Differs from the motor's own rate by 250, so the log can tell the jog's rate from the
    // restored one.
    rate.Value()->setDblValue(accelBefore + 250);
    panel.jogAccelTxt->setValueObjRef(&rate);
    sim->clearLog();
    QTest::mousePress(panel.jogCmd[1], Qt::LeftButton);
    QStringList sequence;
    // The velocity is written as 0 because just its place in the order matters. With an own rate
    // of 1000 the expected list is MoveAccel=1250, MoveVelocity=0, MoveAccel=1000.
    for (const Entry& e : motionLog(sim))
        if (e.command == QLatin1String("MoveAccel") || e.command == QLatin1String("MoveVelocity"))
            sequence << QStringLiteral("%1=%2").arg(e.command).arg(e.command == QLatin1String("MoveAccel") ? e.value : 0);
    EXPECT_EQ(sequence, (QStringList{QStringLiteral("MoveAccel=%1").arg(accelBefore + 250), QStringLiteral("MoveVelocity=0"),
                                     QStringLiteral("MoveAccel=%1").arg(accelBefore)}));
    QTest::mouseRelease(panel.jogCmd[1], Qt::LeftButton);
    // The bound value is a local of this test and the panel lives longer, so it is unbound before
    // it goes out of scope.
    panel.jogAccelTxt->setValueObjRef(nullptr);
}

TEST_F(MotorPanel, TheMotionButtonsFollowTheEnablingRule) {
    attach();
    enableDrive();
    netlib::sim::SimNode* sim = host.simNode();
    netlib::StimGenObj* gen = host.node()->StimGen();
    // One case: the generator type, the homing flag and the panel's enabled state go in; the
    // expected state of the jog, move and stop buttons and of the stop box comes out.
    struct Row {
        const char* what;
        int type;
        bool homing;
        bool state;
        bool jog, move, stop, box;
    };
    // The cases differ from the first in one input each. Type 5 adds the stop button, type 12
    // blocks everything, and so do homing and a disabled panel.
    const Row rows[] = {
        {"ready, type 6 idle", 6, false, true, true, true, false, false},
        {"type 5: Stop (<>) usable while idle, no box", 5, false, true, true, true, true, false},
        {"type 12 is not allowed", 12, false, true, false, false, false, false},
        {"homing", 6, true, true, false, false, false, false},
        {"panel disabled", 6, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        gen->SelectType(r.type);
        host.ticks(5);
        // The motor reports homing on its ticks: set between them.
        sim->param(181)->setBitsFromNode(3, 1, r.homing ? 1 : 0);
        // Runs after the homing flag was set, because this call works out the button states from
        // what the node reports at that moment.
        panel.setEnabledState(r.state);
        for (QPushButton* b : panel.jogCmd) EXPECT_EQ(panels::ctlEnabled(b), r.jog) << b->objectName().toStdString();
        // However the panel enables them, the buttons that enable, clear or move are no tab stop.
        for (QAbstractButton* b : panel.findChildren<QAbstractButton*>())
            if (uitools::isDeliberate(b)) EXPECT_FALSE(panels::tabStop(b)) << b->objectName().toStdString();
        EXPECT_EQ(panels::ctlEnabled(panel.stimView().moveCmd[0]), r.move);
        EXPECT_EQ(panels::ctlEnabled(panel.stimView().moveCmd[1]), r.move);
        EXPECT_EQ(panels::ctlEnabled(panel.stimView().stopCmd0), r.stop);
        EXPECT_EQ(panel.stimView().stopBox->isVisibleTo(&panel), r.box);
    }

    // Between enabling passes the buttons follow the same rule: the drive's enable request goes.
    gen->SelectType(6);
    host.ticks(5);
    // Homing is cleared first, so that the enable request is the one condition that changes below.
    sim->param(181)->setBitsFromNode(3, 1, 0);
    panel.setEnabledState(true);
    ASSERT_TRUE(panels::ctlEnabled(panel.stimView().moveCmd[1]));
    // No setEnabledState() follows this change, so the ticks alone must bring the buttons into
    // line.
    host.node()->Param(407)->Field(QStringLiteral("Enable Req"))->setFieldVal(0);
    host.ticks(10);
    EXPECT_FALSE(panels::ctlEnabled(panel.stimView().moveCmd[1]));
    EXPECT_FALSE(panels::ctlEnabled(panel.jogCmd[0]));
}

TEST_F(MotorPanel, RefusedEntriesWriteNothing) {
    attach();
    enableDrive();
    netlib::sim::SimNode* sim = host.simNode();
    // Each row pairs an editor with the parameter it writes and a text it must refuse: no number,
    // empty, outside the range, or 1e999, which is too large for a double.
    struct Row {
        controls::ParamEditor* editor;
        int param;
        const char* text;
    } rows[] = {
        {panel.trqLimitTxt, 13, "abc"},   {panel.trqLimitTxt, 13, ""},      {panel.trqLimitTxt, 13, "-1"},
        {panel.trqLimitTxt, 13, "101"},   {panel.trqLimitTxt, 13, "1e999"}, {panel.jogVelocityTxt, 213, "-5"},
        {panel.jogVelocityTxt, 213, "x"}, {panel.jogVelocityTxt, 213, "1e999"}, {panel.jogAccelTxt, 214, "0"},
        {panel.jogAccelTxt, 214, "-3"},   {panel.sculptAttackTxt, 209, "1001"}, {panel.sculptAttackTxt, 209, "-1"},
        {panel.sculptLunfarTxt, 210, "abc"}, {panel.sculptLunfarTxt, 210, "1e999"},
    };
    // The jerk editors take entries only for the Lunfar type.
    host.node()->Param(207)->Field(QStringLiteral("Type"))->setFieldVal(1);
    host.ticks(2);
    for (const Row& r : rows) {
        const QString before = r.editor->text();
        // Cleared for each row, so a write is charged to the entry that caused it.
        sim->clearLog();
        PanelTestHost::typeAndEnter(r.editor, QString::fromUtf8(r.text));
        EXPECT_EQ(sim->logCount(Entry::Write, r.param), 0) << r.param << " \"" << r.text << "\"";
        EXPECT_EQ(r.editor->text(), QString::fromUtf8(r.text)) << "the refused entry stays in view";
        // The refused text stays until Esc, which goes to the line edit inside the editor. It also
        // restores the starting state for the next row.
        QTest::keyClick(r.editor->editor(), Qt::Key_Escape);
        EXPECT_EQ(r.editor->text(), before) << "Esc shows the node's value again";
    }
    netlib::ValueObj* amp = host.node()->StimGen()->Amplitude();
    const double ampBefore = amp->Value()->DblValue();
    // The amplitude is checked by its value rather than by the write log: after each bad entry it
    // must still equal the value read before.
    for (const char* text : {"abc", "", "1e999"}) {
        PanelTestHost::typeAndEnter(panel.stimView().stimAmplitudeTxt, QString::fromUtf8(text));
        EXPECT_DOUBLE_EQ(amp->Value()->DblValue(), ampBefore) << text;
    }
}

TEST_F(MotorPanel, JerkModeListAndTheInternalEntry) {
    attach();
    netlib::ValueObj* p211 = host.node()->Param(211);
    QComboBox* combo = panel.sculptModeCombo;
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentIndex(), 1) << "DisplayValue 1 selects the second entry";

    host.node()->Param(207)->Value()->setDblValue(5); // any change of 207 rebuilds on the next tick
    // With the second choice withdrawn, the mode the parameter is then set to is no longer one the
    // list offers, so the panel has to show it as an extra entry.
    p211->Field(QStringLiteral("Mode"))->ValueChoices().Item(1)->setOffered(false);
    p211->DisplayValue()->setDblValue(2);
    host.ticks(1);
    const int rows = combo->count();
    // Of three choices two are still offered, and the internal entry makes three again. The count
    // alone proves little, so the text is checked as well.
    ASSERT_EQ(rows, 3) << "two offered choices and the internal entry";
    EXPECT_TRUE(combo->currentText().startsWith(QStringLiteral("Internal mode:  ")));

    // Choosing the internal entry writes nothing into parameter 211.
    host.simNode()->clearLog();
    combo->setCurrentIndex(rows - 1);
    // QComboBox emits activated() for a user's choice and not for setCurrentIndex(), so the test
    // emits it by hand to stand for the user.
    emit combo->activated(rows - 1);
    EXPECT_EQ(host.simNode()->logCount(Entry::Write, 211), 0);
    combo->setCurrentIndex(0);
    emit combo->activated(0);
    // An ordinary entry, by contrast, writes exactly once, which shows that the check above did
    // not pass merely because the signal went nowhere.
    EXPECT_EQ(host.simNode()->logCount(Entry::Write, 211), 1);
    p211->Field(QStringLiteral("Mode"))->ValueChoices().Item(1)->setOffered(true);
}

TEST_F(MotorPanel, LunfarOnAnAdvancedModel) {
    // Created before the panel is used, so that a message would be caught here and could be
    // counted as shown.
    testsupport::ScriptedDialogs dialogs;
    attach();
    EXPECT_EQ(panel.VmtModeLbl->text(), QStringLiteral("Time:"));
    EXPECT_FALSE(panel.sculptAttackTxt->isEnabled());
    panel.sculptTypeOpt[1]->click();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(host.node()->Param(207)->Field(QStringLiteral("Type"))->FieldVal(), 1);
    // The type is written at once, but the rows are rebuilt on the next timer tick. Until then the
    // caption and the jerk editors still belong to the old type.
    EXPECT_TRUE(panel.sculptListPending()) << "the rebuild waits for the next TimerTick";
    emit host.net().AppEvents()->TimerTick();
    EXPECT_EQ(panel.VmtModeLbl->text(), QStringLiteral("Mode:"));
    EXPECT_TRUE(panel.sculptAttackTxt->isEnabled());
    EXPECT_TRUE(panel.sculptLunfarTxt->isEnabled());
}

// The same fixture with the nodes marked as not advanced and the diagnostic-port mode left at 2.
class MotorPanelBasicModel : public MotorPanel {
protected:
    MotorPanelBasicModel() : MotorPanel(scenario(2, 0)) {}
};

TEST_F(MotorPanelBasicModel, LunfarIsRefusedWithAMessage) {
    testsupport::ScriptedDialogs dialogs;
    attach();
    EXPECT_EQ(panel.advOnlyTip(), QStringLiteral("This feature is available on \"Advanced\" models."));
    netlib::FieldObj* type = host.node()->Param(207)->Field(QStringLiteral("Type"));
    // Set to 1 first so that the refusal has something to undo: a type that was already 0 would
    // end at 0 without any write.
    type->setFieldVal(1);
    host.simNode()->clearLog();
    panel.sculptTypeOpt[1]->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("This feature is only available on Advanced models."));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Advanced Only Feature"));
    // The refusal also moves the selection back to the first option, so the buttons agree with the
    // type 0 now in the node.
    EXPECT_TRUE(panel.sculptTypeOpt[0]->isChecked());
    EXPECT_EQ(type->FieldVal(), 0) << "type 0 is written";
}

TEST(MotorPanelDiag, WarningByModeAndLevel) {
    // In mode 0 the warning shows below level 2, in mode 1 at level 2, and in mode 2 at neither of
    // the levels tried.
    struct Row {
        int mode, level;
        bool shown;
    } rows[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 1, false}, {1, 2, true}, {2, 0, false}, {2, 2, false}};
    for (const Row& r : rows) {
        PanelTestHost host(scenario(r.mode));
        // The level is set before the panel is attached, so attaching alone must give the right
        // state.
        host.node()->Adapter()->setLinkMode(r.level);
        panels::DalZorbCtl panel;
        host.attach(&panel, host.node());
        // The panel is never shown in this test, so isVisible() would be false in all rows.
        // isHidden() tells whether the label itself was switched off.
        EXPECT_EQ(!panel.diagInFullAccessLbl->isHidden(), r.shown) << "mode " << r.mode << " level " << r.level;
        EXPECT_EQ(!panel.diagInFullAccessCmd->isHidden(), r.shown);
        host.release();
    }
}

TEST(MotorPanelEStop, StopsEveryNodeOfEveryNetworkInOrder) {
    // Ports 3 and 5 open both hubs of the scenario, which together carry the three nodes checked
    // below.
    PanelTestHost host(netlib::sim::Scenario::load(QStringLiteral("two-hubs")), QStringLiteral("3,5"));
    const auto& nodes = host.net().Nodes();
    ASSERT_EQ(nodes.Count(), 3);
    panels::DalZorbCtl panel;
    // The panel is bound to the first node alone, so the stops found at the other two show that
    // the button acts on the whole network.
    host.attach(&panel, nodes.Item(1));
    panel.setEnabledState(false);
    EXPECT_TRUE(panel.estopCmd->isEnabled()) << "E-Stop All stays operable while the panel is disabled";
    QList<netlib::sim::SimNode*> sims;
    for (netlib::PhysDriveObj* n : nodes) {
        sims << netlib::sim::SimControl::node(n);
        sims.back()->clearLog();
    }
    QTest::mouseClick(panel.estopCmd, Qt::LeftButton);
    for (netlib::sim::SimNode* s : sims) {
        const QList<Entry> stops = motionLog(s, QStringLiteral("NodeStop"));
        ASSERT_EQ(stops.size(), 1);
        EXPECT_EQ(stops[0].number, 17);
        // Emptied here so that the second part below counts just the stops of its own E-stop.
        s->clearLog();
    }

    // A click that arrives while the panel is busy with its background work (the
    // type list's selection changes inside it) is not dropped.
    bool clicked = false;
    QObject::connect(panel.stimView().stimTypeCombo, &QComboBox::currentIndexChanged, &panel, [&] {
        // Refilling the list can change its selection more than once, so the flag limits the test
        // to one E-stop and one entry per node.
        if (clicked) return;
        clicked = true;
        panel.estopCmd_Click();
    });
    // Asks for the type list to be rebuilt; the tick emitted next does the work, and the handler
    // above then runs inside it.
    panel.stimView().RequestStimView();
    emit host.net().AppEvents()->BackgroundTick();
    // If the selection had not changed, the E-stop would never have been called and the loop below
    // would test nothing.
    ASSERT_TRUE(clicked);
    for (netlib::sim::SimNode* s : sims) {
        const QList<Entry> stops = motionLog(s, QStringLiteral("NodeStop"));
        ASSERT_EQ(stops.size(), 1) << "E-stop while busy";
        EXPECT_EQ(stops[0].number, 17);
    }
}

TEST_F(MotorPanel, ReversingMoveGoesOutAndBackOnTwoClicksWithTheMoveDoneBetween) {
    attach();
    enableDrive();
    netlib::StimGenObj* gen = host.node()->StimGen();
    // Type 5 is the reversing move, whose stop button serves as the "<>" button.
    gen->SelectType(5);
    gen->Amplitude()->Value()->setDblValue(1000);
    host.ticks(6);
    panels::StimGenView& view = panel.stimView();
    ASSERT_EQ(view.stopCmd0->text(), QStringLiteral("<>"));
    auto position = [&] {
        // The position is fetched from the node again before it is read, because the value held
        // locally may be older than the last move.
        host.node()->Param(68)->Refresh();
        return host.node()->Param(68)->Value()->DblValue();
    };
    const double home = position();
    // "<>" goes against the amplitude's sign; the Distance field then shows the move made, and
    // the bold button the way the next click goes.
    const struct {
        double moved;
        bool plusBold;
    } clicks[] = {{-1000, true}, {0, false}, {-1000, true}};
    // Starting with a distance of 1000, the first click moves to -1000 and leaves -1000 in the
    // field. The second returns to 0 and leaves 1000, and the third repeats the first.
    for (const auto& c : clicks) {
        QTest::mouseClick(view.stopCmd0, Qt::LeftButton);
        host.ticks(20); // the move ends before the next click
        ASSERT_FALSE(gen->Running());
        // The position is compared with the start, not with the previous click, and may be off by
        // 20 counts.
        EXPECT_NEAR(position() - home, c.moved, 20);
        // The sign of the last move follows from where it ended: back at the start means +1000,
        // away from it means -1000.
        const double distance = c.moved == 0 ? 1000 : -1000;
        EXPECT_EQ(gen->Amplitude()->Value()->DblValue(), distance);
        EXPECT_TRUE(view.stimAmplitudeTxt->text().startsWith(distance < 0 ? QStringLiteral("-") : QStringLiteral("1")))
            << view.stimAmplitudeTxt->text().toStdString();
        // The plus button is bold after a move in the minus direction, since the next click goes
        // back the other way.
        EXPECT_EQ(view.moveCmd[1]->font().bold(), c.plusBold);
    }
}

TEST(MotorPanelPictures, EnabledAndWithoutNode) {
    {
        PanelTestHost host;
        panels::DalZorbCtl panel;
        panel.resize(panel.EnclosingFrame->size());
        host.attach(&panel, host.node());
        panel.setEnabledState(true);
        host.node()->StimGen()->SelectType(5);
        host.ticks(6);
        EXPECT_EQ(panel.stimView().stimTypeCombo->currentText(), QStringLiteral("Reversing Move"));
        EXPECT_EQ(panel.stimView().stopCmd0->text(), QStringLiteral("<>"));
        // Saved after the type is selected and the ticks have passed, so the picture shows the
        // reversing move with its "<>" button.
        PanelTestHost::save(&panel, QStringLiteral("motor_panel"));
        host.release();
    }
    PanelTestHost host;
    panels::DalZorbCtl panel;
    panel.resize(panel.EnclosingFrame->size());
    // Attached without a node: enabling the panel afterwards must not enable the motor button, and
    // the panel counts as not attached.
    host.attach(&panel, nullptr);
    panel.setEnabledState(true);
    EXPECT_FALSE(panel.enableCmd->isEnabled());
    EXPECT_FALSE(panel.isAttached());
    PanelTestHost::save(&panel, QStringLiteral("motor_panel_nonode"));
}

} // namespace

namespace {

// The extra text lands directly after the port number, so it must be empty or begin with a comma
// to keep the JSON valid.
QByteArray hubJson(const QString& extra) {
    return QStringLiteral(R"({"format": "halvane-scenario", "version": 1, "name": "diag",
        "hubs": [ { "port": 3 %1, "nodes": [ { "class": "nodeZORBMotor", "userId": "Axis A" } ] } ] })")
        .arg(extra)
        .toUtf8();
}

TEST(MotorPanelScenario, HubKeysReachTheAdapter) {
    const auto s = netlib::sim::Scenario::fromJson(hubJson(QStringLiteral(", \"diagPortMode\": 1, \"stimStatusByMode\": true")),
                                                   QStringLiteral("diag.json"));
    // The keys are followed from the JSON text through the scenario to the adapter the panel
    // reads, not just to the parsed structure.
    PanelTestHost host(s);
    ASSERT_NE(host.node(), nullptr);
    EXPECT_EQ(host.node()->Adapter()->DiagPortMode(), 1);
    EXPECT_TRUE(host.node()->Adapter()->StimStatusByMode());

    const auto plain = netlib::sim::Scenario::fromJson(hubJson({}), QStringLiteral("plain.json"));
    // Without the keys the mode is 2 and the flag is false.
    EXPECT_EQ(plain.hubs[0].diagPortMode, 2);
    EXPECT_FALSE(plain.hubs[0].stimStatusByMode);

    // A mode outside the range, a mode given as text and a flag given as a number are refused with
    // an exception rather than converted or replaced by the default.
    for (const char* bad : {", \"diagPortMode\": 3", ", \"diagPortMode\": \"1\"", ", \"stimStatusByMode\": 1"})
        EXPECT_ANY_THROW(netlib::sim::Scenario::fromJson(hubJson(QString::fromUtf8(bad)), QStringLiteral("bad.json")))
            << bad;
}

} // namespace
