// The "Power and Temperature" window on the simulated node: the read-outs in its
// menu bar, the limits typed into the node's own values, refused entries, the
// edit right and the enable request, the exception-type choices, the tick's
// reads, the platform layout, and the host's release.
#include "PanelTestHost.h"
#include "StatusWindowsHost.h"
#include "controls/FieldEditors.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/status/StatusWindows.h"
#include "halvane/status/frmHVMonitor.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimNode.h"
#include "support/NoisyBus.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"

#include <QtTest/QTest>
#include <QtGui/QAction>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane;
using Entry = netlib::sim::SimNode::LogEntry;

namespace {

// The error that the simulated node is told to answer with when a write has to fail.
constexpr auto kWriteRefused = netlib::NetErrors::WriteFailed;

// Opens the window on node 1 of a simulated bus and leaves it shown, active and one tick old,
// which is where the tests start. They act through the window, through the program's view of the
// node or through the simulator behind it, and then compare the other two. The derived fixtures
// change only the scenario.
class HVMonitorOnNode : public ::testing::Test {
protected:
    // The scenario comes in through the constructor because the host, and with it the nodes, must
    // exist before SetUp asks for them.
    explicit HVMonitorOnNode(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn())
        : host(scenario) {}
    void SetUp() override {
        // Two views of the same node: this one is what the program works with, while sim gives
        // access to its log, alerts and faults.
        node = host.node(1);
        sim = host.simNode(1);
        ASSERT_TRUE(node && sim);
        win = std::make_unique<frmHVMonitor>();
        host.attach(win.get(), node);
        win->show();
        // Editing is locked in an inactive window, so the flag is set directly and does not depend
        // on which window the desktop gives the focus.
        win->live().setActive(true);
        // The menu bar's power source is refreshed by the tick, so the tests need one before they
        // read it.
        host.ticks(1);
    }
    void TearDown() override {
        // The host was given a plain pointer to the window, so it has to let go while the window
        // still exists.
        host.release();
        win.reset();
    }
    // Counts since the log was last cleared, not since the last action.
    int writes(int number) const { return sim->logCount(Entry::Write, number); }
    double valueOf(int number) const { return node->Param(number)->DisplayValue()->DblValue(); }
    // Takes the type from the node's value and not from the buttons, so a test can tell what was
    // stored from what is shown. The name must be an existing field of 462, as the result is used
    // without a check.
    std::int64_t typeOf(const char* field) const {
        return node->Param(462)->Field(QString::fromLatin1(field))->FieldVal();
    }

