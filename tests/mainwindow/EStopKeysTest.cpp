// The stop keys from everywhere: Esc and F12, with and without a modifier held, pressed wherever
// the keyboard is (the main window, a tool window, a modal dialog, a message box, an open menu,
// the Messages window, the main window while Tuning Setup is open, the tuning wizard's push page
// with its dead-man key held) E-stop every motor of both networks at the main window's next tick.
// The keys go the way the platform sends them: the shortcut override first (where a menu
// shortcut would take them), then the press to the focus widget.

#include "MainWindowFixture.h"

#include "halvane/phases/TuningPhases.h"
#include "halvane/setup/HomingWindows.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/wizard/WizardSteps.h"
#include "halvane/tuning/wizard/frmAutotuneWizard.h"
#include "halvane/tuning/windows/frmTuningSetup.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/sim/SimNode.h"
#include "netlib/sim/motor/SimMotor.h"

#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtTest/QTest>

#include <functional>
#include <optional>

namespace {

// Two networks (COM3 and COM5) of two motors each.
const char* const kTwoNetworks = R"({
  "format": "halvane-scenario", "version": 1, "name": "two-networks",
  "hubs": [
    { "port": 3, "nodes": [ { "class": "nodeZORBMotor", "userId": "Axis A", "serial": 1700201 },
                            { "class": "nodeZORBMotor", "userId": "Axis B", "serial": 1700202 } ] },
    { "port": 5, "nodes": [ { "class": "nodeZORBMotor", "userId": "Axis C", "serial": 1700203 },
                            { "class": "nodeZORBMotor", "userId": "Axis D", "serial": 1700204 } ] }
  ]
})";

constexpr int kNodes = 4;

class EStopKeys : public MainWindowFixture {
protected:
    void startOnBothNetworks() {
        ToolWindowRegistry r = recordingRegistry();
        registerHomingWindows(r);
        r.add(QStringLiteral("frmTuningSetup"), [] { return new frmTuningSetup; });
        r.add(QStringLiteral("frmAutotuneWizard"), [] { return new frmAutotuneWizard; });
        r.setTuner([](QObject* parent, MotorJournals& journals) -> AutoTuner* {
            return new toolAutoTune(tuningPhases(), journals, parent);
        });
        r.setModalHandler([this](uitools::ToolWindow& w) {
            if (m_realModal) m_realModal(w);
        });
        start(std::move(r), netlib::sim::Scenario::fromJson(kTwoNetworks, "two-networks"), QStringLiteral("3;5"));
        ASSERT_TRUE(runUntil([&] {
            return m_net->Nodes().Count() == kNodes && m_win->session().currentNode() &&
                   !m_win->nodeAttach().onConnectArmed();
        }));
        QApplication::setActiveWindow(m_win.get());
    }
    /// Every motor enabled and out of any E-stop.
    void allReady() {
        for (int i = 1; i <= kNodes; ++i) {
            node(i)->Motion()->NodeStop(MotorCommands::kStopCodeClear);
            node(i)->setEnableReq(true);
        }
        ASSERT_TRUE(runUntil([&] {
            for (int i = 1; i <= kNodes; ++i)
                if (node(i)->NodeState() != 3) return false;
            return true;
        })) << "the motors were not ready";
    }
    /// Presses and releases key with mods where the keyboard is, as the platform does (with
    /// deadman: Ctrl pressed alone first and released last), then lets one tick of the library
    /// (50 ms) pass; the motors not E-stopped then.
    QStringList pressAndTick(Qt::Key key, Qt::KeyboardModifiers mods, bool deadman) {
        // Esc closes the dialog or menu it is pressed in: the keys that follow go to the main window.
        const auto target = [this]() -> QWidget* {
            if (QWidget* popup = QApplication::activePopupWidget())
                return popup->focusWidget() ? popup->focusWidget() : popup;
            if (QWidget* focus = QApplication::focusWidget()) return focus;
            if (QWidget* modal = QApplication::activeModalWidget()) return modal;
            return QApplication::activeWindow() ? QApplication::activeWindow() : m_win.get();
        };
        if (deadman) {
            QTest::keyPress(target(), Qt::Key_Control, Qt::ControlModifier);
            m_clock.clock.advanceMs(50); // the dead-man key's own tick
            mods |= Qt::ControlModifier;
        }
        for (int i = 1; i <= kNodes; ++i)
            m_wasStopped[i - 1] = node(i)->NodeState() == 4;
        QTest::keyPress(target(), key, mods);
        QTest::keyRelease(target(), key, mods);
        m_clock.clock.advanceMs(50);
        QStringList notStopped;
        for (int i = 1; i <= kNodes; ++i)
            if (node(i)->NodeState() != 4) notStopped << node(i)->UserID();
        if (deadman) QTest::keyRelease(target(), Qt::Key_Control, Qt::NoModifier);
        return notStopped;
    }

