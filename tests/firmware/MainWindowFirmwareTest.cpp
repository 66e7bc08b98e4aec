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
#include "halvane/main/MotorCommands.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimStateStore.h"
#include "panels/template/DalOwzTemplateCtl.h"

#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "FaultyFileCalls.h"
#include "FolderFiles.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtTest/QTest>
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
        m_fresh.reset();
        m_appData.reset();
    }
    std::optional<testsupport::ScopedEnv> m_appData;
    std::optional<testsupport::ScopedEnv> m_fresh; ///< HALVANE_SIM_FRESH as the test's program starts see it
    void startWithFirmwareWindow() {
        ToolWindowRegistry registry = recordingRegistry();
        registerFirmwareWindows(registry);
        startOnline(std::move(registry));
    }
    /// Clicks File > Firmware Update... and, once the window is up, picks file and starts; returns
    /// whether the window came up. seen runs in the window's modal show before Start.
    bool updateFromTheFileMenu(const char* file, const std::function<void(frmFlashUpdate*)>& seen = {}) {
        return inTheFirmwareWindow([&](frmFlashUpdate* panel) {
            if (seen) seen(panel);
            panel->setFirmwareFolder(QStringLiteral(HALVANE_FIRMWARE_DIR "/"));
            m_dialogs.answerFile(QStringLiteral(HALVANE_FIRMWARE_DIR "/") + QString::fromLatin1(file));
            panel->startCmd_Click();
        });
    }
    /// Clicks File > Firmware Update... and, once the window is up, runs user in it (the window as
    /// the user has it); returns whether the window came up.
    bool inTheFirmwareWindow(const std::function<void(frmFlashUpdate*)>& user) {
        bool started = false;
        QTimer timer;
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* panel = qobject_cast<frmFlashUpdate*>(m_win->toolWindows().FindForm(QStringLiteral("frmFlashUpdate")));
            if (!panel || !panel->isVisible() || started) return;
            timer.stop();
            started = true;
            panel->setFirmwareFolder(QStringLiteral(HALVANE_FIRMWARE_DIR "/"));
            user(panel);
        });
        // The user comes back to the main window (after a modal window it is active again) and opens
        // the File menu once the window has settled (it follows the motor on its ticks).
        QApplication::setActiveWindow(m_win.get());
        settle();
        QAction* entry = fileMenuEntry(QStringLiteral("Firmware Update..."));
        EXPECT_TRUE(entry && entry->isEnabled()) << "File > Firmware Update... can be chosen";
        timer.start();
        if (entry) entry->trigger(); // as a click on it or its keys do: nothing when it is disabled
        timer.stop();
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
    /// What a program leaves on the disk for the next one: the simulated motors' kept values and what
    /// the firmware update keeps.
    struct LeftOnDisk {
        QByteArray state;
        std::map<QString, QByteArray> kept;
    };
    static QString statePath() { return netlib::sim::SimStateStore::pathFor(QStringLiteral("default")); }
    QString keptFolder() const { return m_dir.path() + QStringLiteral("/Dalvor/Halvane/firmware-backups"); }
    /// The files as they are now.
    LeftOnDisk onDisk() const {
        LeftOnDisk d{testsupport::bytesOf(statePath()), {}};
        for (const QString& name : QDir(keptFolder()).entryList(QDir::Files | QDir::Hidden))
            d.kept[name] = testsupport::bytesOf(QDir(keptFolder()).filePath(name));
        return d;
    }
    /// The files as a killed program left them (once what the ended run handed over is done).
    void putBack(const LeftOnDisk& d) {
        platform::FileWorker::shared().flush();
        QFile f(statePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(d.state);
        f.close();
        QDir(keptFolder()).removeRecursively();
        QDir().mkpath(keptFolder());
        for (const auto& [name, bytes] : d.kept) {
            QFile k(QDir(keptFolder()).filePath(name));
            ASSERT_TRUE(k.open(QIODevice::WriteOnly));
            k.write(bytes);
        }
    }
    /// A first start of the program (nothing kept: the scenario's motors) whose user renames Axis A
    /// "Spindle" and changes one of its settings; from then on the motors start as they were left.
    /// Returns every writable value of Axis A then.
    std::map<int, QString> firstStartWithSpindle() {
        m_dialogs.shown.clear();
        platform::FileWorker::shared().flush();
        QFile::remove(statePath());
        QDir(keptFolder()).removeRecursively();
        m_fresh.emplace("HALVANE_SIM_FRESH", "1");
        startTheProgram();
        EXPECT_TRUE(runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
        m_fresh.emplace("HALVANE_SIM_FRESH", ""); // from now on the motors start as they were left
        netlib::PhysDriveObj* axis = m_win->session().currentNode();
        if (!axis) return {};
        axis->Param(7)->Value()->setDblValue(1400);
        axis->setUserID(QStringLiteral("Spindle"));
        m_clock.clock.advanceMs(200);
        return testsupport::writableParams(*sim(1));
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
    LeftOnDisk left;
    bool killed = false;
    const auto c =
        QObject::connect(m_net->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
            if (percent < 50 || killed) return;
            killed = true;
            auto& store = *netlib::sim::SimControl::network(*m_net).stateStore();
            store.saveIfChanged(m_clock.clock.nowMs());
            store.flush();
            left = onDisk();
            sim(1)->setPoweredOff(true); // the write stops where it was
        });
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom"));
    QObject::disconnect(c);
    ASSERT_TRUE(killed);
    endTheProgram();
    ASSERT_FALSE(left.state.isEmpty());
    EXPECT_EQ(left.kept.size(), 2u) << "the motor file and its record, whole before the write began";
    ASSERT_NO_FATAL_FAILURE(putBack(left));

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
    platform::FileWorker::shared().flush(); // the removals handed to the file worker
    EXPECT_TRUE(QDir(keptFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << "nothing left to bring back";
}


// The update drops what it kept of a motor only once the motor says that it keeps its configuration
// over a power cycle. A motor whose memory cannot take it at the restore (its file's rename refused,
// its sync failing) ends the update with the record kept and named. The next start, the memory whole
// again, finds the motor with its configuration (the program ended as usual and its memory was
// written then, or the file was written but not synced) or without it (killed before its memory took
// it: the offer puts it back), and either way the configuration and the name are there and nothing
// is kept after.
TEST_F(MainWindowFirmwareTest, AnUpdateKeepsItsRecordUntilTheMotorSaysItKeepsItsConfiguration) {
    using Call = testsupport::FaultyFileCalls::Call;
    const struct {
        const char* what;
        testsupport::FaultyFileCalls::Fault fault;
        int error;
    } memories[] = {{"its file's rename refused", {Call::Rename, EROFS, 0, QStringLiteral("sim-state")}, EROFS},
                    {"its sync failing", {Call::Sync, EIO, 0, QStringLiteral("sim-state")}, EIO}};
    const struct {
        const char* what;
        bool killed;
    } ends[] = {{"the program ended as usual", false}, {"the program killed", true}};
    for (const auto& memory : memories) {
        for (const auto& end : ends) {
            SCOPED_TRACE(std::string(memory.what) + ", " + end.what);
            const std::map<int, QString> before = firstStartWithSpindle();
            ASSERT_GT(before.size(), 80u);
            const int number = node(1)->NodeNumber();
            const int serial = sim(1)->setup().serial;

            std::optional<testsupport::FaultyFileCalls> faults;
            ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom", [&](frmFlashUpdate* panel) {
                QObject::connect(panel, &frmFlashUpdate::statusShown, panel, [&](int, const QString& shown) {
                    if (shown == QStringLiteral("Flash Status: Restoring Original Config"))
                        faults.emplace().add(memory.fault);
                });
            }));
            ASSERT_TRUE(faults.has_value());
            ASSERT_FALSE(m_dialogs.shown.empty());
            const QString told = m_dialogs.shown.back().text;
            EXPECT_TRUE(told.startsWith(QStringLiteral("The firmware update completed."))) << told.toStdString();
            EXPECT_TRUE(told.contains(
                QStringLiteral("Node %1: the configuration was put back, but the motor did not say that it keeps it "
                               "(its memory could not be written (%2)). It is kept in %3; the program asks the motor "
                               "again when it next finds it, and offers to put it back, with the motor's name, if "
                               "the motor has lost it.")
                    .arg(number)
                    .arg(platform::errorText(memory.error),
                         QDir::toNativeSeparators(QDir(keptFolder()).filePath(
                             QStringLiteral("node-%1.mtr").arg(serial))))))
                << told.toStdString();
            ASSERT_TRUE(onNewFirmware());
            settle(); // the attach's look at the motors asks it again: its memory still fails
            platform::FileWorker::shared().flush();
            EXPECT_EQ(QDir(keptFolder()).entryList(QDir::Files).size(), 2) << "the motor file and its record kept";

            // What is on the disk when the program goes: as it is (killed), or as its end writes it.
            const LeftOnDisk left = onDisk();
            if (!end.killed) faults.reset();
            endTheProgram();
            faults.reset();
            platform::FileWorker::shared().flush();
            if (end.killed) ASSERT_NO_FATAL_FAILURE(putBack(left));

            m_dialogs.shown.clear();
            startTheProgram();
            ASSERT_TRUE(onNewFirmware());
            settle();
            EXPECT_EQ(node(1)->UserID(), QStringLiteral("Spindle"));
            const std::map<int, QString> after = testsupport::writableParams(*sim(1));
            for (const auto& [n, value] : before) {
                if (n == 103) continue;
                EXPECT_EQ(after.count(n) ? after.at(n) : QStringLiteral("(none)"), value) << "P" << n;
            }
            for (const auto& shown : m_dialogs.shown)
                EXPECT_TRUE(shown.text.contains(QStringLiteral("stopped before its configuration was put back")) ||
                            shown.text.contains(QStringLiteral("are back.")))
                    << shown.text.toStdString();
            platform::FileWorker::shared().flush();
            EXPECT_TRUE(QDir(keptFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "nothing left to bring back";
            endTheProgram();
        }
    }
}

TEST_F(MainWindowFirmwareTest, AnUpdateKilledAtAnyStatusIsFinishedAsACleanUpdateLeavesTheMotor) {
    // Every status the window shows in an update of one motor; the program is killed as it shows it.
    const QStringList statuses = {
        QStringLiteral("Saving Configuration"), QStringLiteral("Erasing"),
        QStringLiteral("Programming"),          QStringLiteral("Verifying"),
        QStringLiteral("Verified"),             QStringLiteral("Resetting Config"),
        QStringLiteral("Restoring Original Config"), QStringLiteral("Completed 1 of 1"),
        QStringLiteral("Finalizing Reset")};
    QStringList seenInACleanUpdate;
    for (const QString& status : statuses) {
        SCOPED_TRACE(status.toStdString());
        const std::map<int, QString> before = firstStartWithSpindle();
        ASSERT_GT(before.size(), 80u);

        // Killed as the window shows the status: what is on the disk then is all that is left.
        LeftOnDisk left;
        bool killed = false;
        ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom", [&](frmFlashUpdate* panel) {
            QObject::connect(panel, &frmFlashUpdate::statusShown, panel, [&](int, const QString& shown) {
                if (status == statuses.first()) seenInACleanUpdate << shown;
                if (killed || shown != QStringLiteral("Flash Status: ") + status) return;
                killed = true;
                auto& store = *netlib::sim::SimControl::network(*m_net).stateStore();
                store.saveIfChanged(m_clock.clock.nowMs());
                store.flush();
                left = onDisk();
            });
        }));
        ASSERT_TRUE(killed);
        endTheProgram();
        ASSERT_FALSE(left.state.isEmpty());
        ASSERT_NO_FATAL_FAILURE(putBack(left));

        // Started again: the program says what is left and finishes it (its offer taken, or the update
        // run again from the File menu).
        m_dialogs.shown.clear();
        startTheProgram();
        ASSERT_TRUE(runUntil([&] {
            netlib::PhysDriveObj* n = m_win->session().currentNode();
            return (n && !m_win->nodeAttach().onConnectArmed()) || m_win->session().bootLoaderNode();
        }, 10000));
        m_clock.clock.advanceMs(200);
        const bool offered = !m_dialogs.shown.empty() &&
                             m_dialogs.shown[0].text.contains(QStringLiteral("stopped before its configuration was put back"));
        if (offered) {
            ASSERT_EQ(m_dialogs.shown.size(), 2u);
            EXPECT_EQ(m_dialogs.shown[1].text,
                      QStringLiteral("The configuration and name of Node %1 (Spindle) are back.").arg(node(1)->NodeNumber()));
        } else if (node(1)->FirmwareRevision() != QStringLiteral("1.7.20")) {
            EXPECT_TRUE(m_dialogs.shown.empty()) << m_dialogs.shown[0].text.toStdString();
            m_dialogs.shown.clear();
            ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom"));
            ASSERT_FALSE(m_dialogs.shown.empty());
            EXPECT_TRUE(m_dialogs.shown.back().text.startsWith(QStringLiteral("The firmware update completed.")))
                << m_dialogs.shown.back().text.toStdString();
        }
        QString said;
        for (const auto& shown : m_dialogs.shown)
            said += shown.text + QStringLiteral(" | ");
        ASSERT_TRUE(onNewFirmware()) << said.toStdString();
        EXPECT_EQ(node(1)->UserID(), QStringLiteral("Spindle"));
        // Every writable value as before the update, but the motor's own measurement (P103).
        const std::map<int, QString> after = testsupport::writableParams(*sim(1));
        for (const auto& [n, value] : before) {
            if (n == 103) continue;
            EXPECT_EQ(after.count(n) ? after.at(n) : QStringLiteral("(none)"), value) << "P" << n;
        }
        platform::FileWorker::shared().flush(); // the removals handed to the file worker
        const QStringList leftOver = QDir(keptFolder()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(leftOver.isEmpty()) << "nothing left to bring back: " << leftOver.join(u' ').toStdString();
        endTheProgram();
    }
    // The table holds every status a clean update shows.
    for (const QString& shown : seenInACleanUpdate)
        EXPECT_TRUE(statuses.contains(shown.mid(QStringLiteral("Flash Status: ").size()))) << shown.toStdString();
}