    testsupport::PanelTestHost host;
    // Owned by the host, like sim; neither is deleted here.
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
    // Declared after the host so that it is destroyed before it.
    std::unique_ptr<frmHVMonitor> win;
};

class HVMonitorOnAcNode : public HVMonitorOnNode {
protected:
    HVMonitorOnAcNode() : HVMonitorOnNode(netlib::sim::Scenario::load(QStringLiteral("ac-power"))) {}
};

class HVMonitorOnNoisyBus : public HVMonitorOnNode {
protected:
    HVMonitorOnNoisyBus() : HVMonitorOnNode(testsupport::builtInWithNoisyBus()) {}
};

// ---------------------------------------------------------------- read-outs

TEST_F(HVMonitorOnNode, TheMenuBarShowsTheBusVoltageAndThePowerSource) {
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Power and Temperature Settings and Status"));
    // The expected volts come from the node's own display text, so the test does not depend on the
    // scenario's voltage or number format.
    EXPECT_EQ(win->mnuBusVMeas->text(), QStringLiteral("Measured Bus Voltage (VDC): ") +
                                            node->Param(74)->DisplayValue()->Text());
    // The default power register has logic power and no AC phase seen.
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: DC + 24V Logic Power"));
}

// The power source is pulled on the tick and not pushed by the register, so a change is invisible
// until then. The register is read-only for the program, which is why the bits are set from the
// node's side.
TEST_F(HVMonitorOnNode, ThePowerFieldsSetNodeSideChangeTheSourceOnTheNextTick) {
    netlib::ValueObj* power = node->Param(428);
    netlib::FieldObj* accum = power->Field(QStringLiteral("AC Phase Active Accum"));
    netlib::FieldObj* phase = power->Field(QStringLiteral("AC Phase Active"));
    // Phase value 2 reads as "Three Phase", and the accumulated flag set next turns DC into AC.
    // Logic power is already on in the default register, so the suffix stays.
    power->setBitsFromNode(phase->BitPosition(), phase->BitWidth(), 2);
    power->setBitsFromNode(accum->BitPosition(), accum->BitWidth(), 1);
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: DC + 24V Logic Power")) << "not before the tick";
    host.ticks(1);
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: AC (Three Phase) + 24V Logic Power"));
    // The AC bits are still set at this point; the alert alone must push the AC text aside.
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Low")));
    host.ticks(1);
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: Logic Power Backup"));
}

TEST_F(HVMonitorOnNoisyBus, BusVoltsAndDriveTemperatureChangeWhileTheMotorRuns) {
    QSet<QString> busTexts;
    QSet<QString> temps;
    node->setEnableReq(true);
    host.ticks(4);
    node->Motion()->MoveVelocity(40000);
    // 400 ticks make 20 s, so a tick stands for 50 ms. The sets keep distinct texts only, and
    // their size therefore counts how many different readings were shown.
    for (int i = 0; i < 400; ++i) { // 20 s
        host.ticks(1);
        busTexts << win->mnuBusVMeas->text();
        temps << win->ParamItems[3]->text();
    }
    // The motor is stopped before the checks, which work on the texts already collected.
    node->Motion()->NodeStop(65);
    EXPECT_GT(busTexts.size(), 2) << "the bus read-out follows the measured voltage";
    EXPECT_GT(temps.size(), 1) << "the drive temperature rises with the current";
}

TEST_F(HVMonitorOnNode, ATickReadsOnlyTheMeasuredValuesOfItsEditors) {
    // Attaching and the first tick have filled the log already; without this their reads would be
    // counted too.
    sim->clearLog();
    host.ticks(1);
    // Comparing the whole map checks three things at once: which values were read, that each was
    // read once, and that nothing else was. Parameter 74 is absent although the bus read-out shows
    // it, so that read-out must cause no read of its own.
    QMap<int, int> reads;
    for (const Entry& e : sim->log())
        if (e.kind == Entry::Read) ++reads[e.number];
    // 433 (drive) and 425 (stator, hidden) are the volatile editors; the settings are not read.
    EXPECT_EQ(reads, (QMap<int, int>{{425, 1}, {433, 1}}));
    EXPECT_EQ(sim->logCount(Entry::Write), 0);
}

TEST_F(HVMonitorOnNode, WithoutAnAdapterTheBusReadOutShowsTheLastVoltsAlone) {
    // Taken before the ports close, because this is the text that has to remain, now without its
    // title.
    const QString last = node->Param(74)->DisplayValue()->Text();
    host.net().setPortsOpen(false);
    host.ticks(2);
    EXPECT_EQ(win->mnuBusVMeas->text(), last);
}

// ---------------------------------------------------------------- editing

TEST_F(HVMonitorOnNode, ALimitTypedAndEnterReachesTheMotor) {
    // Typing into a locked editor would fail further down with a less telling message.
    ASSERT_TRUE(win->editing());
    testsupport::PanelTestHost::typeAndEnter(win->ParamItems[4], QStringLiteral("70"));
    EXPECT_EQ(valueOf(461), 70);
    // Exactly one: Enter must not be followed by a second write of the same value, for instance
    // when the field loses the focus.
    EXPECT_EQ(writes(461), 1);
    testsupport::PanelTestHost::typeAndEnter(win->ParamItems[0], QStringLiteral("24"));
    EXPECT_EQ(valueOf(456), 24);
    // A window without a default button: Enter is the field's alone, the window stays open.
    EXPECT_TRUE(win->isVisible());
}

TEST_F(HVMonitorOnNode, BadEntriesAreRefusedAndNothingIsWritten) {
    struct Editor {
        int index;
        int number;
        const char* tooHigh;
    };
    // 458 and 463 are hidden on this platform but bound; they refuse alike.
    const Editor editors[] = {{0, 456, "1001"}, {1, 458, "10001"}, {2, 463, "10001"}, {7, 464, "101"}, {4, 461, "201"}};
    // These fail for every editor: no number, nothing at all, a number that is not finite, a
    // negative one, one beyond the range of a double (about 1.8e308), and one with too many
    // separators.
    const char* const common[] = {"abc", "", "nan", "-1", "1e400", "12,5,3"};
    for (const Editor& e : editors) {
        const double before = valueOf(e.number);
        std::vector<const char*> entries(std::begin(common), std::end(common));
        entries.push_back(e.tooHigh);
        for (const char* text : entries) {
            SCOPED_TRACE(std::to_string(e.number) + " <- \"" + text + "\"");
            testsupport::PanelTestHost::typeAndEnter(win->ParamItems[e.index], QString::fromLatin1(text));
            // The log is not cleared between entries, so zero here also covers the earlier entries
            // for the same parameter.
            EXPECT_EQ(writes(e.number), 0);
            EXPECT_EQ(valueOf(e.number), before);
            EXPECT_EQ(win->ParamItems[e.index]->text(), QString::fromLatin1(text)) << "the refused entry stays in view";
            // Escape drops the refused text and brings back the node's value, so the next entry
            // starts from a clean field.
            QTest::keyClick(win->ParamItems[e.index]->editor(), Qt::Key_Escape);
            EXPECT_EQ(win->ParamItems[e.index]->text(), node->Param(e.number)->DisplayValue()->Text());
        }
    }
}

TEST_F(HVMonitorOnNode, LosingTheAccessLevelDisablesTheEditorsAtOnce) {
    ASSERT_TRUE(win->editing());
    ASSERT_TRUE(win->ParamItems[4]->Enabled());
    // Level 1 may only look and level 2 may edit. The window has to follow the change by itself,
    // since a tick or an activation could come too late to stop an entry.
    node->Adapter()->setAccessLevel(1);
    // No activation and no tick in between.
    EXPECT_FALSE(win->editing());
    for (int i : {0, 3, 4, 7}) EXPECT_FALSE(win->ParamItems[i]->Enabled()) << i;
    EXPECT_FALSE(win->optFault[2][1]->isEnabled());
    // The value is valid and is written in another test, so only the missing right can keep it
    // from the node.
    testsupport::PanelTestHost::typeAndEnter(win->ParamItems[4], QStringLiteral("70"));
    EXPECT_EQ(writes(461), 0);
    // The way back must work without a tick as well.
    node->Adapter()->setAccessLevel(2);
    EXPECT_TRUE(win->editing());
    EXPECT_TRUE(win->ParamItems[4]->Enabled());
}

TEST_F(HVMonitorOnNode, AnEnabledDriveOrAnInactiveWindowLocksEverything) {
    EXPECT_FALSE(win->exceptionHelp->isVisible());
    node->setEnableReq(true);
    host.ticks(2);
    EXPECT_FALSE(win->editing());
    EXPECT_TRUE(win->exceptionHelp->isVisible());
    // The help explains why everything else is locked, so it must not be greyed out with the rest.
    EXPECT_TRUE(win->exceptionHelp->isEnabled());
    EXPECT_FALSE(win->ParamItems[0]->Enabled());
    EXPECT_FALSE(win->pwrParamsFrame->isEnabled());
    EXPECT_FALSE(win->mnuBusVMeas->isEnabled());
    node->setEnableReq(false);
    host.ticks(2);
    EXPECT_TRUE(win->editing());
    EXPECT_FALSE(win->exceptionHelp->isVisible());
    // The over-voltage row has no choice to offer: its one button stays checked and disabled even
    // while the other editors are open.
    EXPECT_FALSE(win->optFault4->isEnabled()) << "\"Shutdown only\" is never enabled";
    EXPECT_TRUE(win->optFault4->isChecked());

    // Unlike the enable request above, which is given two ticks, activation counts at once.
    win->live().setActive(false);
    EXPECT_FALSE(win->editing());
    EXPECT_FALSE(win->ParamItems[4]->Enabled());
    win->live().setActive(true);
    EXPECT_TRUE(win->editing());
}

// ---------------------------------------------------------------- exception types

TEST_F(HVMonitorOnAcNode, ChoosingAnExceptionTypeWritesItAndColoursTheLight) {
    struct Row {
        int row;
        const char* field;
    };
    // Rows 0 to 2 each own a field of parameter 462. Row 3 is left out because its type is fixed,
    // and its colour is checked after the loop.
    for (const Row& r : {Row{0, "AC Power Lost"}, Row{1, "AC Wiring Error"}, Row{2, "Bus Below Operating Voltage"}}) {
        SCOPED_TRACE(r.field);
        win->optFault[r.row][0]->click();
        EXPECT_EQ(typeOf(r.field), 1);
        EXPECT_EQ(win->pwrStatusLED[r.row]->OnColor(), QColor(192, 0, 0));
        // Going on to the warning proves that the second click writes 0 and recolours the light,
        // whatever the scenario started with.
        win->optFault[r.row][1]->click();
        EXPECT_EQ(typeOf(r.field), 0);
        EXPECT_TRUE(win->optFault[r.row][1]->isChecked());
        EXPECT_EQ(win->pwrStatusLED[r.row]->OnColor(), QColor(255, 255, 0));
    }
    EXPECT_EQ(win->pwrStatusLED[3]->OnColor(), QColor(192, 0, 0));
}

TEST_F(HVMonitorOnAcNode, AFailingWriteOfTheTypeShowsWhatTheNodeKeeps) {
    // Starting from shutdown makes the refused choice differ from the stored one; otherwise a
    // button that never went back would pass.
    win->optFault[0][0]->click();
    ASSERT_EQ(typeOf("AC Power Lost"), 1);
    sim->clearLog();
    sim->failWrite(462, kWriteRefused);
    win->optFault[0][1]->click();
    EXPECT_EQ(typeOf("AC Power Lost"), 1);
    // A click checks a radio button before the write is tried, so the window has to set the old
    // one again itself.
    EXPECT_TRUE(win->optFault[0][0]->isChecked()) << "the choice goes back to the node's";
    EXPECT_EQ(win->pwrStatusLED[0]->OnColor(), QColor(192, 0, 0));
    sim->clearFaults();
}

TEST_F(HVMonitorOnAcNode, ATypeChangedByTheNodeIsShownAndNeverWrittenBack) {
    // Without the edit right the choices must still follow the node; the right governs writing,
    // not showing.
    node->Adapter()->setAccessLevel(1);
    sim->clearLog();
    netlib::ValueObj* types = node->Param(462);
    netlib::FieldObj* lost = types->Field(QStringLiteral("AC Power Lost"));
    netlib::FieldObj* low = types->Field(QStringLiteral("Bus Below Operating Voltage"));
    types->setBitsFromNode(lost->BitPosition(), 1, 1);
    // No tick comes before this check: the type's change reaches the buttons directly, unlike the
    // power source in the menu bar.
    EXPECT_TRUE(win->optFault[0][0]->isChecked());
    types->setBitsFromNode(lost->BitPosition(), 1, 0);
    types->setBitsFromNode(low->BitPosition(), 1, 1);
    EXPECT_TRUE(win->optFault[0][1]->isChecked());
    EXPECT_TRUE(win->optFault[2][0]->isChecked());
    host.ticks(2);
    // Setting a button from the node's value must not count as a choice by the user, or each
    // change would be echoed back as a write.
    EXPECT_EQ(writes(462), 0);
}

TEST_F(HVMonitorOnAcNode, TheAcPlatformKeepsItsRowsAndTheSourceSelector) {
    EXPECT_TRUE(win->mnuBusVMeas->text().startsWith(QStringLiteral("Measured DC Bus Voltage (VDC): ")));
    // The longer AC power source still fits beside the bus voltage: the window widens for it.
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: AC (Three Phase) + 24V Logic Power"));
    const QMenuBar* bar = win->findChild<QMenuBar*>(QStringLiteral("menuBar"));
    ASSERT_NE(bar, nullptr);
    EXPECT_LE(bar->sizeHint().width(), win->width());
    // A menu bar that is too narrow moves entries into an extension menu, and such an entry has an
    // empty rectangle.
    EXPECT_FALSE(bar->actionGeometry(win->mnuPwrSrc).isEmpty()) << "not pushed into the overflow";
    for (int row = 0; row < 4; ++row) {
        EXPECT_TRUE(win->pwrStatusLED[row]->isVisible()) << row;
        EXPECT_TRUE(win->faultFrame[row]->isVisible()) << row;
    }
    EXPECT_TRUE(win->FieldRadioGrps0->isVisible());
    EXPECT_TRUE(win->ParamItems[1]->isVisible());
    // The stator column is hidden on every platform, with or without AC.
    EXPECT_FALSE(win->ParamItems[5]->isVisible());
    EXPECT_EQ(win->tempFrame->title(), QStringLiteral("Drive Temperature (\u00b0C)"));
    // The source selector edits the node's own 170 "AC Source Type".
    ASSERT_NE(win->FieldRadioGrps0->field(), nullptr);
    // The same object and not just an equal value, so a choice made here lands in the node's
    // parameter.
    EXPECT_EQ(win->FieldRadioGrps0->ValueRef(), node->Param(170));
    testsupport::PanelTestHost::save(win.get(), QStringLiteral("frmHVMonitor_ac"));
}

// ---------------------------------------------------------------- layout and attach

TEST_F(HVMonitorOnNode, TheDcPlatformHidesTheAcRowsAndShrinks) {
    for (int row : {0, 1}) {
        EXPECT_FALSE(win->pwrStatusLED[row]->isVisible()) << row;
        EXPECT_FALSE(win->lblFaultNames[row]->isVisible()) << row;
    }
    EXPECT_TRUE(win->pwrStatusLED[2]->isVisible());
    EXPECT_FALSE(win->FieldRadioGrps0->isVisible());
    EXPECT_FALSE(win->ParamItems[1]->isVisible());
    EXPECT_FALSE(win->ParamItems[2]->isVisible());
    EXPECT_TRUE(win->ParamItems[7]->isVisible());
    // The expected height comes from the layout rules, which have their own tests; this one checks
    // that the window applies them for the node it is attached to.
    const hvmonitor::Layout expected =
        hvmonitor::arrangeForPlatform(hvmonitor::designLayout(), false);
    EXPECT_EQ(win->clientHeightTwips(), expected.clientHeight);
    // The LEDs of the shown rows watch the node's alert register.
    EXPECT_EQ(win->pwrStatusLED[3]->FieldObj(), node->Param(175)->Field(QStringLiteral("Bus Over-Voltage")));
    // Latched without a tick afterwards, so the light must react to the alert register's change
    // itself.
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Over-Voltage")));
    EXPECT_TRUE(win->pwrStatusLED[3]->State());
    testsupport::PanelTestHost::save(win.get(), QStringLiteral("frmHVMonitor"));
}

TEST_F(HVMonitorOnNode, AttachingAgainNeverMovesTheControlsTwice) {
    // The positions are taken after the first attach, so they are those of the arranged window and
    // not of the design.
    const QRect trip = win->ParamItems[7]->geometry();
    const QRect temp = win->tempFrame->geometry();
    const QRect row3 = win->faultFrame[3]->geometry();
    const QSize size = win->size();
    for (int i = 0; i < 3; ++i) {
        // Gives nodes 1, 2 and 1, so both a change of node and a return are covered. If an
        // arrangement started from the current positions, each round would push the controls up
        // again.
        host.attach(win.get(), host.node(i % 2 + 1));
        host.ticks(1);
    }
    host.attach(win.get(), node);
    host.ticks(1);
    EXPECT_EQ(win->ParamItems[7]->geometry(), trip);
    EXPECT_EQ(win->tempFrame->geometry(), temp);
    EXPECT_EQ(win->faultFrame[3]->geometry(), row3);
    EXPECT_EQ(win->size(), size);
}

// ---------------------------------------------------------------- release through the host

class HVMonitorThroughTheMenu : public ::testing::Test, protected statustest::StatusWindowsHost {};

// Releasing a window empties it but does not destroy it: the same object is found and attached
// again later. In between it must show nothing of the old node and cause no traffic to it.
TEST_F(HVMonitorThroughTheMenu, TheHostsReleaseLeavesNoOldValuesAndTheMenuAttachesAgain) {
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmHVMonitor")));
    windows.open(QStringLiteral("frmHVMonitor"));
    auto* win = qobject_cast<frmHVMonitor*>(windows.FindForm(QStringLiteral("frmHVMonitor")));
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->node(), host.node(1));
    netlib::sim::SimNode* sim = host.simNode(1);
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Over-Voltage")));
    host.ticks(1);
    ASSERT_TRUE(win->pwrStatusLED[3]->State());
    // The editor has to show something other than its initial text now, or the comparison after
    // the release would hold without any reset.
    ASSERT_NE(win->ParamItems[4]->text(), win->ParamItems[4]->InitialText());

