// The program's modal windows under a real window manager, as a user meets them: on a display
// server of the test's own with openbox on it, each modal window (the on-connect question, every
// setup dialog of the main window's menus, the program's message and input boxes, a message box
// over a setup dialog) is closed with a click of the mouse. The window that opened it then has the
// keyboard (the X server's input focus, which the window manager hands out), and Esc, pressed on
// the keyboard with a motor moving, reaches the program and E-stops the motor at the first tick.
// Without a display server or window manager (Xvfb and openbox, scripts/packages.txt) the tests
// skip with a line that says so.

#include "MainWindowFixture.h"

#include "support/FreshJournals.h"
#include "support/PrivateFolders.h"
#include "support/WindowManagerDisplay.h"

#include "controls/Tree.h"
#include "halvane/main/MotorCommands.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"
#include "platform/TickGuard.h"
#include "platform/gui/QtDialogs.h"
#include "platform/gui/WindowFonts.h"
#include "platform/gui/WindowSystemKeys.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>

#include <cmath>
#include <functional>
#include <iostream>

namespace {

testsupport::WindowManagerDisplay* g_display = nullptr;
std::string g_noDisplay;

constexpr quint32 kKeysymEscape = 0xff1b;
constexpr quint32 kKeysymF12 = 0xffc9;

/// Notes the stop keys the window system hands the program (where the program's key catch sees them).
class KeysSeen : public platform::WindowSystemKeys::Watcher {
public:
    KeysSeen() { platform::WindowSystemKeys::addWatcher(this); }
    ~KeysSeen() override { platform::WindowSystemKeys::removeWatcher(this); }
    void keyArrives(const platform::WindowSystemKey& key) override {
        if (!key.release && (key.key == Qt::Key_Escape || key.key == Qt::Key_F12)) ++presses;
    }
    void keyDelivered(const platform::WindowSystemKey&) override {}
    int presses = 0;
};

class OwnedWindows : public MainWindowFixture {
protected:
    void SetUp() override {
        if (!g_display) GTEST_SKIP() << g_noDisplay;
        MainWindowFixture::SetUp();
        platform::Dialogs::setInstance(&m_programDialogs);
        // The modal windows run their own event loops: the clock pumps keep the motors' clock going
        // in them (two: a tick that opens a modal window holds the pump that ran it), and the player
        // plays the user, who clicks the window's button once it is on the screen.
        for (QTimer& pump : m_clockPumps) {
            pump.setInterval(5);
            QObject::connect(&pump, &QTimer::timeout, [this] { m_clock.clock.advanceMs(5); });
        }
        m_pump.setInterval(5);
        QObject::connect(&m_pump, &QTimer::timeout, [this] { pumpStep(); });
    }
    void TearDown() override {
        m_pump.stop();
        for (QTimer& pump : m_clockPumps) pump.stop();
        if (g_display) platform::Dialogs::setInstance(&m_dialogs);
        MainWindowFixture::TearDown();
    }

    /// The button a user clicks to close window: "Yes" in the on-connect question, else its Cancel,
    /// else its OK (a message box).
    static QAbstractButton* closer(QWidget* window) {
        const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
        for (const QString& want : {QStringLiteral("yesCmd"), QStringLiteral("CancelCmd"), QStringLiteral("cmdCancel")})
            for (QAbstractButton* b : buttons)
                if (b->objectName() == want && b->isVisible() && b->isEnabled()) return b;
        for (const QString& want : {QStringLiteral("Cancel"), QStringLiteral("OK"), QStringLiteral("Close")})
            for (QAbstractButton* b : buttons)
                if (b->text().remove(QLatin1Char('&')) == want && b->isVisible() && b->isEnabled()) return b;
        return nullptr;
    }

