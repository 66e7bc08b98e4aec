// After an E-stop no key clears it or moves a motor, in any window: every window the
// program has (its registry, developer mode and tuning support on) and the main window
// with its panels. Each control that takes the keyboard (on every tab page) gets, in Tab order, a Space, a
// Return, and a Tab followed by a Space; the motors stay E-stopped, disabled and still.
// A control whose action clears an E-stop or starts motion takes no keyboard focus
// (uitools/DeliberateControl.h), so no such key reaches it.

#include "MainWindowFixture.h"

#include "support/OnConnectAnswer.h"
#include "controls/Tree.h"
#include "netlib/sim/SimNode.h"
#include "netlib/sim/motor/SimMotor.h"
#include "uitools/DeliberateControl.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabWidget>
#include <QtTest/QTest>

#include <cmath>
#include <functional>
#include <iostream>

namespace {

constexpr int kMotors = 2;

class KeysAfterEStop : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        ToolWindowRegistry r = productionRegistry();
        r.setModalHandler([this](uitools::ToolWindow& w) {
            if (m_answer.answer(w)) return;
            // A dialog a key opened on top of the window walked is closed at once, unanswered.
            if (m_walking || !m_walk) return;
            w.show();
            m_walk(w);
            w.close();
        });
        ASSERT_NO_FATAL_FAILURE(startOnline(std::move(r)));
        m_win->session().setModes(true, true); // developer mode and tuning support
        // A dialog of its own (not through the program's registry or Dialogs) that a key
        // opened is closed, so that no walk waits on it.
        m_closer.setInterval(20);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* d = qobject_cast<QDialog*>(modal); d && d != m_walked) d->reject();
        });
        m_closer.start();
    }

    /// Both motors disabled and E-stopped; their positions now.
    void eStopBoth() {
        for (int i = 1; i <= kMotors; ++i) node(i)->setEnableReq(false);
        click("mnuEStopItem");
        runUntil([&] {
            for (int i = 1; i <= kMotors; ++i)
                if (!sim(i)->eStopped() || sim(i)->isEnabled()) return false;
            return true;
        });
        for (int i = 1; i <= kMotors; ++i) m_at[i - 1] = sim(i)->motor()->position();
    }
    /// What a key did to the motors: empty when they stayed E-stopped, disabled and still.
    QString harm() const {
        QStringList out;
        for (int i = 1; i <= kMotors; ++i) {
            const QString who = node(i)->UserID();
            if (!sim(i)->eStopped()) out << who + QStringLiteral(" E-stop cleared");
            if (sim(i)->isEnabled()) out << who + QStringLiteral(" enabled");
            if (std::abs(sim(i)->motor()->position() - m_at[i - 1]) > 50) out << who + QStringLiteral(" moved");
        }
        return out.join(QStringLiteral(", "));
    }

    /// The tab page of a tab widget that w is (null when it is none).
    static QTabWidget* tabsOf(QWidget* w) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
    }
    /// True when c shows once the tabs it is on are chosen.
    static bool showable(QWidget* c, QWidget* window) {
        for (QWidget* w = c; w && w != window; w = w->parentWidget())
            if (w->isHidden() && !tabsOf(w)) return false;
        return true;
    }
    /// Chooses the tabs c is on, as a click on each tab does.
    static void reveal(QWidget* c, QWidget* window) {
        for (QWidget* w = c; w && w != window; w = w->parentWidget())
            if (QTabWidget* tabs = tabsOf(w)) tabs->setCurrentWidget(w);
    }
    /// The controls of window that Tab reaches (on every tab page), in Tab order.
    static QList<QPointer<QWidget>> tabOrder(QWidget* window) {
        QList<QPointer<QWidget>> out;
        QWidget* w = window;
        for (int guard = 0; guard < 5000; ++guard) {
            w = w->nextInFocusChain();
            if (!w || w == window) break;
            if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && showable(w, window))
                out << w;
        }
        return out;
    }

    /// Sends the keys of one trial to where the keyboard is.
    static void keys(const QList<Qt::Key>& sequence) {
        for (Qt::Key k : sequence) {
            QWidget* at = QApplication::focusWidget();
            if (!at) return;
            QTest::keyClick(at, k);
        }
    }

    struct Trial {
        const char* what;
        QList<Qt::Key> keys;
    };
    const QList<Trial> m_trials = {{"Space", {Qt::Key_Space}},
                                   {"Return", {Qt::Key_Return}},
                                   {"Tab and Space", {Qt::Key_Tab, Qt::Key_Space}}};

    static constexpr int kDone = -1;
    static constexpr int kNotShown = -2;
    /// Walks window from trial `from` on (control * trials + trial, in Tab order); returns kDone when
    /// every trial ran, or the trial after the one whose key closed the window.
    int walk(QWidget* window, const QString& name, int from) {
        QPointer<QWidget> guard(window);
        m_walked = window;
        m_walking = true;
        QApplication::setActiveWindow(window);
        const QList<QPointer<QWidget>> controls = tabOrder(window);
        const int trials = static_cast<int>(m_trials.size());
        for (int at = from; at < controls.size() * trials; ++at) {
            if (!guard || !guard->isVisible()) {
                m_walking = false;
                return at;
            }
            const Trial& t = m_trials[at % trials];
            QWidget* c = controls[at / trials];
            if (!c || !c->isEnabled() || !showable(c, window)) continue;
            eStopBoth();
            QApplication::setActiveWindow(window);
            reveal(c, window);
            if (!c->isVisible()) continue;
            c->setFocus(Qt::TabFocusReason);
            if (QApplication::focusWidget() != c) continue; // it would not take the keyboard now
            keys(t.keys);
            runUntil([] { return false; }, 1000); // a run starts on the ticks after its click
            ++m_count;
            if (const QString h = harm(); !h.isEmpty())
                m_faults << QStringLiteral("%1 %2 %3 (%4): %5")
                                .arg(name, c->objectName(), QString::fromLatin1(c->metaObject()->className()),
                                     QString::fromLatin1(t.what), h);
        }
        m_walking = false;
        return kDone;
    }

    testsupport::OnConnectAnswer m_answer;
    std::function<void(uitools::ToolWindow&)> m_walk;
    QPointer<QWidget> m_walked;
    bool m_walking = false;
    QTimer m_closer;
    double m_at[kMotors] = {};
    int m_count = 0;
    QStringList m_faults;
};

