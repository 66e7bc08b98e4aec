// Motor commands on the simulated network: E-stop over all nodes (also while the
// window is busy, with failures reported), the other all-node commands, the brake
// modes, DisableNow with a failing read, Reset RMS Peak and the firmware entry.

#include <QtCore/QRegularExpression>
#include "MenusFixture.h"

#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"

#include <QtWidgets/QMenu>

using namespace halvane;

namespace {
/// The alert line of a node stopped by E-Stop All, as the message log shows it.
QString stopLine(const char* userId) {
    return QStringLiteral(" Node %1 Errors: ").arg(QString::fromLatin1(userId));
}
} // namespace

TEST_F(MenusFixture, EStopAllReachesEveryMotorEvenWhileBusy) {
    session.setBusy(true);
    act("mnuEStopItem")->trigger();
    EXPECT_TRUE(sim(1)->eStopped());
    EXPECT_TRUE(sim(2)->eStopped());
    // Each stopped node's alert line at once, not only the attached node's.
    ASSERT_EQ(log.messages.size(), 2) << log.messages.join(u'\n').toStdString();
    EXPECT_TRUE(log.messages[0].startsWith(stopLine("Axis A"))) << log.messages[0].toStdString();
    EXPECT_TRUE(log.messages[1].startsWith(stopLine("Axis B"))) << log.messages[1].toStdString();
    EXPECT_TRUE(log.messages[1].contains("User Stop")) << log.messages[1].toStdString();
}

TEST_F(MenusFixture, EStopAllLeavesTheAttachedNodesLineToItsRegisterAndWritesNoneForANodeWithoutAlerts) {
    // The attach follows node 1's alert register and writes its line when it changes.
    session.bindings().alertReg = node(1)->Param(175);
    QObject::connect(node(1)->Param(175), &netlib::ValueObj::ContentChanged, settings.get(),
                     [this] { settings->m_alertReg_ContentChanged(); });
    commands->mnuEStopItem_Click();
    ASSERT_EQ(log.messages.size(), 2) << log.messages.join(u'\n').toStdString();
    EXPECT_EQ(log.messages.filter(stopLine("Axis A")).size(), 1) << "the attached node's line once";
    EXPECT_EQ(log.messages.filter(stopLine("Axis B")).size(), 1);

}

TEST_F(MenusFixture, EStopAllWritesNoLineForANodeWithoutAnAlertRegister) {
    sim(2)->removeParam(175);
    commands->mnuEStopItem_Click();
    EXPECT_TRUE(sim(2)->eStopped());
    EXPECT_EQ(log.messages.filter(stopLine("Axis A")).size(), 1) << log.messages.join(u'\n').toStdString();
    EXPECT_EQ(log.messages.filter(stopLine("Axis B")).size(), 0) << log.messages.join(u'\n').toStdString();
}

TEST_F(MenusFixture, EStopAllGoesOnPastAFailingNodeAndReportsIt) {
    sim(1)->setCommLost(true);
    commands->mnuEStopItem_Click();
    EXPECT_FALSE(sim(1)->eStopped());
    EXPECT_TRUE(sim(2)->eStopped());
    // The failure, then the alert line of the node that was stopped; none for the node that was not.
    ASSERT_EQ(log.messages.size(), 2) << log.messages.join(u'\n').toStdString();
    EXPECT_TRUE(log.messages[0].startsWith("E-Stop All failed on node Axis A: "))
        << log.messages[0].toStdString();
    EXPECT_TRUE(log.messages[1].startsWith(stopLine("Axis B"))) << log.messages[1].toStdString();
    ASSERT_FALSE(log.traces.isEmpty());
    EXPECT_FALSE(log.traces.filter(QRegularExpression("^\\.mnuEStopItem_Click failed on node Axis A: ")).isEmpty())
        << log.traces.join(u'\n').toStdString();
    // The node that did not answer is owed the stop: it gets it when its network is back.
    EXPECT_EQ(commands->stopOwed().size(), 1);
}