    // The cable is pulled: the host releases its tool windows.
    sim->clearLog();
    windows.ReleaseToolWindows();
    EXPECT_EQ(win->node(), nullptr);
    // The alert is still latched in the node, so a dark light proves that the link is gone and not
    // that the alert has ended.
    for (controls::DalFieldLED* led : win->pwrStatusLED) {
        EXPECT_EQ(led->FieldObj(), nullptr);
        EXPECT_FALSE(led->State());
    }
    for (controls::ParamEditor* e : win->ParamItems) {
        EXPECT_EQ(e->ValueObjRef(), nullptr);
        EXPECT_EQ(e->text(), e->InitialText());
    }
    EXPECT_EQ(win->FieldRadioGrps0->ValueRef(), nullptr);
    EXPECT_FALSE(win->editing());
    host.ticks(3);
    EXPECT_EQ(sim->logCount(Entry::Read), 0) << "a released window reads nothing";

    // The session needs a current node again before the menu can attach the window to one.
    session.setCurrentNode(host.node(1));
    windows.open(QStringLiteral("frmHVMonitor"));
    EXPECT_EQ(windows.FindForm(QStringLiteral("frmHVMonitor")), win);
    EXPECT_EQ(win->node(), host.node(1));
    // The latched alert outlived the release, so the light comes on with the attach, before any
    // tick.
    EXPECT_TRUE(win->pwrStatusLED[3]->State());
}

} // namespace