TEST_F(KeysAfterEStop, NoKeyOnAnyControlOfAnyWindowClearsTheStopOrMovesAMotor) {
    QStringList walked;
    QStringList notOpened;
    // The main window with its motor and scope panels, walked as the user has it: active, with the
    // controls its activation enables (a background tick does that, at whatever phase the attach
    // left it) enabled before the walk lists them.
    m_win->WinHook1_Message(6, 1);
    ASSERT_TRUE(runUntil([&] { return !m_win->session().requests().focus; }));
    ASSERT_TRUE(m_win->nodeTree()->isEnabled()) << "the main window's controls are not enabled";
    walk(m_win.get(), QStringLiteral("main window"), 0);
    walked << QStringLiteral("main window");

    const ToolWindowRegistry program = productionRegistry();
    for (const WindowRegistration& r : program.registrations()) {
        const QString type = r.type;
        SCOPED_TRACE(type.toStdString());
        bool opened = false;
        // A key that closes the window (Return on OK) ends a round; the next round opens it again.
        for (int from = 0; from >= 0;) {
            int next = kNotShown;
            m_walk = [&](uitools::ToolWindow& w) { next = walk(&w, type, from); };
            m_win->toolWindows().open(type);
            if (next == kNotShown) {
                // A modeless window is open now.
                QWidget* w = m_win->toolWindows().FindForm(type);
                if (w && w->isVisible()) next = walk(w, type, from);
            }
            m_walk = {};
            if (next == kNotShown) break;
            opened = true;
            if (QWidget* w = m_win->toolWindows().FindForm(type)) w->close();
            runUntil([] { return false; }, 50);
            from = next > from ? next : kDone;
        }
        (opened ? walked : notOpened) << type;
        // Every window that a menu entry opens is opened from here too.
        if (!r.menu.isEmpty()) EXPECT_TRUE(opened) << "not walked: " << type.toStdString();
    }
    std::cout << "windows walked: " << walked.join(QStringLiteral(", ")).toStdString() << "\n"
              << "not opened here: " << notOpened.join(QStringLiteral(", ")).toStdString() << "\n"
              << "key trials: " << m_count << std::endl;
    EXPECT_TRUE(m_faults.isEmpty()) << m_faults.join(u'\n').toStdString();
}

} // namespace