TEST_F(MenusFixture, OtherAllNodeCommandsWaitForTheBusyFlagAndTheAccessLevel) {
    commands->mnuEStopItem_Click();
    session.setBusy(true);
    commands->mnuEnableAll_Click();
    commands->mnuClrEStopItem_Click();
    EXPECT_FALSE(node(1)->EnableReq());
    EXPECT_TRUE(sim(1)->eStopped());

    session.setBusy(false);
    node(1)->Adapter()->setAccessLevel(1); // both nodes below level 2
    commands->mnuClrEStopItem_Click();
    commands->nodeResetAlertsItem_Click();
    EXPECT_TRUE(sim(1)->eStopped());
    EXPECT_TRUE(sim(2)->eStopped());

    node(1)->Adapter()->setAccessLevel(2);
    commands->mnuClrEStopItem_Click();
    EXPECT_FALSE(sim(1)->eStopped());
    EXPECT_FALSE(sim(2)->eStopped());
    commands->mnuEnableAll_Click();
    EXPECT_TRUE(node(1)->EnableReq());
    EXPECT_TRUE(node(2)->EnableReq());
    commands->mnuDisableAll_Click();
    EXPECT_FALSE(node(1)->EnableReq());
    EXPECT_FALSE(node(2)->EnableReq());
}

TEST_F(MenusFixture, BrakeCheckMarksFollowTheModeTheDriverReports) {
    struct Case {
        int mode;
        const char* marked; // "" = none
    };
    const Case cases[] = {{0, "actionBrake1Auto"},     {1, "actionBrake1Engaged"},
                          {2, "actionBrake1Released"}, {3, "actionBrake1Released"},
                          {4, "actionBrake1Engaged"},  {5, ""}};
    const char* items[] = {"actionBrake1Auto", "actionBrake1Engaged", "actionBrake1Released"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        hub()->setBrakeMode(1, c.mode);
        commands->UpdateBrakeInfoProc();
        EXPECT_TRUE(menus->menu("actionBrake", 1)->menuAction()->isVisible());
        for (const char* item : items)
            EXPECT_EQ(act(item)->isChecked(), QLatin1String(item) == QLatin1String(c.marked)) << item;
    }
    // Read again on every background tick: a mode that stayed changes no item.
    hub()->setBrakeMode(1, 1);
    commands->UpdateBrakeInfoProc();
    int toggled = 0;
    for (const char* item : items)
        QObject::connect(act(item), &QAction::toggled, [&] { ++toggled; });
    commands->UpdateBrakeInfoProc();
    EXPECT_EQ(toggled, 0);
    EXPECT_TRUE(act("actionBrake1Engaged")->isChecked());
}

TEST_F(MenusFixture, BrakeItemsSetTheHubAndTheSubmenusFollowTheNode) {
    act("actionBrake0Released")->trigger();
    EXPECT_EQ(hub()->brakeMode(0), 2);
    EXPECT_TRUE(act("actionBrake0Released")->isChecked());
    act("actionBrake0Engaged")->trigger();
    EXPECT_EQ(hub()->brakeMode(0), 1);
    EXPECT_TRUE(act("actionBrake0Engaged")->isChecked());
    EXPECT_FALSE(act("actionBrake0Released")->isChecked());

    // A failed read hides that brake and says why in the trace.
    netlib::sim::FaultInjection::failDriverCall("infcBrakeControlGet", netlib::DrvErrFailed);
    commands->UpdateBrakeInfoProc();
    EXPECT_FALSE(menus->menu("actionBrake", 0)->menuAction()->isVisible());
    EXPECT_FALSE(act("actionNil3")->isVisible());
    EXPECT_TRUE(log.traces.last().startsWith(".UpdateBrakeInfoProc failed get: "));
    netlib::sim::FaultInjection::reset();

    // Without 24 V on the hub, or without a node, both submenus are hidden.
    hub()->setPowered24V(false);
    commands->UpdateBrakeInfoProc();
    EXPECT_FALSE(menus->menu("actionBrake", 1)->menuAction()->isVisible());
    hub()->setPowered24V(true);
    attach(nullptr);
    act("actionBrake1Auto")->trigger();
    EXPECT_FALSE(menus->menu("actionBrake", 0)->menuAction()->isVisible());
    EXPECT_FALSE(menus->menu("actionBrake", 1)->menuAction()->isVisible());
    EXPECT_EQ(hub()->brakeMode(1), 0);
}

