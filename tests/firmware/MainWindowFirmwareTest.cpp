// File > Firmware Update... in the main window on the simulated network: the real
// update window opens modally over Axis A, the user starts it and picks a file, and
// after the window has closed the main window runs on the node's new firmware.

#include "../mainwindow/MainWindowFixture.h"

#include "halvane/firmware/FirmwareWindows.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>

using namespace halvane;

namespace {

class MainWindowFirmwareTest : public MainWindowFixture {
protected:
    void startWithFirmwareWindow() {
        ToolWindowRegistry registry = recordingRegistry();
        registerFirmwareWindows(registry);
        startOnline(std::move(registry));
    }
};

TEST_F(MainWindowFirmwareTest, UpdateFromTheFileMenuLeavesTheNodeOnItsNewFirmware) {
    startWithFirmwareWindow();
    netlib::PhysDriveObj* axis = m_win->currentNode();
    ASSERT_EQ(axis->UserID(), QStringLiteral("Axis A"));
    axis->Param(7)->Value()->setDblValue(1400);

    QString warning;
    bool started = false;
    // Plays the user once the window is up in its modal show.
    QTimer user;
    user.setInterval(0);
    QObject::connect(&user, &QTimer::timeout, [&] {
        auto* panel = qobject_cast<frmFlashUpdate*>(m_win->FindForm(QStringLiteral("frmFlashUpdate")));
        if (!panel || !panel->isVisible() || started) return;
        user.stop();
        if (auto* l = panel->findChild<QLabel*>(QStringLiteral("direWarningLbl"))) warning = l->text();
        panel->setFirmwareFolder(QStringLiteral(HALVANE_FIRMWARE_DIR "/"));
        m_dialogs.answerFile(QStringLiteral(HALVANE_FIRMWARE_DIR "/brx-1.7.20.rom"));
        started = true;
        panel->startCmd_Click();
    });
    user.start();
    click("FWupdateItem");
    user.stop();
    ASSERT_TRUE(started);
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Warning! You are about to replace the firmware in your drive.")));
    for (const auto& shown : m_dialogs.shown)
        ADD_FAILURE() << "message: " << shown.text.toStdString();

    ASSERT_TRUE(runUntil([&] {
        netlib::PhysDriveObj* n = m_win->currentNode();
        return n && n->IsOnline() && n->FirmwareRevision() == QStringLiteral("1.7.20");
    }, 10000));
    EXPECT_EQ(m_win->currentNode()->UserID(), QStringLiteral("Axis A"));
    EXPECT_EQ(m_win->currentNode()->Param(7)->Value()->DblValue(), 1400);
    EXPECT_EQ(m_win->FindForm(QStringLiteral("frmFlashUpdate")), nullptr);
}

} // namespace