    /// Opens the tuning wizard (Setup > Auto-tune...), takes it to "Set Auto-Tune Area Under Power"
    /// and runs there with it as the active window; then closes it. False when the page was not
    /// reached.
    bool onThePushPage(const std::function<void(frmAutotuneWizard&)>& there) {
        bool reached = false;
        m_realModal = [&](uitools::ToolWindow& w) {
            auto* wizard = dynamic_cast<frmAutotuneWizard*>(&w);
            if (!wizard) return;
            wizard->show();
            QApplication::setActiveWindow(wizard);
            const auto next = [&] {
                if (!runUntil([&] { return wizard->ui().cmdNext->isEnabled(); }, 2000)) return false;
                wizard->ui().cmdNext->click();
                m_clock.clock.advanceMs(50);
                return true;
            };
            wizard->ui().warnCheck->click();
            if (!next() || !next() || !next()) return;
            wizard->ui().setAreaOpt[1]->click();
            m_clock.clock.advanceMs(100);
            if (!next() || wizard->step() != WizardSteps::AreaUnderPower) return;
            reached = true;
            there(*wizard);
            wizard->close();
        };
        click("mnuOptimizeItem");
        m_realModal = {};
        return reached;
    }

    std::function<void(uitools::ToolWindow&)> m_realModal;
    bool m_wasStopped[kNodes] = {};
};