namespace {

// A scenario can start the read-only power register where it likes.
netlib::sim::Scenario acSeenScenario() {
    // The register is given in the scenario because the program cannot write it. Its value
    // replaces the default as a whole, and with it the logic power that the default has on.
    return netlib::sim::Scenario::fromJson(R"({"format": "halvane-scenario", "version": 1, "name": "ac-seen",
        "hubs": [{"port": 3, "nodes": [{"class": "nodeZORBMotor", "userId": "Axis A", "hardwarePlatform": 1,
                                        "params": {"428": 6}}]}]})",
                                           QStringLiteral("ac-seen"));
}

class HVMonitorOnAcSeenNode : public HVMonitorOnNode {
protected:
    HVMonitorOnAcSeenNode() : HVMonitorOnNode(acSeenScenario()) {}
};

TEST_F(HVMonitorOnAcSeenNode, AScenariosPowerRegisterNamesTheAcPhases) {
    // No suffix here, as this register reports AC but no logic power.
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: AC (Three Phase)"));
    EXPECT_THROW(node->Param(428)->Value()->setDblValue(8), netlib::OutsideError) << "read-only for the program";
}

} // namespace

namespace {

// Nodes that lack what the window shows, or report a platform it does not know.
class HVMonitorOnOtherNodes : public ::testing::Test {
protected:
    // Called by each test and not from SetUp, because the node has to be changed before the window
    // attaches and looks at what it offers.
    void open() {
        win = std::make_unique<frmHVMonitor>();
        host.attach(win.get(), host.node(1));
        win->show();
        win->live().setActive(true);
        host.ticks(1);
    }
    void TearDown() override {
        host.release();
        win.reset();
    }
    testsupport::PanelTestHost host;
    std::unique_ptr<frmHVMonitor> win;
};

// A missing bus voltage hides its read-out, while a missing power register leaves the DC text in
// place for good.
TEST_F(HVMonitorOnOtherNodes, WithoutBusVoltsOrPowerRegisterTheReadOutsStayPut) {
    netlib::sim::SimNode* sim = host.simNode(1);
    sim->removeParam(74);
    sim->removeParam(428);
    open();
    EXPECT_FALSE(win->mnuBusVMeas->isVisible());
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: DC"));
    // With the register present this alert would bring up the backup text. Without it there is no
    // AC flag, so no new text is made and the old one stays.
    ASSERT_TRUE(sim->latchAlert(QStringLiteral("Bus Low")));
    host.ticks(2);
    EXPECT_EQ(win->mnuPwrSrc->text(), QStringLiteral("Power Source: DC")) << "never changes without the register";
}

TEST_F(HVMonitorOnOtherNodes, AnUnknownPlatformKeepsTheAcRowsUnderTheGeneralTitle) {
    netlib::ValueObj* model = host.node(1)->Param(62);
    netlib::FieldObj* platform = model->Field(QStringLiteral("Hardware Platform"));
    // Platform 2 is neither the built-in DC one nor the AC one, and it is set before open()
    // because the layout is chosen on attaching.
    model->setBitsFromNode(platform->BitPosition(), platform->BitWidth(), 2);
    open();
    EXPECT_TRUE(win->mnuBusVMeas->text().startsWith(QStringLiteral("Measured Bus Voltage (VDC): ")));
    EXPECT_TRUE(win->pwrStatusLED[0]->isVisible());
    EXPECT_TRUE(win->FieldRadioGrps0->isVisible());
    // Title and layout are decided separately: platform 2 has the general title of platform 0 but
    // the full AC height of platform 1.
    EXPECT_EQ(win->clientHeightTwips(), hvmonitor::arrangeForPlatform(hvmonitor::designLayout(), true).clientHeight);
}

} // namespace