    void pumpStep() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (modal == m_clickedOn) {
            // A click that closed nothing: the test fails, and the window is closed all the same.
            if (m_seenFor.elapsed() > 3000) {
                ADD_FAILURE() << "the click did not close " << modal->windowTitle().toStdString();
                modal->close();
            }
            return;
        }
        if (modal != m_seen) {
            m_seen = modal;
            m_seenFor.start();
        }
        if (m_holdOpen && m_holdOpen(modal)) return;
        // A user clicks once the window is on the screen and has been seen for a moment.
        if (!modal->windowHandle() || !modal->windowHandle()->isExposed() || m_seenFor.elapsed() < 150) return;
        QAbstractButton* button = closer(modal);
        if (!button) {
            ADD_FAILURE() << "no button to close " << modal->windowTitle().toStdString();
            modal->close();
            return;
        }
        const QPoint at = button->mapToGlobal(button->rect().center());
        m_clickedOn = modal;
        m_seenFor.start();
        m_closed << modal->windowTitle();
        g_display->click(at.x(), at.y());
    }

    /// The event loop and the motors' clock run for ms of real time, or until cond holds.
    bool runReal(const std::function<bool()>& cond, int ms) {
        QElapsedTimer real;
        real.start();
        while (!cond() && real.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        return cond();
    }
    /// The window that has the keyboard is a window of the program; which one.
    QWidget* keyboardWindow() const {
        const quint32 focus = g_display->focus();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() && top->windowHandle()->handle() && top->winId() == focus) return top;
        return nullptr;
    }
    static std::string nameOf(const QWidget* w) {
        if (!w) return "no window of the program";
        return (QString::fromLatin1(w->metaObject()->className()) + QStringLiteral(" \"") + w->windowTitle() +
                QLatin1Char('"'))
            .toStdString();
    }

