// File > Firmware Update... in the main window on the simulated network: the real
// update window opens modally over Axis A, the user starts it and picks a file, and
// after the window has closed the main window runs on the node's new firmware; a
// motor left in its boot loader by an interrupted update (a pulled cable, or the
// program killed while it wrote and started again) is brought back from the same
// menu, which is reached as the user reaches it: the entry of the File menu, enabled.

#include "ScopedEnv.h"
#include "../mainwindow/MainWindowFixture.h"

#include "TestPaths.h"
#include "WritableParams.h"
#include "halvane/firmware/FirmwareWindows.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimStateStore.h"
#include "panels/template/DalOwzTemplateCtl.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <functional>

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
        // The user comes back to the main window (after a modal window it is active again) and opens
        // the File menu once the window has settled (it follows the motor on its ticks).
        QApplication::setActiveWindow(m_win.get());
        settle();
        QAction* entry = fileMenuEntry(QStringLiteral("Firmware Update..."));
        EXPECT_TRUE(entry && entry->isEnabled()) << "File > Firmware Update... can be chosen";
        user.start();
        if (entry) entry->trigger(); // as a click on it or its keys do: nothing when it is disabled
        user.stop();
        return started;
    }
    /// Half a second of the program's time: the main window's ticks follow what changed.
    void settle() {
        for (int i = 0; i < 50; ++i)
            m_clock.clock.advanceMs(10);
    }
    /// The entry of the main window's File menu with this text, as the user sees the menu.
    QAction* fileMenuEntry(const QString& text) const {
        for (QAction* top : m_win->menuBar()->actions()) {
            if (!top->menu() || top->text().remove(QLatin1Char('&')) != QLatin1String("File")) continue;
            for (QAction* a : top->menu()->actions())
                if (a->text().remove(QLatin1Char('&')) == QString(text).remove(QLatin1Char('&'))) return a;
        }
        return nullptr;
    }
    /// The program starting as it does (its network keeps the motors' values and firmware in the data
    /// folder), with the real firmware window, on port 3.
    void startTheProgram() {
        ToolWindowRegistry registry = recordingRegistry();
        registerFirmwareWindows(registry);
        endTheProgram();
        m_net = netlib::createNetLib();
        netlib::setDriverNetLib(m_net.get());
        m_win = std::make_unique<frmHalvaneMain>(std::move(registry), journals());
        m_win->session().setForcedPort(QStringLiteral("3"));
        m_win->setNetworkRef(m_net.get());
        m_win->setMainForm(true);
        m_win->show();
    }
    /// The program ending without a word (its window and network gone, nothing saved on the way).
    void endTheProgram() {
        m_win.reset();
        m_journals.reset();
        netlib::setDriverNetLib(nullptr);
        m_net.reset();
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

TEST_F(MainWindowFirmwareTest, AnUpdateKilledWhileItWritesIsFinishedFromTheFileMenuAfterARestart) {
    const QString statePath = netlib::sim::SimStateStore::pathFor(QStringLiteral("default"));
    const QString keptFolder = m_dir.path() + QStringLiteral("/Dalvor/Halvane/firmware-backups");
    std::optional<testsupport::ScopedEnv> fresh;
    fresh.emplace("HALVANE_SIM_FRESH", "1");
    startTheProgram();
    ASSERT_TRUE(
        runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
    fresh.emplace("HALVANE_SIM_FRESH", ""); // from now on the motors start as they were left
    netlib::PhysDriveObj* axis = m_win->session().currentNode();
    axis->Param(7)->Value()->setDblValue(1400);
    axis->setUserID(QStringLiteral("Spindle"));
    m_clock.clock.advanceMs(200);
    const std::map<int, QString> before = testsupport::writableParams(*sim(1));
    ASSERT_GT(before.size(), 80u);

    // The program is killed half way through the write: what is on the disk then is all that is left.
    QByteArray state;
    std::map<QString, QByteArray> kept;
    bool killed = false;
    const auto c =
        QObject::connect(m_net->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
            if (percent < 50 || killed) return;
            killed = true;
            auto& store = *netlib::sim::SimControl::network(*m_net).stateStore();
            store.saveIfChanged(m_clock.clock.nowMs());
            store.flush();
            QFile f(statePath);
            if (f.open(QIODevice::ReadOnly)) state = f.readAll();
            for (const QString& name : QDir(keptFolder).entryList(QDir::Files | QDir::Hidden)) {
                QFile k(QDir(keptFolder).filePath(name));
                if (k.open(QIODevice::ReadOnly)) kept[name] = k.readAll();
            }
            sim(1)->setPoweredOff(true); // the write stops where it was
        });
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom"));
    QObject::disconnect(c);
    ASSERT_TRUE(killed);
    endTheProgram();
    ASSERT_FALSE(state.isEmpty());
    EXPECT_EQ(kept.size(), 2u) << "the motor file and its record, whole before the write began";
    {
        QFile f(statePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(state);
    }
    QDir(keptFolder).removeRecursively();
    QDir().mkpath(keptFolder);
    for (const auto& [name, bytes] : kept) {
        QFile k(QDir(keptFolder).filePath(name));
        ASSERT_TRUE(k.open(QIODevice::WriteOnly));
        k.write(bytes);
    }

    // Started again, the main window says what to do, and the menu it names offers it.
    m_dialogs.shown.clear();
    startTheProgram();
    const QString expected =
        QStringLiteral("A motor on this network runs only its boot loader: its firmware update did "
                       "not finish.\r\n\r\nChoose File > Firmware Update... to write its firmware "
                       "again.");
    ASSERT_TRUE(runUntil([&] { return m_win->offlineSubForm()->DisplayMsg() == expected; }, 10000))
        << m_win->offlineSubForm()->DisplayMsg().toStdString();
    QApplication::setActiveWindow(m_win.get());
    settle();
    EXPECT_TRUE(fileMenuEntry(QStringLiteral("Firmware Update..."))->isEnabled()) << "it is greyed out";
    EXPECT_FALSE(fileMenuEntry(QStringLiteral("Save Configuration..."))->isEnabled())
        << "nothing else without a motor";
    EXPECT_FALSE(fileMenuEntry(QStringLiteral("Load Configuration..."))->isEnabled());
    m_win->grab().save(testsupport::screenPath(QStringLiteral("mainwindow_after_a_killed_update")));

    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom"));
    ASSERT_EQ(m_dialogs.shown.size(), 1u);
    EXPECT_TRUE(m_dialogs.shown[0].text.startsWith(QStringLiteral("The firmware update completed.")))
        << m_dialogs.shown[0].text.toStdString();
    ASSERT_TRUE(onNewFirmware());
    EXPECT_EQ(m_win->session().currentNode()->UserID(), QStringLiteral("Spindle"));
    // The configuration is back: every writable value as before the first update, but the
    // motor's own measurement (P103) and what the new firmware reports of itself.
    const std::map<int, QString> after = testsupport::writableParams(*sim(1));
    for (const auto& [n, value] : before) {
        if (n == 103) continue;
        EXPECT_EQ(after.count(n) ? after.at(n) : QStringLiteral("(none)"), value) << "P" << n;
    }
    EXPECT_TRUE(QDir(keptFolder).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "nothing left to bring back";
}

} // namespace