TEST_F(MainWindowFirmwareTest, EachWayOutOfTheWindowChangesOnlyTheMotorsTheUserAgreedTo) {
    enum class Way { WindowCancel, Esc, ChooserCancelled, Refused, CancelToTheQuestion, Updated };
    const struct {
        const char* what;
        Way way;
    } ways[] = {{"the window's Cancel", Way::WindowCancel},
                {"Esc in the window", Way::Esc},
                {"the file chooser cancelled", Way::ChooserCancelled},
                {"a file refused", Way::Refused},
                {"Cancel to the disable question", Way::CancelToTheQuestion},
                {"an update of Axis A with OK", Way::Updated}};
    const struct {
        const char* what;
        bool a, b;
    } enables[] = {{"none enabled", false, false}, {"A enabled", true, false}, {"B enabled", false, true},
                   {"both enabled", true, true}};
    for (const auto& w : ways) {
        for (const auto& e : enables) {
            SCOPED_TRACE(std::string(w.what) + ", " + e.what);
            m_dialogs.shown.clear();
            endTheProgram();
            startWithFirmwareWindow();
            node(1)->setEnableReq(e.a);
            node(2)->setEnableReq(e.b);
            ASSERT_TRUE(runUntil([&] {
                return node(1)->NodeState() == (e.a ? 3 : 1) && node(2)->NodeState() == (e.b ? 3 : 1);
            }));
            netlib::PhysDriveObj* const a = node(1);
            netlib::PhysDriveObj* const b = node(2);
            const std::map<int, QString> valuesA = testsupport::writableParams(*sim(1));
            const std::map<int, QString> valuesB = testsupport::writableParams(*sim(2));
            const QString labelA = QStringLiteral("Node %1 (Axis A)").arg(a->NodeNumber());
            const QString labelB = QStringLiteral("Node %1 (Axis B)").arg(b->NodeNumber());
            const auto start = [&](frmFlashUpdate* panel, const char* file) {
                m_dialogs.answerFile(QStringLiteral(HALVANE_FIRMWARE_DIR "/") + QString::fromLatin1(file));
                panel->startCmd_Click();
            };
            ASSERT_TRUE(inTheFirmwareWindow([&](frmFlashUpdate* panel) {
                switch (w.way) {
                case Way::WindowCancel:
                    panel->CancelCmd_Click();
                    break;
                case Way::Esc:
                    QApplication::setActiveWindow(panel);
                    QTest::keyClick(panel, Qt::Key_Escape);
                    break;
                case Way::ChooserCancelled:
                    m_dialogs.answerFile(std::nullopt);
                    panel->startCmd_Click();
                    break;
                case Way::Refused:
                    start(panel, "fyk50-1.7.5.rom");
                    break;
                case Way::CancelToTheQuestion:
                    m_dialogs.answer(platform::Msg::Cancel);
                    start(panel, "brx-1.7.20.rom");
                    break;
                case Way::Updated:
                    m_dialogs.answer(platform::Msg::OK);
                    start(panel, "brx-1.7.20.rom");
                    break;
                }
            }));
            settle();
            QStringList enabled;
            if (e.a) enabled << labelA;
            if (e.b) enabled << labelB;
            // Without an enabled motor there is no question: Cancel has nothing to answer, the update runs.
            const bool updated = w.way == Way::Updated || (w.way == Way::CancelToTheQuestion && enabled.isEmpty());
            if (!updated) {
                EXPECT_EQ(node(1), a) << "the networks were not restarted";
                EXPECT_EQ(node(2), b);
                EXPECT_EQ(a->EnableReq(), e.a);
                EXPECT_EQ(b->EnableReq(), e.b);
                // Every writable value of both motors as it was (the motor's own measurement, P103, aside).
                std::map<int, QString> nowA = testsupport::writableParams(*sim(1));
                std::map<int, QString> nowB = testsupport::writableParams(*sim(2));
                std::map<int, QString> wasA = valuesA, wasB = valuesB;
                for (auto* m : {&nowA, &nowB, &wasA, &wasB})
                    m->erase(103);
                EXPECT_TRUE(nowA == wasA);
                EXPECT_TRUE(nowB == wasB);
                for (const auto& shown : m_dialogs.shown)
                    EXPECT_FALSE(shown.text.contains(QStringLiteral("Disabled for the update"))) << shown.text.toStdString();
                continue;
            }
            ASSERT_TRUE(onNewFirmware());
            EXPECT_FALSE(node(1)->EnableReq());
            EXPECT_FALSE(node(2)->EnableReq());
            ASSERT_FALSE(m_dialogs.shown.empty());
            const QString end = m_dialogs.shown.back().text;
            EXPECT_TRUE(end.startsWith(QStringLiteral("The firmware update completed."))) << end.toStdString();
            if (enabled.isEmpty()) {
                EXPECT_EQ(m_dialogs.shown.size(), 1u) << "no question";
                EXPECT_FALSE(end.contains(QStringLiteral("Disabled for the update")));
            } else {
                ASSERT_EQ(m_dialogs.shown.size(), 2u);
                EXPECT_TRUE(m_dialogs.shown[0].text.contains(
                    QStringLiteral("The update restarts the networks, which disables: %1.").arg(enabled.join(QStringLiteral(", ")))))
                    << m_dialogs.shown[0].text.toStdString();
                EXPECT_TRUE(end.contains(QStringLiteral("Disabled for the update: %1.").arg(enabled.join(QStringLiteral(", ")))))
                    << end.toStdString();
            }
        }
    }
}