TEST_F(MenusFixture, DisableNowWritesZeroAroundTheDisableAndPutsTheDelayBack) {
    netlib::ValueObj* delay = node(1)->Param(410);
    QList<double> written;
    QObject::connect(delay, &netlib::ValueObj::ContentChanged, [&](double v) { written << v; });
    node(1)->setEnableReq(true);
    commands->DisableNow();
    EXPECT_FALSE(node(1)->EnableReq());
    EXPECT_EQ(written, (QList<double>{0, 100}));
    EXPECT_TRUE(delay->RangeCheck());
}

TEST_F(MenusFixture, DisableNowWithAFailingReadWritesNothingBack) {
    netlib::ValueObj* delay = node(1)->Param(410);
    QList<double> written;
    QObject::connect(delay, &netlib::ValueObj::ContentChanged, [&](double v) { written << v; });
    sim(1)->failRead(410, netlib::NetErrors::ReadFailed);
    node(1)->setEnableReq(true);
    commands->DisableNow();
    EXPECT_TRUE(written.isEmpty());
    EXPECT_DOUBLE_EQ(delay->Value()->DblValue(), 100);
    EXPECT_TRUE(delay->RangeCheck());
    ASSERT_FALSE(log.traces.isEmpty());
    EXPECT_TRUE(log.traces.last().startsWith(" DisableNow error: "));
}

TEST_F(MenusFixture, ResetRmsPeakWritesTheLargerLevel) {
    // Parameters 71 and 449 are refreshed from the motor first, so compare with what they read then.
    netlib::ValueObj* peak = node(1)->Param(103);
    auto level = [&](int n) { return node(1)->Param(n)->Value()->DblValue(); };
    sim(1)->param(103)->setFromNode(77);
    act("driveResetPeakRMSitem")->trigger();
    EXPECT_DOUBLE_EQ(peak->Value()->DblValue(), std::max(level(449), level(71)));
    sim(1)->removeParam(449);
    sim(1)->param(103)->setFromNode(77);
    commands->ResetPeakRMS();
    EXPECT_DOUBLE_EQ(peak->Value()->DblValue(), level(71));
}

TEST_F(MenusFixture, ZeroPositionOnlyWhileItsItemIsEnabled) {
    const double before = node(1)->PositionParam()->AltValue()->DblValue();
    node(1)->AdjustPosition(250 - before);
    act("driveZeroItem")->setEnabled(false);
    commands->driveZeroItem_Click();
    EXPECT_DOUBLE_EQ(node(1)->PositionParam()->AltValue()->DblValue(), 250);
    act("driveZeroItem")->setEnabled(true);
    act("driveZeroItem")->trigger();
    EXPECT_DOUBLE_EQ(node(1)->PositionParam()->AltValue()->DblValue(), 0);
}

TEST_F(MenusFixture, FirmwareUpdateHoldsFlashModeWhileTheWindowIsOpen) {
    const QString before = host.offlineMessage;
    act("FWupdateItem")->trigger();
    // The window open and nothing written: flash mode holds the main window, but nothing says
    // "flashing" and the motor's view stays.
    EXPECT_EQ(host.calls, (QStringList{"firmwareWindowAttach", "firmwareWindowShowModal flash=1",
                                       "firmwareWindowRelease"}));
    EXPECT_FALSE(session.flashMode());
    EXPECT_EQ(host.offlineMessage, before);

    // The window begins to write firmware: now the offline view says so.
    host.calls.clear();
    commands->FlashingStarted();
    EXPECT_TRUE(host.calls.isEmpty()) << "not in flash mode: nothing to show";
    commands->FlashMode(true);
    commands->FlashingStarted();
    EXPECT_EQ(host.calls, QStringList{"SetupOfflineView(1)"});
    EXPECT_TRUE(host.offlineMessage.startsWith("*** FLASHING FIRMWARE ***\r\n"));
    commands->FlashMode(false);

    host.calls.clear();
    host.failFirmwareWindow = true;
    act("FWupdateItem")->trigger();
    EXPECT_FALSE(session.flashMode());
    EXPECT_TRUE(lib->Logger()->recentLines().last().contains("Flash Failed: err=window failed"));
}
