// A script started with F5 in the script window, on the built-in network under the
// main window: Esc (E-Stop All) reaches both motors within one tick of motor time and
// stops the script, and the values the script reads are current.
//
// The clock is the manual one, with the rule of the program's real timers: a timer
// does not fire again while its own callback runs, so work done inside the library's
// tick holds the tick (and the hot keys it delivers) until it returns.

#include "mainwindow/MainWindowFixture.h"
#include "support/NonReentrantClock.h"
#include "support/TestPaths.h"

#include "halvane/expert/ScriptIde.h"
#include "halvane/expert/frmScriptTool.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"
#include "panels/motor/DalZorbCtl.h"
#include "controls/Indicators.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

class ScriptEStop : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        platform::Clock::setInstance(&m_clock2);
    }
    void TearDown() override {
        MainWindowFixture::TearDown();
        platform::Clock::setInstance(&m_clock.clock);
    }
    bool runFor(const std::function<bool()>& cond, double maxMs = 5000) {
        for (double t = 0; t < maxMs; t += 10) {
            if (cond())
                return true;
            m_clock2.advanceMs(10);
            QCoreApplication::processEvents();
        }
        return cond();
    }
    /// The main window on the built-in network with the real script window, opened from its
    /// menu with script as its document (with realMotorPanel, the program's motor panel).
    frmScriptTool* openScriptWindow(const QString& script, bool realMotorPanel = false) {
        ToolWindowRegistry r = recordingRegistry();
        if (realMotorPanel)
            r.setMotorPanel([](QWidget* parent) -> panels::MotorPanel* { return new panels::DalZorbCtl(parent); });
        r.add(QStringLiteral("frmScriptTool"), [] { return new frmScriptTool; });
        start(std::move(r));
        EXPECT_TRUE(runFor([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
        click("winScriptItem");
        auto* w = dynamic_cast<frmScriptTool*>(m_win->toolWindows().FindForm(QStringLiteral("frmScriptTool")));
        if (w) {
            w->show();
            QApplication::setActiveWindow(w);
            w->BasicObj()->setDocumentText(1, script);
        }
        return w;
    }
    /// A key pressed and released where the keyboard is (the focus widget of the active window).
    static void press(QWidget* window, int key) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
    }
    /// F5 in the window, then the event loop (with the clock following real time at tenfold
    /// speed, as Sleep waits in real time) until the run ended.
    void runWithF5(frmScriptTool* w, const std::function<void()>& everyStep = {}) {
        bool finished = false;
        QObject context;
        QObject::connect(w->BasicObj(), &ScriptIde::runFinished, &context, [&] { finished = true; });
        press(w, Qt::Key_F5);
        // two pumps: work that wrongly runs inside one of them still sees the clock move
        QTimer pumps[2];
        for (QTimer& pump : pumps) {
            QObject::connect(&pump, &QTimer::timeout, [&] {
                m_clock2.advanceMs(5);
                if (everyStep)
                    everyStep();
            });
            pump.start(1);
        }
        QElapsedTimer real;
        real.start();
        // the tick delivers F5; the run starts from the event loop afterwards
        while (!finished && real.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_TRUE(finished) << "the script did not run to its end";
    }

    /// One step of a user: waits until its condition holds, then acts.
    struct Step {
        const char* what;
        std::function<bool()> until;
        std::function<void()> then;
    };
    /// Plays the steps in order from the event loop, with the clock following real time at tenfold
    /// speed; a running script spins loops of its own, so the steps are taken from timers. Returns
    /// the first step that never came (none: empty); a script still running then is stopped.
    std::string play(const std::vector<Step>& steps, int maxRealMs = 10000) {
        size_t next = 0;
        bool busy = false;
        std::string stuck;
        QElapsedTimer real;
        real.start();
        QTimer pumps[2];
        for (QTimer& pump : pumps) {
            QObject::connect(&pump, &QTimer::timeout, [&] {
                m_clock2.advanceMs(5);
                if (busy) return;
                busy = true;
                if (next < steps.size() && steps[next].until()) {
                    const Step& step = steps[next++];
                    if (step.then) step.then();
                }
                if (next < steps.size() && real.elapsed() > maxRealMs) {
                    stuck = steps[next].what;
                    next = steps.size();
                    for (QWidget* w : QApplication::topLevelWidgets())
                        if (auto* tool = qobject_cast<frmScriptTool*>(w)) tool->BasicObj()->setRunFlag(false);
                }
                busy = false;
            });
            pump.start(1);
        }
        while (next < steps.size() && real.elapsed() < maxRealMs + 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return next < steps.size() ? steps[next].what : stuck;
    }
    /// A step that waits ms of motor time from when the step before it acted.
    Step pause(const char* what, double ms) {
        return {what, [this, ms] { return m_clock2.nowMs() >= m_pauseFrom + ms; }, {}};
    }
    double speed(int i) const {
        netlib::ValueObj* v = node(i)->VelocityParam();
        v->Refresh();
        return std::fabs(v->raw());
    }
    /// How long, in motor time, motor i has been read under 1 count/s without a break (0 when it
    /// moves now).
    double restedMs(int i) {
        const double now = m_clock2.nowMs();
        if (speed(i) >= 1) m_restSince.reset();
        else if (!m_restSince) m_restSince = now;
        return m_restSince ? now - *m_restSince : 0;
    }
    /// Esc while the script runs, then Action > Clear E-Stop once it has stopped; the motor log
    /// of Axis A is cleared once it rests, to see what is commanded after.
    std::vector<Step> escThenClear(frmScriptTool* w) {
        ScriptIde* ide = w->BasicObj();
        return {
            {"Esc", [ide] { return ide->runFlag(); }, [w] { press(w, Qt::Key_Escape); }},
            {"the script stopped by Esc", [ide] { return !ide->runFlag(); }, {}},
            {"both motors E-stopped", [this] { return node(1)->NodeState() == 4 && node(2)->NodeState() == 4; },
             [this] { click("mnuClrEStopItem"); }},
            // At rest: under 1 count/s for 200 ms of motor time (a speed read as it swings through
            // zero while the motor settles is no rest).
            {"Axis A cleared and at rest", [this] { return node(1)->NodeState() != 4 && restedMs(1) >= 200; },
             [this] {
                 sim(1)->clearLog();
                 m_pauseFrom = m_clock2.nowMs();
             }},
            pause("half a second after Clear E-Stop", 500),
        };
    }
    /// Nothing commanded Axis A since the log was cleared, and it rests.
    void expectAxisAStaysPut() {
        for (const auto& e : sim(1)->log())
            EXPECT_NE(e.kind, netlib::sim::SimNode::LogEntry::Motion) << "commanded: " << e.command.toStdString();
        EXPECT_LT(speed(1), 1) << "Axis A moves again";
    }

    double m_pauseFrom = 0;
    std::optional<double> m_restSince;
    testsupport::NonReentrantClock m_clock2;
};

/// Axis A back and forth whenever it is ready, until the script is stopped; the document is
/// changed (not saved).
const char* const kEndlessMoves = "vyq0.EnableReq = True\n"
                                  "Do\n"
                                  "  If vyq0.IsReady Then\n"
                                  "    vyq0.Motion.MovePosn 4000, 0 : Sleep 100\n"
                                  "    vyq0.Motion.MovePosn -4000, 0 : Sleep 100\n"
                                  "  End If\n"
                                  "  Sleep 10\n"
                                  "Loop\n";

TEST_F(ScriptEStop, EscStopsBothMotorsWithinOneTickAndStopsTheScript) {
    frmScriptTool* w = openScriptWindow(QStringLiteral(
        "' long moves of both axes, back and forth\n"
        "vyq0.EnableReq = True : vyq1.EnableReq = True\n"
        "Do Until vyq0.IsEnabled And vyq1.IsEnabled : Sleep 5 : Loop\n"
        "For k = 1 To 3\n"
        "  vyq0.Motion.MovePosn 200000, 0 : vyq1.Motion.MovePosn -200000, 0\n"
        "  Do Until vyq0.Motion.MoveIsDone And vyq1.Motion.MoveIsDone : Sleep 10 : Loop\n"
        "  vyq0.Motion.MovePosn 0, 0 : vyq1.Motion.MovePosn 0, 0\n"
        "  Do Until vyq0.Motion.MoveIsDone And vyq1.Motion.MoveIsDone : Sleep 10 : Loop\n"
        "Next\n"));
    ASSERT_NE(w, nullptr);
    ScriptIde* ide = w->BasicObj();
    // when each motor reported its E-stop, in motor time
    double eStopAt[2] = {-1, -1};
    QObject context;
    QObject::connect(m_net->DrvEvents(), &netlib::DrvEvents::DriveStateChange, &context, [&](netlib::PhysDriveObj* n) {
        for (int i = 0; i < 2; ++i)
            if (n == node(i + 1) && n->NodeState() == 4 && eStopAt[i] < 0)
                eStopAt[i] = m_clock2.nowMs();
    });
    double escAt = -1;
    runWithF5(w, [&] {
        if (escAt >= 0)
            return;
        const bool moving = std::fabs(node(1)->VelocityParam()->raw()) > 1000 && std::fabs(node(2)->VelocityParam()->raw()) > 1000;
        if (moving) {
            escAt = m_clock2.nowMs();
            sim(1)->clearLog();
            sim(2)->clearLog();
            press(w, Qt::Key_Escape);
        }
    });
    ASSERT_GE(escAt, 0) << "the motors never moved: " << ide->debugText().toStdString();
    ASSERT_GE(eStopAt[0], 0) << "Axis A was not E-stopped";
    ASSERT_GE(eStopAt[1], 0) << "Axis B was not E-stopped";
    EXPECT_LE(eStopAt[0] - escAt, 50.0) << "one tick of the library is 50 ms";
    EXPECT_LE(eStopAt[1] - escAt, 50.0);
    // the script stopped with the motors and commanded nothing after the E-stop
    EXPECT_EQ(ide->lastResult().status, script::Engine::Result::Stopped) << ide->debugText().toStdString();
    EXPECT_TRUE(ide->debugText().contains(QStringLiteral("Stopped by the E-stop"))) << ide->debugText().toStdString();
    for (int i = 1; i <= 2; ++i) {
        int moves = 0;
        for (const auto& e : sim(i)->log())
            moves += e.command == QLatin1String("MovePosn") ? 1 : 0;
        EXPECT_EQ(moves, 0) << "moves commanded to node " << i << " after the E-stop";
    }
    runFor([] { return false; }, 500);
    EXPECT_EQ(node(1)->NodeState(), 4);
    EXPECT_EQ(node(2)->NodeState(), 4);
    w->grab().save(testsupport::screenPath(QStringLiteral("frmScriptTool_estop")));
}

TEST_F(ScriptEStop, AScriptStartedWithF5ReadsCurrentValues) {
    frmScriptTool* w = openScriptWindow(QStringLiteral("vyq0.EnableReq = True : Do Until vyq0.IsEnabled : Sleep 5 : Loop\n"
                                                       "vyq0.Motion.MovePosn 5010, 1\n"
                                                       "Do Until vyq0.Motion.MoveIsDone : Sleep 5 : Loop\n"
                                                       "Print \"Position:\"; vyq0.PositionParam.Value\n"));
    ASSERT_NE(w, nullptr);
    ScriptIde* ide = w->BasicObj();
    runWithF5(w);
    ASSERT_EQ(ide->lastResult().status, script::Engine::Result::Completed) << ide->debugText().toStdString();
    netlib::ValueObj* position = node(1)->PositionParam();
    position->Refresh();
    const QString printed = ide->debugText().section(QStringLiteral("Position:"), 1).section(QLatin1Char('\n'), 0, 0);
    EXPECT_NEAR(printed.toDouble(), position->raw(), 1.0) << ide->debugText().toStdString();
    EXPECT_GT(position->raw(), 1000) << "the motor moved";
}

TEST_F(ScriptEStop, AfterARefusedCloseTheWindowStillRunsScriptsAndEscStillStopsThem) {
    frmScriptTool* w = openScriptWindow(QString::fromLatin1(kEndlessMoves));
    ASSERT_NE(w, nullptr);
    ScriptIde* ide = w->BasicObj();
    press(w, Qt::Key_F5);
    std::vector<Step> steps = {
        // Close while the script moves Axis A: the run is asked to end, then "Save the changes
        // to ...?" is answered Cancel.
        {"Axis A moved by the script", [&] { return ide->runFlag() && speed(1) > 1000; },
         [&] {
             m_dialogs.answer(platform::Msg::Cancel);
             w->close();
         }},
        {"the save question", [&] { return !m_dialogs.shown.empty(); }, [&] { m_pauseFrom = m_clock2.nowMs(); }},
        pause("the refused close settles", 300),
        // The window still has its keys: F5 runs the script again where the close ended it.
        {"F5", [] { return true; },
         [&] {
             EXPECT_TRUE(w->isVisible()) << "the close was refused";
             QApplication::setActiveWindow(w);
             if (!ide->runFlag()) press(w, Qt::Key_F5);
         }},
        {"Axis A moved again by the script", [&] { return ide->runFlag() && speed(1) > 1000; }, {}},
    };
    for (Step& s : escThenClear(w))
        steps.push_back(std::move(s));
    EXPECT_EQ(play(steps), "") << ide->debugText().toStdString();
    ASSERT_FALSE(m_dialogs.shown.empty());
    EXPECT_TRUE(m_dialogs.shown.front().text.startsWith(QStringLiteral("Save the changes to")));
    expectAxisAStaysPut();
}

TEST_F(ScriptEStop, EscStopsAScriptWhileEveryMotorIsAlreadyEStopped) {
    frmScriptTool* w = openScriptWindow(QString::fromLatin1(kEndlessMoves));
    ASSERT_NE(w, nullptr);
    press(w, Qt::Key_Escape);
    std::vector<Step> steps = {
        {"both motors E-stopped", [&] { return node(1)->NodeState() == 4 && node(2)->NodeState() == 4; },
         [&] { m_pauseFrom = m_clock2.nowMs(); }},
        // F5 is the user's next act, not a key pressed with the stop (which the stop drops).
        {"a tick after the stop", [&] { return m_clock2.nowMs() >= m_pauseFrom + 50; },
         [&] { press(w, Qt::Key_F5); }},
        // The script waits for Axis A to be ready again; Esc comes while it waits.
        {"the script runs", [&] { return w->BasicObj()->runFlag(); }, [&] { m_pauseFrom = m_clock2.nowMs(); }},
        pause("the script runs a while", 300),
    };
    for (Step& s : escThenClear(w))
        steps.push_back(std::move(s));
    EXPECT_EQ(play(steps), "") << w->BasicObj()->debugText().toStdString();
    expectAxisAStaysPut();
}

TEST_F(ScriptEStop, TheMotorPanelsEStopButtonStopsAScriptWhileEveryMotorIsAlreadyEStopped) {
    frmScriptTool* w = openScriptWindow(QString::fromLatin1(kEndlessMoves), true);
    ASSERT_NE(w, nullptr);
    auto* panel = dynamic_cast<panels::DalZorbCtl*>(m_win->motorPanel());
    ASSERT_NE(panel, nullptr);
    press(w, Qt::Key_Escape);
    const std::vector<Step> steps = {
        {"both motors E-stopped", [&] { return node(1)->NodeState() == 4 && node(2)->NodeState() == 4; },
         [&] { m_pauseFrom = m_clock2.nowMs(); }},
        // F5 is the user's next act, not a key pressed with the stop (which the stop drops).
        {"a tick after the stop", [&] { return m_clock2.nowMs() >= m_pauseFrom + 50; },
         [&] { press(w, Qt::Key_F5); }},
        {"the script runs", [&] { return w->BasicObj()->runFlag(); }, [&] { m_pauseFrom = m_clock2.nowMs(); }},
        pause("the script runs a while", 300),
        {"the panel's button is usable", [&] { return panel->estopCmd->isEnabled(); },
         [&] { panel->estopCmd->click(); }},
        {"the script stopped by the panel's button", [&] { return !w->BasicObj()->runFlag(); },
         [&] {
             sim(1)->clearLog();
             m_pauseFrom = m_clock2.nowMs();
         }},
        pause("nothing commands Axis A afterwards", 300),
    };
    EXPECT_EQ(play(steps), "") << w->BasicObj()->debugText().toStdString();
    expectAxisAStaysPut();
}

/// Closing the program with an unsaved script: the answer to "Save the changes to ...?" decides.
struct UnsavedScriptClose {
    const char* what;
    int answer;                   ///< to "Save the changes to ...?"
    const char* file;             ///< the Save As dialog's answer after Yes (a name in the test's folder), or none
    bool programCloses;
};

class ClosingWithAnUnsavedScript : public ScriptEStop, public ::testing::WithParamInterface<UnsavedScriptClose> {};

TEST_P(ClosingWithAnUnsavedScript, KeepsTheScriptUnlessTheUserLetsItGo) {
    const UnsavedScriptClose& c = GetParam();
    const QString text = QStringLiteral("Print \"kept\"\n");
    frmScriptTool* w = openScriptWindow(text);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->BasicObj()->isModified(1));
    const QString file = c.file ? m_dir.filePath(QLatin1String(c.file)) : QString();
    m_dialogs.answer(c.answer);
    if (c.answer == platform::Msg::Yes) m_dialogs.answerFile(c.file ? std::optional<QString>(file) : std::nullopt);
    m_win->close();
    QCoreApplication::processEvents();
    ASSERT_FALSE(m_dialogs.shown.empty());
    EXPECT_TRUE(m_dialogs.shown.front().text.startsWith(QStringLiteral("Save the changes to")));
    EXPECT_EQ(m_win->isVisible(), !c.programCloses);
    if (c.programCloses) return;
    EXPECT_TRUE(w->isVisible()) << "the script window stays";
    EXPECT_EQ(w->BasicObj()->documentText(1), text) << "the script as the user left it";
    EXPECT_TRUE(w->BasicObj()->isModified(1));
    EXPECT_NE(m_win->session().network(), nullptr) << "the program did not let go of the motors";
    if (!file.isEmpty()) EXPECT_FALSE(QFile::exists(file));
    // The user lets the changes go the next time: the program closes.
    m_dialogs.answer(platform::Msg::No);
    m_win->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_win->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingWithAnUnsavedScript,
    ::testing::Values(UnsavedScriptClose{"Cancel", platform::Msg::Cancel, nullptr, false},
                      UnsavedScriptClose{"SaveAsCancelled", platform::Msg::Yes, nullptr, false},
                      UnsavedScriptClose{"SaveFailing", platform::Msg::Yes, "no-such-folder/kept.gvb", false},
                      UnsavedScriptClose{"No", platform::Msg::No, nullptr, true}),
    [](const ::testing::TestParamInfo<UnsavedScriptClose>& info) { return std::string(info.param.what); });

} // namespace
