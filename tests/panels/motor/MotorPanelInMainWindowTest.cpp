// The real motor panel in the main window: it is attached to the selected motor,
// its version text reaches the version report, and from it a user turns the
// drive on and jogs the motor.

#include "mainwindow/MainWindowFixture.h"

#include "controls/ParamEditor.h"
#include "netlib/api/MotionObj.h"
#include "panels/motor/DalZorbCtl.h"
#include "support/TestPaths.h"

#include <QtTest/QTest>
#include <QtWidgets/QPushButton>

namespace {

class MotorPanelInMainWindow : public MainWindowFixture {
protected:
    void startWithMotorPanel() {
        m_net = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        netlib::setDriverNetLib(m_net.get());
        ToolWindowRegistry r = recordingRegistry();
        r.setMotorPanel([](QWidget* parent) -> panels::MotorPanel* { return new panels::DalZorbCtl(parent); });
        m_win = std::make_unique<frmHalvaneMain>(std::move(r), journals());
        m_win->session().setForcedPort(QStringLiteral("3"));
        m_win->setNetworkRef(m_net.get());
        m_win->setMainForm(true);
        m_win->show();
        ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() && !m_win->nodeAttach().onConnectArmed(); }));
    }
    panels::DalZorbCtl* panel() const { return dynamic_cast<panels::DalZorbCtl*>(m_win->motorPanel()); }
};

TEST_F(MotorPanelInMainWindow, EnableAndJogFromThePanel) {
    startWithMotorPanel();
    panels::DalZorbCtl* p = panel();
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(runUntil([&] { return p->isAttached() && p->isVisible(); }));
    EXPECT_EQ(p->trqLimitTxt->ValueObjRef(), node(1)->Param(13));
    EXPECT_TRUE(m_win->ControlVersionReport().join(QLatin1Char('\n')).contains(QStringLiteral("DalQrmCtl")));

    m_win->WinHook1_Message(6, 1); // the window becomes active: the panel is enabled
    ASSERT_TRUE(runUntil([&] { return p->Enabled() && p->enableCmd->isEnabled(); }));
    p->enableCmd->click();
    ASSERT_TRUE(runUntil([&] { return node(1)->NodeState() == 3 && p->jogCmd[1]->isEnabled(); }))
        << "the drive turns on and the jog buttons follow its state (node state "
        << node(1)->NodeState() << ", generator allowed " << p->stimAllowedFlag() << ")";
    netlib::sim::SimNode* sim = netlib::sim::SimControl::node(node(1));
    sim->clearLog();
    QTest::mousePress(p->jogCmd[1], Qt::LeftButton);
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

} // namespace