namespace {

// The enable request the window watches: 181's for the other edition (95), 407's otherwise.
TEST(HVMonitorEnableRequest, TheNodeTypeChoosesTheRegister) {
    // Each node type is tried with both registers, so the test shows that the right one locks the
    // window and that the other one does not.
    for (const auto [nodeType, watched] : {std::pair{95, 181}, std::pair{96, 407}}) {
        SCOPED_TRACE(nodeType);
        netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
        // Both type fields are set alike, so the node reports one and the same type wherever it is
        // taken from.
        for (auto& hub : s.hubs)
            for (auto& n : hub.nodes) n.nodeType = n.flashedNodeType = nodeType;
        testsupport::PanelTestHost host(s);
        netlib::PhysDriveObj* node = host.node(1);
        ASSERT_EQ(node->NodeType(), nodeType);
        // Declared after the host, so it is destroyed first; the release at the end of the round
        // detaches it while both exist.
        frmHVMonitor win;
        host.attach(&win, node);
        win.show();
        win.live().setActive(true);
        ASSERT_TRUE(win.editing());
        // Each register set alone, as the node would report it.
        for (const int reg : {181, 407}) {
            netlib::ValueObj* v = node->Param(reg);
            netlib::FieldObj* f = v->Field(QStringLiteral("Enable Req"));
            v->setBitsFromNode(f->BitPosition(), 1, 1);
            // For type 95, setting 181 must lock editing and setting 407 must leave it open; for
            // type 96 it is the other way round. There is no tick in between, so the window has to
            // follow the register directly.
            EXPECT_EQ(win.editing(), reg != watched) << reg;
            EXPECT_EQ(win.exceptionHelp->isVisible(), reg == watched) << reg;
            // Cleared before the next register is tried, so that only one request is ever set.
            v->setBitsFromNode(f->BitPosition(), 1, 0);
            EXPECT_TRUE(win.editing()) << reg;
        }
        host.release();
    }
}

} // namespace