TEST_F(EStopKeys, EscAndF12WithAnyModifierStopEveryMotorFromWhereverTheKeyboardIs) {
    ASSERT_NO_FATAL_FAILURE(startOnBothNetworks());
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    struct Modifier {
        const char* what;
        Qt::KeyboardModifiers mods;
        bool deadman;
    };
    const Modifier modifiers[] = {{"no modifier", none, false},
                                  {"Shift", Qt::ShiftModifier, false},
                                  {"Ctrl", Qt::ControlModifier, false},
                                  {"Alt", Qt::AltModifier, false},
                                  {"Ctrl held as the dead-man key", none, true}};
    const struct {
        const char* what;
        Qt::Key key;
    } keys[] = {{"Esc", Qt::Key_Escape}, {"F12", Qt::Key_F12}};

    // Each place runs the presses while it has the keyboard.
    using Presses = std::function<void()>;
    const auto insideModal = [](QDialog& d, const Presses& presses) {
        QTimer::singleShot(0, &d, [&] {
            QApplication::setActiveWindow(&d);
            presses();
            d.done(0);
        });
        d.exec();
    };
    const struct {
        const char* what;
        std::function<void(const Presses&)> with;
    } places[] = {
        {"the main window", [&](const Presses& p) { p(); }},
        {"a tool window",
         [&](const Presses& p) {
             click("mnuHomingActions");
             QWidget* w = m_win->toolWindows().FindForm(QStringLiteral("frmHomingAction"));
             ASSERT_NE(w, nullptr);
             QApplication::setActiveWindow(w);
             p();
             w->close();
         }},
        {"a modal dialog",
         [&](const Presses& p) {
             QDialog d(m_win.get());
             auto* edit = new QLineEdit(&d);
             edit->setFocus();
             insideModal(d, p);
         }},
        {"a message box",
         [&](const Presses& p) {
             QMessageBox box(QMessageBox::Question, QStringLiteral("Halvane"), QStringLiteral("Go on?"),
                             QMessageBox::Yes | QMessageBox::No, m_win.get());
             insideModal(box, p);
         }},
        {"an open menu",
         [&](const Presses& p) {
             QMenu* file = m_win->menus()->bar()->findChildren<QMenu*>().value(0);
             ASSERT_NE(file, nullptr);
             file->popup(m_win->mapToGlobal(QPoint(10, 30)));
             ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 1000));
             p();
             if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
         }},
        {"the Messages window",
         [&](const Presses& p) {
             QWidget* log = m_win->driverEventFeed().ensureMessageLog();
             log->show();
             QApplication::setActiveWindow(log);
             p();
             log->hide();
         }},
        {"the main window with Tuning Setup open",
         [&](const Presses& p) {
             click("mnuTuneSel");
             QWidget* w = m_win->toolWindows().FindForm(QStringLiteral("frmTuningSetup"));
             ASSERT_NE(w, nullptr);
             w->show();
             QApplication::setActiveWindow(m_win.get());
             p();
             w->close();
         }},
    };
    for (const auto& place : places) {
        for (const auto& key : keys) {
            for (const Modifier& mod : modifiers) {
                // Shift+F12 is the menu's Clear E-Stop (ShiftF12AndCtrlShiftF12StayTheMenusOwn).
                if (key.key == Qt::Key_F12 && mod.mods == Qt::ShiftModifier) continue;
                SCOPED_TRACE(std::string(key.what) + " with " + mod.what + " in " + place.what);
                ASSERT_NO_FATAL_FAILURE(allReady());
                QApplication::setActiveWindow(m_win.get());
                QStringList missed;
                place.with([&] { missed = pressAndTick(key.key, mod.mods, mod.deadman); });
                EXPECT_TRUE(missed.isEmpty()) << "not E-stopped at the next tick: "
                                              << missed.join(QStringLiteral(", ")).toStdString();
            }
        }
    }
}

TEST_F(EStopKeys, EscAndF12OnTheWizardsPushPageWithTheDeadManKeyHeldStopEveryMotor) {
    ASSERT_NO_FATAL_FAILURE(startOnBothNetworks());
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_F12}) {
        SCOPED_TRACE(key == Qt::Key_Escape ? "Esc" : "F12");
        ASSERT_NO_FATAL_FAILURE(allReady());
        node(1)->setEnableReq(false); // the wizard enables its motor itself while Ctrl is held
        QStringList missed;
        ASSERT_TRUE(onThePushPage([&](frmAutotuneWizard&) { missed = pressAndTick(key, Qt::NoModifier, true); }))
            << "the push page was not reached";
        EXPECT_TRUE(missed.isEmpty()) << "not E-stopped at the next tick: "
                                      << missed.join(QStringLiteral(", ")).toStdString();
    }
}