TEST_F(MainWindowFirmwareTest, EscInTheWindowStopsEveryMotorAndTheStopOutlastsTheNetworksRestart) {
    startWithFirmwareWindow();
    const auto moving = [&] {
        for (int i = 1; i <= 2; ++i) {
            node(i)->Motion()->NodeStop(MotorCommands::kStopCodeClear);
            node(i)->setEnableReq(true);
        }
        ASSERT_TRUE(runUntil([&] { return node(1)->NodeState() == 3 && node(2)->NodeState() == 3; }));
        for (int i = 1; i <= 2; ++i)
            node(i)->Motion()->MoveVelocity(100000);
        m_clock.clock.advanceMs(100);
    };
    const auto stopped = [&] { return node(1)->NodeState() == 4 && node(2)->NodeState() == 4; };

    // Esc in the open window: the window closes and both motors are E-stopped at the next tick.
    ASSERT_NO_FATAL_FAILURE(moving());
    ASSERT_TRUE(inTheFirmwareWindow([&](frmFlashUpdate* panel) {
        QApplication::setActiveWindow(panel);
        QTest::keyClick(panel, Qt::Key_Escape);
    }));
    EXPECT_EQ(m_win->toolWindows().FindForm(QStringLiteral("frmFlashUpdate")), nullptr);
    m_clock.clock.advanceMs(50);
    EXPECT_TRUE(stopped()) << node(1)->NodeState() << " " << node(2)->NodeState();
    click("mnuEnableAll"); // Ctrl+E
    m_clock.clock.advanceMs(200);
    EXPECT_TRUE(stopped()) << "enabling does not clear the stop";

    // F12 in the open window stops at the next tick with the window still open; its Cancel then
    // restarts nothing, and nothing is left owed: every motor has its stop.
    click("mnuClrEStopItem");
    ASSERT_NO_FATAL_FAILURE(moving());
    ASSERT_TRUE(inTheFirmwareWindow([&](frmFlashUpdate* panel) {
        QApplication::setActiveWindow(panel);
        QTest::keyClick(panel, Qt::Key_F12);
        m_clock.clock.advanceMs(50);
        EXPECT_TRUE(stopped()) << "stopped with the window open";
        panel->CancelCmd_Click();
    }));
    EXPECT_TRUE(stopped());
    EXPECT_TRUE(m_win->motorCommands().stopOwed().isEmpty());
    EXPECT_TRUE(node(1)->EnableReq() && node(2)->EnableReq()) << "nothing disabled them";

    // Esc as the window closes after an update, while the networks restart: no motor answers then.
    ASSERT_NO_FATAL_FAILURE(moving());
    m_dialogs.answer(platform::Msg::OK);
    ASSERT_TRUE(updateFromTheFileMenu("brx-1.7.20.rom"));
    EXPECT_EQ(m_net->Nodes().Count(), 0) << "the networks restart";
    QApplication::setActiveWindow(m_win.get());
    QTest::keyClick(m_win.get(), Qt::Key_Escape);
    m_clock.clock.advanceMs(50);
    EXPECT_EQ(m_win->motorCommands().stopOwed().size(), 1);
    click("mnuEnableAll"); // Ctrl+E before the motors are back: refused
    ASSERT_TRUE(runUntil([&] { return m_net->Nodes().Count() == 2 && node(1)->IsOnline() && node(2)->IsOnline(); }, 10000));
    EXPECT_TRUE(stopped()) << "E-stopped as soon as they are back: " << node(1)->NodeState() << " "
                           << node(2)->NodeState();
    ASSERT_TRUE(onNewFirmware());
    click("mnuEnableAll");
    m_clock.clock.advanceMs(200);
    EXPECT_TRUE(stopped()) << "enabling does not clear the stop";
    EXPECT_TRUE(m_win->motorCommands().stopOwed().isEmpty());

    // Clear E-Stop ends it; then the motors enable.
    click("mnuClrEStopItem");
    click("mnuEnableAll");
    EXPECT_TRUE(runUntil([&] { return node(1)->NodeState() == 3 && node(2)->NodeState() == 3; }));
}

} // namespace
