// File > Firmware Update... in the main window on the simulated network: the real
// update window opens modally over Axis A, the user starts it and picks a file, and
// after the window has closed the main window runs on the node's new firmware; a
// motor left in its boot loader by an interrupted update is brought back from the
// same menu.

#include "ScopedEnv.h"
#include "../mainwindow/MainWindowFixture.h"

#include "halvane/firmware/FirmwareWindows.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "TestPaths.h"

#include <QtCore/QTimer>
#include <functional>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

using namespace halvane;

namespace {

const QString kFlashing = QStringLiteral("*** FLASHING FIRMWARE ***\r\nDo Not Disconnect Motor or Disconnect Power");

class MainWindowFirmwareTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        m_appData.emplace("HALVANE_APPDATA_DIR", m_dir.path()); // the kept configurations
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        m_appData.reset();
    }
    std::optional<testsupport::ScopedEnv> m_appData;
    void startWithFirmwareWindow() {
        ToolWindowRegistry registry = recordingRegistry();
        registerFirmwareWindows(registry);
        startOnline(std::move(registry));
    }
    /// Clicks File > Firmware Update... and, once the window is up, picks file and starts; returns
    /// whether the window came up. seen runs in the window's modal show before Start.
    bool updateFromTheFileMenu(const char* file, const std::function<void(frmFlashUpdate*)>& seen = {}) {
        bool started = false;
        QTimer user;
        user.setInterval(0);
        QObject::connect(&user, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<frmFlashUpdate*>(m_win->toolWindows().FindForm(QStringLiteral("frmFlashUpdate")));
            if (!panel || !panel->isVisible() || started) return;
            user.stop();
            if (seen) seen(panel);
            panel->setFirmwareFolder(QStringLiteral(HALVANE_FIRMWARE_DIR "/"));
            m_dialogs.answerFile(QStringLiteral(HALVANE_FIRMWARE_DIR "/") + QString::fromLatin1(file));
            started = true;
            panel->startCmd_Click();
        });
        user.start();
        click("FWupdateItem");
        user.stop();
        return started;
    }
    /// Waits until the main window runs on a node with the firmware of brx-1.7.20.rom.
    bool onNewFirmware() {
        return runUntil([&] {
            netlib::PhysDriveObj* n = m_win->session().currentNode();
            return n && n->IsOnline() && n->FirmwareRevision() == QStringLiteral("1.7.20");
        }, 10000);
    }
};

TEST_F(MainWindowFirmwareTest, UpdateFromTheFileMenuLeavesTheNodeOnItsNewFirmware) {
    startWithFirmwareWindow();
    netlib::PhysDriveObj* axis = m_win->session().currentNode();
    ASSERT_EQ(axis->UserID(), QStringLiteral("Axis A"));
    axis->Param(7)->Value()->setDblValue(1400);

    QString warning;
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom", [&](frmFlashUpdate* panel) {
        if (auto* l = panel->findChild<QLabel*>(QStringLiteral("direWarningLbl"))) warning = l->text();
    }));
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Warning! You are about to replace the firmware in your drive.")));
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.startsWith(QStringLiteral("The firmware update completed.")))
        << m_dialogs.shown[0].text.toStdString();
    ASSERT_TRUE(onNewFirmware());
    EXPECT_EQ(m_win->session().currentNode()->UserID(), QStringLiteral("Axis A"));
    EXPECT_EQ(m_win->session().currentNode()->Param(7)->Value()->DblValue(), 1400);
    EXPECT_EQ(m_win->toolWindows().FindForm(QStringLiteral("frmFlashUpdate")), nullptr);
}

TEST_F(MainWindowFirmwareTest, FlashingIsShownOnlyWhileFirmwareIsWritten) {
    startWithFirmwareWindow();
    const int offlineBefore = m_win->panelHost().offlineViewRequests();
    QString whileChoosing;
    int offlineWhileChoosing = -1;
    QString whileWriting;
    const auto c = QObject::connect(m_net->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
        if (percent >= 50 && whileWriting.isEmpty()) whileWriting = m_win->offlineSubForm()->DisplayMsg();
    });
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom", [&](frmFlashUpdate*) {
        whileChoosing = m_win->offlineSubForm()->DisplayMsg();
        offlineWhileChoosing = m_win->panelHost().offlineViewRequests();
    }));
    QObject::disconnect(c);
    EXPECT_NE(whileChoosing, kFlashing) << "nothing is written while the user reads the warning";
    EXPECT_EQ(offlineWhileChoosing, offlineBefore) << "the motor's panels stay while nothing is written";
    EXPECT_EQ(whileWriting, kFlashing);

    // A file the window refuses: the main window never says it flashed.
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() && m_win->session().currentNode()->IsOnline(); }, 10000));
    m_dialogs.shown.clear();
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20-empty.rom"));
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.contains(QStringLiteral("the firmware image is damaged")));
    EXPECT_NE(m_win->offlineSubForm()->DisplayMsg(), kFlashing);
}

TEST_F(MainWindowFirmwareTest, AMotorLeftInItsBootLoaderIsBroughtBackFromTheFileMenuAsItWas) {
    startWithFirmwareWindow();
    netlib::PhysDriveObj* axis = m_win->session().currentNode();
    ASSERT_EQ(axis->UserID(), QStringLiteral("Axis A"));
    axis->Param(7)->Value()->setDblValue(1400);
    axis->setUserID(QStringLiteral("Spindle"));

    // The cable comes out half way through the update.
    auto* hub = netlib::sim::SimControl::hub(*m_net, 3);
    bool pulled = false;
    const auto c = QObject::connect(m_net->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
        if (percent >= 50 && !pulled) {
            pulled = true;
            hub->setCablePulled(true);
        }
    });
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom"));
    QObject::disconnect(c);
    ASSERT_TRUE(pulled);
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.startsWith(QStringLiteral("Flash Failed due to: Connection to the node lost")));

    // Back on the cable the motor runs only its boot loader: the main window says what to do.
    hub->setCablePulled(false);
    const QString expected = QStringLiteral("A motor on this network runs only its boot loader: its firmware update did "
                                            "not finish.\r\n\r\nChoose File > Firmware Update... to write its firmware "
                                            "again.");
    ASSERT_TRUE(runUntil([&] { return m_win->offlineSubForm()->DisplayMsg() == expected; }, 10000))
        << m_win->offlineSubForm()->DisplayMsg().toStdString();
    EXPECT_EQ(m_win->session().currentNode(), nullptr);
    m_win->grab().save(testsupport::screenPath(QStringLiteral("mainwindow_boot_loader_node")));

    // From the menu, the update brings it back, with its configuration and name.
    m_dialogs.shown.clear();
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom")) << "File > Firmware Update... offers the motor";
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.startsWith(QStringLiteral("The firmware update completed.")))
        << m_dialogs.shown[0].text.toStdString();
    ASSERT_TRUE(onNewFirmware());
    EXPECT_EQ(m_win->session().currentNode()->UserID(), QStringLiteral("Spindle"));
    EXPECT_EQ(m_win->session().currentNode()->Param(7)->Value()->DblValue(), 1400);
    m_win->grab().save(testsupport::screenPath(QStringLiteral("mainwindow_after_recovery")));
}

} // namespace