TEST_F(EStopKeys, TheDeadManKeyAndAStopKeyInOneTickLeaveTheMotorStoppedAndDisabledInEveryReleaseOrder) {
    // Ctrl (the wizard's dead-man key, which enables its motor) and a stop key pressed within a few
    // milliseconds, before the library's next tick: the stop comes first, and the dead-man press
    // that came with it never enables the motor, however the keys are let go.
    ASSERT_NO_FATAL_FAILURE(startOnBothNetworks());
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_F12}) {
        for (const bool stopReleasedFirst : {true, false}) {
            SCOPED_TRACE(std::string(key == Qt::Key_Escape ? "Esc" : "F12") +
                         (stopReleasedFirst ? " released first" : " released last"));
            ASSERT_NO_FATAL_FAILURE(allReady());
            node(1)->setEnableReq(false);
            ASSERT_TRUE(runUntil([&] { return !sim(1)->isEnabled(); }));
            ASSERT_TRUE(onThePushPage([&](frmAutotuneWizard& wizard) {
                QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &wizard;
                const double at = sim(1)->motor()->position();
                QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
                QTest::keyPress(target, key, Qt::ControlModifier);
                m_clock.clock.advanceMs(50); // the next tick
                EXPECT_TRUE(sim(1)->eStopped()) << "the wizard's motor is E-stopped at the first tick";
                for (int i = 2; i <= kNodes; ++i)
                    EXPECT_EQ(node(i)->NodeState(), 4) << node(i)->UserID().toStdString();
                bool everEnabled = sim(1)->isEnabled();
                const auto ticks = [&](int n) {
                    for (int i = 0; i < n; ++i) {
                        m_clock.clock.advanceMs(50);
                        everEnabled = everEnabled || sim(1)->isEnabled();
                    }
                };
                ticks(2);
                if (stopReleasedFirst) {
                    QTest::keyRelease(target, key, Qt::ControlModifier);
                    ticks(2);
                    QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
                } else {
                    QTest::keyRelease(target, Qt::Key_Control, Qt::NoModifier);
                    ticks(2);
                    QTest::keyRelease(target, key, Qt::NoModifier);
                }
                ticks(10);
                EXPECT_FALSE(everEnabled) << "the dead-man press enabled the motor after the stop";
                EXPECT_TRUE(sim(1)->eStopped());
                EXPECT_NEAR(sim(1)->motor()->position(), at, 5.0) << "the motor moved";
            })) << "the push page was not reached";
        }
    }
}

TEST_F(EStopKeys, ShiftF12AndCtrlShiftF12StayTheMenusOwn) {
    // The menu's Shift+F12 (Clear E-Stop) and Ctrl+Shift+F12 (Clear All Exceptions) are no E-stop.
    ASSERT_NO_FATAL_FAILURE(startOnBothNetworks());
    EXPECT_EQ(act("mnuEStopItem")->shortcut(), QKeySequence(Qt::Key_F12));
    EXPECT_EQ(act("mnuClrEStopItem")->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
    // The key hook takes F12 before the menu's shortcut, and leaves Shift+F12 to the menu.
    const auto hookTakes = [&](Qt::KeyboardModifiers mods) {
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_F12, mods);
        override.ignore();
        QApplication::sendEvent(m_win.get(), &override);
        return override.isAccepted();
    };
    EXPECT_TRUE(hookTakes(Qt::NoModifier));
    EXPECT_TRUE(hookTakes(Qt::ControlModifier));
    EXPECT_FALSE(hookTakes(Qt::ShiftModifier));
    EXPECT_FALSE(hookTakes(Qt::ControlModifier | Qt::ShiftModifier));
    // Shift+F12 E-stops nothing.
    ASSERT_NO_FATAL_FAILURE(allReady());
    QApplication::setActiveWindow(m_win.get());
    EXPECT_EQ(pressAndTick(Qt::Key_F12, Qt::ShiftModifier, false).size(), kNodes) << "a motor was E-stopped";
}

} // namespace

