// The real motor panel in the main window: it is attached to the selected motor,
// its version text reaches the version report, and from it a user turns the
// drive on and jogs the motor.

#include "mainwindow/MainWindowFixture.h"

#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/Tree.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/sim/SimNode.h"
#include "panels/motor/DalZorbCtl.h"
#include "support/TestPaths.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>

#include <optional>

namespace {

// Runs the real DalZorbCtl panel inside the main window on a simulated network and checks what its
// buttons and the keyboard do to the motors. Each test first calls startWithMotorPanel(), then
// sends the window its activation message, since the panel's commands are used only after that.
// Input goes in through Qt events and time moves by advancing the fixture's clock. Results are
// read back from the node's state, the simulated node's log or its E-stop flag, not from the panel
// alone.
class MotorPanelInMainWindow : public MainWindowFixture {
protected:
    void startWithMotorPanel() {
        m_net = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        netlib::setDriverNetLib(m_net.get());
        ToolWindowRegistry r = recordingRegistry();
        // The factory has to be in the registry before the registry is moved into the window's
        // constructor below.
        r.setMotorPanel([](QWidget* parent) -> panels::MotorPanel* { return new panels::DalZorbCtl(parent); });
        m_win = std::make_unique<frmHalvaneMain>(std::move(r), journals());
        m_win->session().setForcedPort(QStringLiteral("3"));
        m_win->setNetworkRef(m_net.get());
        m_win->setMainForm(true);
        m_win->show();
        // The window attaches over several ticks, so this waits for a current node and for the
        // connect step to finish. A failed ASSERT leaves only this function, and the calling test
        // runs on to its own check of panel().
        ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
    }
    // Gives null both when the window has no motor panel and when the panel is of another type.
    panels::DalZorbCtl* panel() const { return dynamic_cast<panels::DalZorbCtl*>(m_win->motorPanel()); }
};

TEST_F(MotorPanelInMainWindow, EnableAndJogFromThePanel) {
    startWithMotorPanel();
    panels::DalZorbCtl* p = panel();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(runUntil([&] { return p->isAttached() && p->isVisible(); }));
    // Compares the object the editor is bound to, not its value, so an equal number from another
    // node would not pass.
    EXPECT_EQ(p->trqLimitTxt->ValueObjRef(), node(1)->Param(13));
    // The report carries the panel under the text "DalQrmCtl", which differs from its class name.
    EXPECT_TRUE(m_win->ControlVersionReport().join(QLatin1Char('\n')).contains(QStringLiteral("DalQrmCtl")));

    m_win->WinHook1_Message(6, 1); // the window becomes active: the panel is enabled
    // click() does nothing on a disabled button, so the wait for enableCmd must come first.
    ASSERT_TRUE(runUntil([&] { return p->Enabled() && p->enableCmd->isEnabled(); }));
    p->enableCmd->click();
    ASSERT_TRUE(runUntil([&] { return node(1)->NodeState() == 3 && p->jogCmd[1]->isEnabled(); }))
        << "the drive turns on and the jog buttons follow its state (node state "
        << node(1)->NodeState() << ", generator allowed " << p->stimAllowedFlag() << ")";
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(node(1));
    // Drops what turning the drive on has logged, so that the count below covers the jog alone.
    sim->clearLog();
    QTest::mousePress(p->jogCmd[1], Qt::LeftButton);
    // The button stays down for 200 ms of test time, which keeps the start and the stop as
    // separate events.
    m_clock.clock.advanceMs(200);
    QTest::mouseRelease(p->jogCmd[1], Qt::LeftButton);
    QStringList moves; // the motion commands, without the rate settings around them
    for (const auto& e : sim->log())
        if (e.kind == netlib::sim::SimNode::LogEntry::Motion && e.command != QLatin1String("MoveAccel") &&
            e.command != QLatin1String("PosnMoveVel"))
            moves << e.command;
    EXPECT_EQ(moves.size(), 2) << "one jog start, one jog stop: " << moves.join(QLatin1Char(',')).toStdString();
    m_win->grab().save(testsupport::screenPath(QStringLiteral("frmHalvaneMain_motor_panel")));
}

TEST_F(MotorPanelInMainWindow, EStopAllStopsEveryMotorAsItIsPressedElseAtTheFirstTick) {
    startWithMotorPanel();
    panels::DalZorbCtl* p = panel();
    ASSERT_NE(p, nullptr);
    QApplication::setActiveWindow(m_win.get());
    m_win->WinHook1_Message(6, 1);
    // Lists the axes not yet in state 4, so an empty list means both have stopped and a failure
    // names the ones still on.
    const auto notStopped = [&] {
        QStringList out;
        for (int i = 1; i <= 2; ++i)
            if (node(i)->NodeState() != 4) out << node(i)->UserID();
        return out;
    };
    for (const bool inExchange : {false, true}) {
        SCOPED_TRACE(inExchange ? "pressed during an exchange of the network with a port" : "pressed");
        for (int i = 1; i <= 2; ++i) {
            // The second round begins with both nodes stopped by the first, so the stop is cleared
            // before enabling is requested again.
            node(i)->Motion()->ClearNodeStop();
            node(i)->setEnableReq(true);
        }
        // Both nodes must stand in state 3 before the press; otherwise a state 4 seen later might
        // be left over from the round before.
        ASSERT_TRUE(runUntil([&] { return node(1)->NodeState() == 3 && node(2)->NodeState() == 3; }));
        {
            // The optional stays empty in the first round. In the second it holds the transaction
            // open during the press and ends it at the closing brace, before the release and the
            // tick.
            std::optional<netlib::NetTransaction> exchange;
            if (inExchange) exchange.emplace();
            QTest::mousePress(p->estopCmd, Qt::LeftButton);
            EXPECT_EQ(notStopped(), inExchange ? QStringList({"Axis A", "Axis B"}) : QStringList())
                << (inExchange ? "a stop sent into the network's exchange" : "not stopped as it was pressed");
        }
        QTest::mouseRelease(p->estopCmd, Qt::LeftButton); // the click: no second stop, nothing else
        // In the second round both axes still run here: neither the end of the exchange nor the
        // release sends the stop, which waits for the tick.
        EXPECT_EQ(notStopped(), inExchange ? QStringList({"Axis A", "Axis B"}) : QStringList());
        m_clock.clock.advanceMs(50); // the first tick
        EXPECT_EQ(notStopped(), QStringList());
    }
}

TEST_F(MotorPanelInMainWindow, OnlyAClickOnClearExceptionsClearsAnEStopNeverAStrayKey) {
    startWithMotorPanel();
    panels::DalZorbCtl* p = panel();
    ASSERT_NE(p, nullptr);
    // Qt reports a focus widget only for the active window, and the key presses below depend on
    // it.
    QApplication::setActiveWindow(m_win.get());
    m_win->WinHook1_Message(6, 1);
    ASSERT_TRUE(runUntil([&] { return p->Enabled() && p->enableCmd->isEnabled(); }));
    p->enableCmd->click();
    ASSERT_TRUE(runUntil([&] { return node(1)->NodeState() == 3 && p->clearAlertsCmd->isEnabled(); }));
    netlib::sim::SimNode* motor = netlib::sim::SimControl::node(node(1));
    QWidget* tree = m_win->nodeTree();
    const auto keyAtFocus = [&](Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // Sends the key where a real keyboard would, to the focused widget, or to the window when
        // nothing has the focus.
        QWidget* at = QApplication::focusWidget() ? QApplication::focusWidget() : m_win.get();
        QTest::keyClick(at, key, mods);
        m_clock.clock.advanceMs(100);
    };
    const auto clickClear = [&] {
        QTest::mouseClick(p->clearAlertsCmd, Qt::LeftButton);
        m_clock.clock.advanceMs(100);
    };

    // A click clears, and the focus stays where it was: the tree.
    tree->setFocus();
    keyAtFocus(Qt::Key_Escape);
    ASSERT_TRUE(motor->eStopped());
    clickClear();
    EXPECT_FALSE(motor->eStopped()) << "a click on Clear Exceptions clears the E-stop";
    EXPECT_EQ(QApplication::focusWidget(), tree) << "the click took the keyboard focus";

    // After an E-stop, neither a Space typed where that click left the focus nor Tab, Tab, Space
    // from the tree presses the button; Tab never reaches it.
    keyAtFocus(Qt::Key_Escape);
    // This E-stop must last through the Space and Tab checks below; the Shift+F12 step at the end
    // clears it.
    ASSERT_TRUE(motor->eStopped());
    keyAtFocus(Qt::Key_Space);
    EXPECT_TRUE(motor->eStopped()) << "a Space typed after the click cleared the E-stop";
    tree->setFocus();
    QList<QWidget*> tabbed;
    // Records the focus after each of 60 Tabs. Finding estopCmd among them shows that the walk did
    // reach the panel, without which the two absence checks would prove nothing.
    for (int i = 0; i < 60; ++i) {
        keyAtFocus(Qt::Key_Tab);
        tabbed << QApplication::focusWidget();
    }
    EXPECT_FALSE(tabbed.contains(p->clearAlertsCmd)) << "Tab reaches Clear Exceptions";
    EXPECT_FALSE(tabbed.contains(p->enableCmd)) << "Tab reaches Enable";
    EXPECT_TRUE(tabbed.contains(p->estopCmd)) << "the panel's other buttons stay in the tab order";
    // The walk may have ended anywhere, so the short Tab, Tab, Space sequence starts again from
    // the tree.
    tree->setFocus();
    keyAtFocus(Qt::Key_Tab);
    keyAtFocus(Qt::Key_Tab);
    keyAtFocus(Qt::Key_Space);
    EXPECT_TRUE(motor->eStopped()) << "Tab, Tab, Space from the tree cleared the E-stop";

    // Shift+F12 (Action > Clear E-Stop) clears it as before.
    tree->setFocus();
    keyAtFocus(Qt::Key_F12, Qt::ShiftModifier);
    EXPECT_FALSE(motor->eStopped()) << "Shift+F12 clears the E-stop";
}

} // namespace