    double speed(int i) const {
        netlib::ValueObj* v = node(i)->VelocityParam();
        v->Refresh();
        return std::fabs(v->raw());
    }
    /// Axis A enabled and moving (its E-stop cleared first).
    void moveAxisA() {
        node(1)->Motion()->NodeStop(MotorCommands::kStopCodeClear);
        node(1)->setEnableReq(true);
        ASSERT_TRUE(runReal([&] { return node(1)->NodeState() == 3; }, 3000)) << "Axis A was not enabled";
        node(1)->Motion()->MovePosn(50000000, 0);
        ASSERT_TRUE(runReal([&] { return speed(1) > 1000; }, 3000)) << "Axis A did not move";
    }
    /// keysym pressed on the keyboard: it reaches the program, and Axis A is E-stopped at the first
    /// tick after it did (a tick of the network is 50 ms).
    void expectTheKeyStopsAxisA(quint32 keysym, const char* key) {
        KeysSeen seen;
        // The clock is moved here alone, so that the time from the key to the stop is exact.
        for (QTimer& pump : m_clockPumps) pump.stop();
        struct Restart {
            QTimer* pumps;
            ~Restart() {
                for (int i = 0; i < 2; ++i) pumps[i].start();
            }
        } restart{m_clockPumps};
        g_display->key(keysym);
        // The key on its way through the X server: the motors' clock waits for it.
        QElapsedTimer real;
        real.start();
        while (seen.presses == 0 && real.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ASSERT_GT(seen.presses, 0) << key << " never reached the program: the keyboard is with "
                                   << nameOf(keyboardWindow());
        const double pressedAt = m_clock.clock.nowMs();
        double stoppedAt = -1;
        for (int step = 0; step < 40 && stoppedAt < 0; ++step) {
            QCoreApplication::processEvents();
            m_clock.clock.advanceMs(5);
            if (sim(1)->eStopped()) stoppedAt = m_clock.clock.nowMs();
        }
        ASSERT_GE(stoppedAt, 0) << key << " reached the program but Axis A was not E-stopped";
        EXPECT_LE(stoppedAt - pressedAt, 50.0) << key << ": not at the first tick";
    }
    /// The keyboard is back with want after a modal window closed (the window manager's moves done).
    void expectKeyboardWith(QWidget* want, const std::string& closed) {
        runReal([&] { return keyboardWindow() == want && QApplication::activeWindow() == want; }, 1500);
        EXPECT_EQ(keyboardWindow(), want) << "after " << closed << " closed, the keyboard is with "
                                          << nameOf(keyboardWindow()) << ", not " << nameOf(want);
        EXPECT_EQ(QApplication::activeWindow(), want) << "after " << closed << " closed";
    }

    /// Starts the program's main window with its own windows; the on-connect question is answered
    /// with the mouse.
    void startWithTheMouse() {
        m_pump.start();
        for (QTimer& pump : m_clockPumps) pump.start();
        start(productionRegistry());
        ASSERT_TRUE(runReal(
            [&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }, 20000));
        ASSERT_TRUE(runReal([&] { return QApplication::activeModalWidget() == nullptr; }, 3000));
    }

    platform::QtDialogs m_programDialogs; // the program's own message boxes, and its window owners
    QTimer m_pump;
    QTimer m_clockPumps[2];
    QWidget* m_seen = nullptr;
    QWidget* m_clickedOn = nullptr;
    QElapsedTimer m_seenFor;
    QStringList m_closed;
    /// True while the pump leaves a modal window open (the test works in it first).
    std::function<bool(QWidget*)> m_holdOpen;
};

TEST_F(OwnedWindows, EachModalWindowClosedWithTheMouseGivesTheKeyboardBackAndEscStopsTheMotor) {
    startWithTheMouse();
    EXPECT_EQ(m_closed.size(), 1) << "the on-connect question, answered with the mouse";
    expectKeyboardWith(m_win.get(), "the on-connect question");

    struct Opener {
        std::string what;
        std::function<void()> open; ///< returns when the window has closed
    };
    std::vector<Opener> openers;
    for (const WindowRegistration& r : productionRegistry().registrations()) {
        // The firmware window restarts the network as it closes: the motors are new objects then.
        if (!r.modal || r.menu.isEmpty() || !m_win->menus()->action(r.menu) ||
            r.type == QLatin1String("frmFlashUpdate"))
            continue;
        const QByteArray menu = r.menu.toLatin1();
        openers.push_back({r.type.toStdString() + " from " + menu.toStdString(), [this, menu] { click(menu.constData()); }});
    }
    openers.push_back({"the program's message box", [] { platform::Dialogs::instance().msgBox(QStringLiteral("Note")); }});
    openers.push_back({"the program's input box",
                       [] { platform::Dialogs::instance().inputBox(QStringLiteral("Enter access key")); }});
    for (std::size_t i = 0; i < openers.size(); ++i) {
        const Opener& o = openers[i];
        SCOPED_TRACE(o.what);
        const int closedBefore = m_closed.size();
        m_clickedOn = nullptr;
        o.open();
        if (m_closed.size() == closedBefore) continue; // the menu entry opened nothing for this motor
        ASSERT_TRUE(runReal([&] { return QApplication::activeModalWidget() == nullptr; }, 3000)) << "still open";
        expectKeyboardWith(m_win.get(), o.what);
        ASSERT_NO_FATAL_FAILURE(moveAxisA());
        // Esc and F12 in turn: both are the program's stop keys.
        expectTheKeyStopsAxisA(i % 2 ? kKeysymF12 : kKeysymEscape, i % 2 ? "F12" : "Esc");
        if (HasFatalFailure()) return;
    }
    EXPECT_GE(m_closed.size(), 8) << m_closed.join(QStringLiteral(", ")).toStdString();
    std::cout << "closed with the mouse: " << m_closed.join(QStringLiteral(", ")).toStdString() << std::endl;
}

TEST_F(OwnedWindows, AMessageBoxOverASetupDialogGivesTheKeyboardBackToTheDialogThenTheMainWindow) {
    startWithTheMouse();
    QWidget* dialog = nullptr;
    bool checked = false;
    // In the setup dialog, a message box of the program opens over it (as a refused OK's does);
    // the dialog stays open until the keyboard was checked after the box.
    m_holdOpen = [&](QWidget* modal) {
        if (checked || qobject_cast<QDialog*>(modal)) return false;
        if (dialog) return modal == dialog;
        dialog = modal;
        QTimer::singleShot(0, [&] {
            platform::Dialogs::instance().msgBox(QStringLiteral("The motor refused the value"));
            expectKeyboardWith(dialog, "a message box over the setup dialog");
            checked = true;
        });
        return true;
    };
    click("mnuSetupMvDnItem");
    ASSERT_TRUE(checked) << "the Move Done setup dialog did not open";
    ASSERT_TRUE(runReal([&] { return QApplication::activeModalWidget() == nullptr; }, 3000));
    expectKeyboardWith(m_win.get(), "the setup dialog");
    ASSERT_NO_FATAL_FAILURE(moveAxisA());
    expectTheKeyStopsAxisA(kKeysymEscape, "Esc");
}

TEST_F(OwnedWindows, AQuestionTakesNoKeyPressedAsItOpensButTheUsersKeyAfter) {
    // Down on the tree picks "01: Axis B", whose attach asks the on-connect question. A second Down
    // that comes as the question opens (the second of two quick presses) was meant for the tree: the
    // question's keyboard stays where it opened. A Down pressed once the user could see the question
    // is the question's own and moves its keyboard on.
    startWithTheMouse();
    QWidget* tree = m_win->nodeTree();
    tree->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(runReal([&] { return QApplication::focusWidget() == tree && keyboardWindow() == m_win.get(); }, 2000));
    constexpr quint32 kKeysymDown = 0xff54;
    QWidget* question = nullptr;
    QWidget* opened = nullptr;
    QWidget* afterQuickKey = nullptr;
    QWidget* afterLateKey = nullptr;
    QElapsedTimer since;
    m_holdOpen = [&](QWidget* modal) {
        if (!modal->findChild<QAbstractButton*>(QStringLiteral("yesCmd"))) return false;
        if (!question) {
            // Not on the screen with the keyboard yet.
            if (!since.isValid()) since.start();
            if (QApplication::activeWindow() != modal && since.elapsed() < 3000) return true;
            EXPECT_EQ(QApplication::activeWindow(), modal) << "the question never had the keyboard: "
                                                           << nameOf(keyboardWindow());
            question = modal;
            opened = QApplication::focusWidget();
            since.start();
            return true;
        }
        if (since.elapsed() < 600) return true;
        if (!afterQuickKey) {
            afterQuickKey = QApplication::focusWidget();
            g_display->key(kKeysymDown); // the user's own, once the question is there
            return true;
        }
        if (since.elapsed() < 900) return true;
        if (!afterLateKey) afterLateKey = QApplication::focusWidget();
        return false; // answered with the mouse now
    };
    // Two quick presses, a tenth of a second apart: the second comes as the question opens, or
    // just before.
    g_display->key(kKeysymDown);
    QTimer::singleShot(100, [] { g_display->key(kKeysymDown); });
    ASSERT_TRUE(runReal([&] { return afterLateKey && !QApplication::activeModalWidget(); }, 10000))
        << "the question did not come, or did not close";
    ASSERT_NE(opened, nullptr) << "the question opened with no control that has the keyboard";
    EXPECT_EQ(afterQuickKey, opened) << "a key pressed as it opened moved its keyboard to "
                                     << (afterQuickKey ? afterQuickKey->objectName().toStdString() : "nothing");
    EXPECT_NE(afterLateKey, afterQuickKey) << "the user's own key afterwards did nothing";
    EXPECT_EQ(m_win->session().currentNode(), node(2)) << "the first Down attached Axis B";
}

} // namespace

int main(int argc, char** argv) {
    const testsupport::PrivateFolders folders;
    testsupport::WindowManagerDisplay display;
    if (display.start()) {
        g_display = &display;
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        g_noDisplay = display.why();
        std::cout << "[  SKIPPED ] owned windows under a window manager: " << g_noDisplay << std::endl;
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("HalvaneTest"));
    platform::WindowFonts::use();
    platform::TickGuard::setHandler([](const QString& what) { ADD_FAILURE() << what.toStdString(); });
    platform::ModalShowWatch modalWatch;
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::FreshJournals);
    const int rc = RUN_ALL_TESTS();
    return rc;
}
