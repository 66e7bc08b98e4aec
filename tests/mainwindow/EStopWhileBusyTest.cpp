// Esc on the built-in network under the main window while the program is busy with
// something else, as a user does it: homing started from the homing window, a
// firmware update writing, a modal setup dialog open, the tuning setup window just
// opened. Every motor that can take an E-stop gets it within one tick of the library
// (50 ms of motor time) of the key.
//
// The clock is the manual one whose timers, like real ones, never fire inside their
// own callback: work wrongly done inside the library's tick would hold the E-stop.

#include "ScopedEnv.h"
#include "MainWindowFixture.h"
#include "support/NonReentrantClock.h"
#include "support/PanelTestHost.h"
#include "support/TestPaths.h"

#include "common/StringTable.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "halvane/firmware/FirmwareWindows.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "halvane/main/MotorCommands.h"
#include "halvane/main/MsgForm.h"
#include "halvane/setup/HomingWindows.h"
#include "halvane/setup/SetupWindows.h"
#include "halvane/setup/frmHomingAction.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"
#include "platform/gui/QtDialogs.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <qpa/qwindowsysteminterface.h>

#include <cmath>
#include <utility>

namespace {

class EStopWhileBusy : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        m_appData.emplace("HALVANE_APPDATA_DIR", m_dir.path()); // the firmware update's kept configurations
        platform::Clock::setInstance(&m_clock2);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        platform::Clock::setInstance(&m_clock.clock);
        m_appData.reset();
    }
    std::optional<testsupport::ScopedEnv> m_appData;
    /// The main window on the built-in network with the program's own homing, firmware, setup and
    /// tuning setup windows; records when each motor reported its E-stop, in motor time.
    void startOnTheNetwork() {
        ToolWindowRegistry r = recordingRegistry();
        registerHomingWindows(r);
        registerFirmwareWindows(r);
        registerSetupWindows(r);
        r.add(QStringLiteral("frmTuningSetup"), [] { return new frmTuningSetup; });
        start(std::move(r));
        ASSERT_TRUE(runFor([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
        // the node objects as they are now (a firmware update replaces them)
        const netlib::PhysDriveObj* nodes[2] = {node(1), node(2)};
        QObject::connect(m_net->DrvEvents(), &netlib::DrvEvents::DriveStateChange, m_win.get(),
                         [this, nodes](netlib::PhysDriveObj* n) {
                             for (int i = 0; i < 2; ++i)
                                 if (n == nodes[i] && n->NodeState() == 4 && m_eStopAt[i] < 0)
                                     m_eStopAt[i] = m_clock2.nowMs();
                         });
    }
    bool runFor(const std::function<bool()>& cond, double maxMs = 5000) {
        for (double t = 0; t < maxMs; t += 10) {
            if (cond()) return true;
            m_clock2.advanceMs(10);
            QCoreApplication::processEvents();
        }
        return cond();
    }
    double speed(int i) const {
        netlib::ValueObj* v = node(i)->VelocityParam();
        v->Refresh();
        return std::fabs(v->raw());
    }
    /// Enables the motors of which (1, 2) and starts a long move on each.
    void moving(std::initializer_list<int> which) {
        for (int i : which)
            node(i)->setEnableReq(true);
        ASSERT_TRUE(runFor([&] {
            for (int i : which)
                if (node(i)->NodeState() != 3) return false;
            return true;
        }));
        for (int i : which)
            node(i)->Motion()->MovePosn(i == 1 ? 50000000 : -50000000, 0);
        ASSERT_TRUE(runFor([&] {
            for (int i : which)
                if (speed(i) < 1000) return false;
            return true;
        })) << "the motors did not move";
    }
    /// Esc pressed and released where the keyboard is (the focus widget of the active window).
    void pressEsc() {
        m_escAt = m_clock2.nowMs();
        QWidget* target =
            QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    /// A key chord pressed and released where the keyboard is.
    static void pressChord(Qt::Key key, Qt::KeyboardModifiers mods) {
        QWidget* target =
            QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        ASSERT_NE(target, nullptr);
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, mods);
        QApplication::sendEvent(target, &up);
    }
    /// A key chord pressed and released for the main window the way the display server's keys
    /// come: through Qt's window-system queue, to be delivered by the next event loop that runs.
    void queueForTheMainWindow(Qt::Key key, Qt::KeyboardModifiers mods) {
        m_escAt = m_clock2.nowMs();
        QWindow* window = m_win->windowHandle();
        ASSERT_NE(window, nullptr);
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(window, type,
                                                                                                 key, mods);
    }
    /// The event loop runs (nested loops of modal windows too) with the clock following at 5 ms
    /// per pump while user runs (a modal show that returns when the window closes). Two pumps:
    /// work that wrongly runs inside one of them still sees the clock move.
    void withPumps(const std::function<void()>& user, const std::function<void()>& everyStep = {}) {
        QTimer pumps[2];
        for (QTimer& pump : pumps) {
            QObject::connect(&pump, &QTimer::timeout, [&] {
                m_clock2.advanceMs(5);
                if (everyStep) everyStep();
            });
            pump.start(1);
        }
        user();
    }
    /// The event loop runs until cond holds (at most 10 s of real time).
    static void waitUntil(const std::function<bool()>& cond) {
        QElapsedTimer real;
        real.start();
        while (!cond() && real.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    /// The motors of which were E-stopped within one tick of the key.
    void expectEStoppedWithinOneTick(std::initializer_list<int> which) {
        ASSERT_GE(m_escAt, 0) << "Esc was never pressed";
        runFor(
            [&] {
                for (int i : which)
                    if (m_eStopAt[i - 1] < 0) return false;
                return true;
            },
            500);
        for (int i : which) {
            ASSERT_GE(m_eStopAt[i - 1], 0) << "node " << i << " was not E-stopped";
            EXPECT_LE(m_eStopAt[i - 1] - m_escAt, 50.0)
                << "node " << i << ": one tick of the library is 50 ms";
        }
    }
    /// The motors of which come to rest and nothing moves or commands them again; latched: they
    /// still report the E-stop (a network restart brings a node back disabled instead).
    void expectStaysStopped(std::initializer_list<int> which, bool latched = true) {
        runFor(
            [&] {
                for (int i : which)
                    if (speed(i) > 1) return false;
                return true;
            },
            3000);
        for (int i : which)
            sim(i)->clearLog();
        runFor([] { return false; }, 1000);
        for (int i : which) {
            if (latched)
                EXPECT_EQ(node(i)->NodeState(), 4) << "node " << i;
            else
                EXPECT_NE(node(i)->NodeState(), 3) << "node " << i << " is ready to move";
            EXPECT_LE(speed(i), 1) << "node " << i << " moves again";
            for (const auto& e : sim(i)->log())
                EXPECT_NE(e.kind, netlib::sim::SimNode::LogEntry::Motion)
                    << "node " << i << " was commanded after the E-stop: " << e.command.toStdString();
        }
    }

    testsupport::NonReentrantClock m_clock2;
    double m_escAt = -1;
    double m_eStopAt[2] = {-1, -1};
};

TEST_F(EStopWhileBusy, EscWhileHomingStopsBothMotorsAndEndsTheHoming) {
    startOnTheNetwork();
    // Axis A homes towards Input A, which never comes: it seeks until stopped. Axis B moves.
    node(1)->Param(170)->Field(QStringLiteral("Homing Type"))->setFieldVal(0);
    node(1)->Param(400)->Field(QStringLiteral("Input A"))->setFieldVal(1);
    node(1)->Param(246)->Value()->setDblValue(20000);
    moving({2});
    node(1)->setEnableReq(true);
    ASSERT_TRUE(runFor([&] { return node(1)->NodeState() == 3; }));

    click("mnuHomingActions");
    auto* w = dynamic_cast<frmHomingAction*>(m_win->toolWindows().FindForm(QStringLiteral("frmHomingAction")));
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(runFor([&] { return w->CmdStart->isEnabled(); })) << "Start never became available";
    w->CmdStart->click();
    // Esc once homing has run for a few ticks, pressed from the event loop: work of the window
    // held in the library's tick would hold the E-stop with it.
    double homingSeenAt = -1;
    withPumps([&] { waitUntil([&] { return m_eStopAt[0] >= 0 && m_eStopAt[1] >= 0; }); },
              [&] {
                  if (homingSeenAt < 0 && w->homingIndicator->State() && speed(1) > 1000)
                      homingSeenAt = m_clock2.nowMs();
                  if (m_escAt < 0 && homingSeenAt >= 0 && m_clock2.nowMs() - homingSeenAt >= 200) pressEsc();
              });
    ASSERT_GE(m_escAt, 0) << "homing did not start";
    expectEStoppedWithinOneTick({1, 2});
    expectStaysStopped({1, 2});
    EXPECT_FALSE(w->homingIndicator->State()) << "the window still shows Currently Homing";
    EXPECT_FALSE(w->homeCompleteLED->State());
    w->grab().save(testsupport::screenPath(QStringLiteral("frmHomingAction_estop")));
}

TEST_F(EStopWhileBusy, EscWhileFirmwareIsWrittenStopsTheOtherMotorAndTheUpdateEndsCleanly) {
    startOnTheNetwork();
    ASSERT_EQ(m_win->session().currentNode(), node(1));
    const int numberB = node(2)->NodeNumber();
    moving({2});
    // Esc while the image is written into Axis A: its boot loader takes no E-stop, Axis B must.
    const auto c =
        QObject::connect(m_net->Flasher(), &netlib::Flasher::Progress, [&](int percent, const QString&) {
            if (percent >= 30 && m_escAt < 0) pressEsc();
        });
    bool started = false;
    withPumps([&] { click("FWupdateItem"); },
              [&] {
                  auto* update =
                      qobject_cast<frmFlashUpdate*>(m_win->toolWindows().FindForm(QStringLiteral("frmFlashUpdate")));
                  if (!update || !update->isVisible() || started) return;
                  started = true;
                  QApplication::setActiveWindow(update);
                  update->setFirmwareFolder(QStringLiteral(HALVANE_FIRMWARE_DIR "/"));
                  m_dialogs.answerFile(QStringLiteral(HALVANE_FIRMWARE_DIR "/brx-1.7.20.rom"));
                  update->startCmd_Click();
              });
    QObject::disconnect(c);
    ASSERT_TRUE(started);
    expectEStoppedWithinOneTick({2});
    // The write went on to its end: Axis A runs its new firmware; it was not E-stopped while it was
    // written, and the message log tells the user so.
    EXPECT_LT(m_eStopAt[0], 0);
    const QString log = m_win->driverEventFeed().messageLog()->LogText();
    EXPECT_TRUE(log.contains(QStringLiteral("E-Stop All failed on node Axis A: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("E-Stop All failed on node Axis B"))) << log.toStdString();
    // The question that names the enabled motor the update disables (Axis B), then the end note.
    for (const auto& shown : m_dialogs.shown)
        if (!shown.text.startsWith(QStringLiteral("The firmware update completed.")) &&
            !shown.text.startsWith(QStringLiteral("Motor(s) Enabled.\r\n\r\nThe update restarts the networks, "
                                                  "which disables: Node %1 (Axis B).")
                                       .arg(numberB)))
            ADD_FAILURE() << "message: " << shown.text.toStdString();
    ASSERT_TRUE(runFor(
        [&] {
            netlib::PhysDriveObj* n = m_win->session().currentNode();
            return n && n->IsOnline() && n->FirmwareRevision() == QStringLiteral("1.7.20");
        },
        10000));
    EXPECT_EQ(m_win->session().currentNode()->UserID(), QStringLiteral("Axis A"));
    // The stop it could not take while it was written reaches it as soon as it is back.
    EXPECT_EQ(m_win->session().currentNode()->NodeState(), 4);
    EXPECT_EQ(m_win->toolWindows().FindForm(QStringLiteral("frmFlashUpdate")), nullptr);
    // the network restarted after the update: Axis B came back disabled, and nothing moves it
    expectStaysStopped({2}, false);
}

TEST_F(EStopWhileBusy, EscInAModalSetupDialogClosesItWithoutWritingAndStopsBothMotors) {
    startOnTheNetwork();
    moving({1, 2});
    const double before = node(1)->Param(31)->Value()->DblValue();
    bool typed = false;
    withPumps([&] { click("mnuSetupMvDnItem"); },
              [&] {
                  QWidget* d = m_win->toolWindows().FindForm(QStringLiteral("frmMoveDoneSetup"));
                  if (!d || !d->isVisible() || typed) return;
                  typed = true;
                  QApplication::setActiveWindow(d);
                  controls::ParamEditor* e = nullptr;
                  for (auto* p : d->findChildren<controls::ParamEditor*>())
                      if (p->Parameter() == 31) e = p;
                  ASSERT_NE(e, nullptr);
                  // Typed and confirmed by leaving the field (Enter would press the dialog's OK).
                  testsupport::PanelTestHost::typeAndPress(e->editor(), QStringLiteral("25"), Qt::Key_Tab);
                  e->editor()->setFocus();
                  sim(1)->clearLog();
                  pressEsc();
              });
    ASSERT_TRUE(typed);
    EXPECT_EQ(m_win->toolWindows().FindForm(QStringLiteral("frmMoveDoneSetup")), nullptr) << "Esc closes the dialog";
    for (const auto& e : sim(1)->log())
        EXPECT_NE(e.kind, netlib::sim::SimNode::LogEntry::Write) << "written: " << e.number;
    expectEStoppedWithinOneTick({1, 2});
    expectStaysStopped({1, 2});
    node(1)->Param(31)->Refresh();
    EXPECT_EQ(node(1)->Param(31)->Value()->DblValue(), before);
}

TEST_F(EStopWhileBusy, EscAsTheTuningSetupWindowOpensStopsBothMotors) {
    startOnTheNetwork();
    moving({1, 2});
    click("mnuTuneSel");
    auto* w = dynamic_cast<frmTuningSetup*>(m_win->toolWindows().FindForm(QStringLiteral("frmTuningSetup")));
    ASSERT_NE(w, nullptr);
    w->show();
    QApplication::setActiveWindow(w);
    pressEsc(); // before any tick: the window is still setting itself up
    expectEStoppedWithinOneTick({1, 2});
    expectStaysStopped({1, 2});
    w->grab().save(testsupport::screenPath(QStringLiteral("frmTuningSetup_estop")));
}

TEST_F(EStopWhileBusy, AStopKeyForTheMainWindowAsAModalWindowOpensOverItStopsBothMotors) {
    // A modal window blocks the main window the moment it opens, while the display server still
    // sends the keyboard to the main window (the second key of a burst whose first opened a dialog,
    // a key pressed as the program opens a message box): Qt drops such a key before any event
    // filter. Each stop key, queued for the main window as the modal window opens and processed
    // inside its exec(), E-stops both moving motors at the first tick.
    startOnTheNetwork();
    platform::QtDialogs programDialogs; // the program's own message boxes, not the test's scripted ones
    netlib::FieldObj* opMode = m_win->session().bindings().opMode;
    ASSERT_NE(opMode, nullptr);
    const Qt::KeyboardModifiers none = Qt::NoModifier, shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier,
                                alt = Qt::AltModifier;
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{"Esc", Qt::Key_Escape, none},      {"Shift+Esc", Qt::Key_Escape, shift},
                {"Ctrl+Esc", Qt::Key_Escape, ctrl}, {"Alt+Esc", Qt::Key_Escape, alt},
                {"F12", Qt::Key_F12, none},         {"Ctrl+F12", Qt::Key_F12, ctrl},
                {"Alt+F12", Qt::Key_F12, alt}};
    const struct {
        const char* what;
        std::function<void()> open; ///< opens the modal window; returns when it has closed
    } modals[] = {
        {"a dialog over the main window",
         [&] {
             QDialog d(m_win.get());
             d.exec();
         }},
        {"the Move Done setup dialog from its menu", [&] { click("mnuSetupMvDnItem"); }},
        {"the program's box refusing a mode change",
         [&] {
             platform::Dialogs::setInstance(&programDialogs);
             emit opMode->UpdateError(0x80040001, QStringLiteral("refused"));
             platform::Dialogs::setInstance(&m_dialogs);
         }},
    };
    for (const auto& modal : modals) {
        for (const auto& key : keys) {
            SCOPED_TRACE(std::string(key.what) + " as " + modal.what + " opens");
            for (int i = 1; i <= 2; ++i)
                node(i)->Motion()->NodeStop(MotorCommands::kStopCodeClear);
            moving({1, 2});
            m_eStopAt[0] = m_eStopAt[1] = -1;
            bool opened = false;
            // The event loop of the modal window runs with the clock following at 5 ms a step; the
            // keys queued are handed over before the clock moves on, as the display server's keys
            // are as they come. The window closes once a few ticks have passed (the key never
            // reaches it).
            QTimer pump;
            QObject::connect(&pump, &QTimer::timeout, [&] {
                QWindowSystemInterface::flushWindowSystemEvents();
                m_clock2.advanceMs(5);
                QWidget* m = QApplication::activeModalWidget();
                if (!m) return;
                opened = true;
                if (m_clock2.nowMs() - m_escAt > 200) m->close();
            });
            pump.start(1);
            queueForTheMainWindow(key.key, key.mods);
            modal.open();
            pump.stop();
            EXPECT_TRUE(opened) << "no modal window opened";
            EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
            expectEStoppedWithinOneTick({1, 2});
        }
    }
    expectStaysStopped({1, 2});
}

TEST_F(EStopWhileBusy, EscWhileAHotKeysQuestionIsOpenStopsTheMovingMotor) {
    // The keys' questions are asked after the tick that fired the key has returned, so the
    // ticks (and Esc) go on while one is open; the report of Ctrl+G is built after it too.
    startOnTheNetwork();
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QString asked; ///< the first question's text; empty: none
    } cases[] = {
        {"Ctrl+Shift+P: the damage warning", Qt::Key_P, ctrl | shift, common::LoadResString(4041)},
        // Tuning support is on now: the access key is asked for (nothing typed: "Invalid Key").
        {"Shift+Alt+Pause: the access key", Qt::Key_Pause, shift | alt,
         QStringLiteral("You Really Don't Belong Here. Your warranty is void.\r\n\r\nHit Cancel Now!\r\n\r\n"
                        "Dalvor Users: Enter access key")},
        {"Ctrl+G: the configuration report", Qt::Key_G, ctrl, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The next chord is the user's next act, not one pressed with the last stop (a key that
        // comes within one tick of a stop is dropped).
        m_clock2.advanceMs(50);
        node(2)->Motion()->NodeStop(MotorCommands::kStopCodeClear);
        moving({2});
        m_escAt = m_eStopAt[1] = -1;
        m_dialogs.shown.clear();
        m_dialogs.prompts.clear();
        bool asked = false;
        m_dialogs.whileShown = [&] {
            if (std::exchange(asked, true)) return;
            pressEsc();
            expectEStoppedWithinOneTick({2});
        };
        QApplication::setActiveWindow(m_win.get()); // Ctrl+Shift+P opened the tuning setup window
        pressChord(c.key, c.mods);
        if (c.asked.isEmpty()) {
            ASSERT_TRUE(runFor([&] { return m_win->configReport()->reportWindow() != nullptr; }));
            EXPECT_FALSE(asked);
            continue;
        }
        ASSERT_TRUE(runFor([&] { return asked; })) << "the question was never asked";
        const QString first = m_dialogs.prompts.isEmpty() ? m_dialogs.shown.at(0).text : m_dialogs.prompts.at(0);
        EXPECT_EQ(first, c.asked);
        EXPECT_GE(m_eStopAt[1], 0) << "the E-stop came while the question was open";
    }
    m_dialogs.whileShown = {};
}

} // namespace