// A stop key counts where it first arrives, whatever Qt thinks has the keyboard: a window the
// platform has not made active yet, one that opened in the same batch of events, or the second
// key of a burst that shares one time stamp with a test key before it. The keys go the way the
// platform sends them: to the window, which hands them to its own focus widget.
TEST_F(EStopKeys, AStopKeyCountsAtItsFirstDeliveryWhereverItArrives) {
    ASSERT_NO_FATAL_FAILURE(startOnBothNetworks());
    const auto send = [](QWidget* window, QEvent::Type type, Qt::Key key, quint64 stamp) {
        QKeyEvent event(type, key, Qt::NoModifier);
        event.setTimestamp(stamp);
        QApplication::sendEvent(window->windowHandle(), &event);
    };
    // A top-level window with a field that has its focus (the window's own, not the program's).
    const auto fieldWindow = [](bool shown) {
        auto w = std::make_unique<QWidget>();
        auto* field = new QLineEdit(w.get());
        field->setFocus();
        if (shown) w->show();
        return w;
    };
    // The keyboard of the program is on a field of the main window: Qt's focus widget is there.
    auto* mainField = new QLineEdit(m_win.get()); // the main window owns it
    mainField->show();
    const auto mainHasTheKeyboard = [&] {
        QApplication::setActiveWindow(m_win.get());
        mainField->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), mainField);
    };
    quint64 stamp = 100000;
    const struct {
        const char* what;
        std::function<void(Qt::Key)> deliver;
    } arrivals[] = {
        {"a widget of a window that is not the active one",
         [&](Qt::Key key) {
             auto w = fieldWindow(true);
             mainHasTheKeyboard();
             stamp += 10;
             send(w.get(), QEvent::KeyPress, key, stamp);
             send(w.get(), QEvent::KeyRelease, key, stamp + 5);
         }},
        {"a window that opens in the same batch of events",
         [&](Qt::Key key) {
             auto w = fieldWindow(false);
             mainHasTheKeyboard();
             w->show(); // its activation is still on its way
             stamp += 10;
             send(w.get(), QEvent::KeyPress, key, stamp);
             send(w.get(), QEvent::KeyRelease, key, stamp);
         }},
        {"the second key of a burst with one time stamp, behind a test key",
         [&](Qt::Key key) {
             auto w = fieldWindow(true);
             mainHasTheKeyboard();
             stamp += 10;
             send(m_win.get(), QEvent::KeyPress, Qt::Key_A, stamp);
             send(m_win.get(), QEvent::KeyRelease, Qt::Key_A, stamp);
             send(w.get(), QEvent::KeyPress, key, stamp);
             send(w.get(), QEvent::KeyRelease, key, stamp);
         }},
    };
    for (const auto& arrival : arrivals) {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_F12}) {
            SCOPED_TRACE(std::string(key == Qt::Key_Escape ? "Esc" : "F12") + " to " + arrival.what);
            ASSERT_NO_FATAL_FAILURE(allReady());
            arrival.deliver(key);
            m_clock.clock.advanceMs(50); // the first tick
            for (int i = 1; i <= kNodes; ++i)
                EXPECT_EQ(node(i)->NodeState(), 4) << node(i)->UserID().toStdString() << " not E-stopped";
        }
    }
}

TEST_F(EStopKeys, AStopReachesEveryMotorAsItsKeyIsCaughtElseAtTheFirstTick) {
    ASSERT_NO_FATAL_FAILURE(startOnBothNetworks());
    const auto notStopped = [&] {
        QStringList out;
        for (int i = 1; i <= kNodes; ++i)
            if (node(i)->NodeState() != 4) out << node(i)->UserID();
        return out;
    };
    const QStringList all = {"Axis A", "Axis B", "Axis C", "Axis D"};
    for (const auto& [key, mods] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                    std::pair{Qt::Key_F12, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        for (const bool inExchange : {false, true}) {
            SCOPED_TRACE(std::string(key == Qt::Key_Escape ? "Esc" : "Ctrl+F12") +
                         (inExchange ? " during an exchange of the network with a port" : ""));
            ASSERT_NO_FATAL_FAILURE(allReady());
            QApplication::setActiveWindow(m_win.get());
            {
                // A wait of the network in the middle of its exchange with a port runs the event loop.
                std::optional<netlib::NetTransaction> exchange;
                if (inExchange) exchange.emplace();
                QTest::keyPress(m_win.get(), key, mods);
                EXPECT_EQ(notStopped(), inExchange ? all : QStringList())
                    << (inExchange ? "a stop sent into the network's exchange" : "not stopped as the key was caught");
            }
            QTest::keyRelease(m_win.get(), key, mods);
            m_clock.clock.advanceMs(50); // the first tick
            EXPECT_EQ(notStopped(), QStringList());
        }
    }
}
