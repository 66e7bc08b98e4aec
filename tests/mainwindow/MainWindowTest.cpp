// The main window on the simulated network: going online and attaching,
// the network-state table, network errors, firmware classification, attach
// effects for the different kinds of node, driver-event lines and unload.

#include "common/Twips.h"
#include "halvane/main/frmHalvaneMain.h"

#include "halvane/main/mainwin.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "support/StandInWindow.h"

#include "MainWindowFixture.h"
#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/MsgForm.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "platform/TickGuard.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

using namespace halvane;

using controls::Tree;

namespace {

using netlib::sim::NodeSpec;
using netlib::sim::Scenario;

// Replaces the nodes of the first hub and keeps everything else of the built-in scenario, its
// access level included. The built-in scenario must have at least one hub, because first() needs a
// non-empty list.
Scenario scenarioWith(QList<NodeSpec> nodes) {
    Scenario s = Scenario::builtIn();
    s.hubs.first().nodes = std::move(nodes);
    return s;
}

// The default firmware 0x0107000C lies between 0x01070000 and 0x0107FFFF, the range classed as
// Current, so a motor made without a version gets neither the old-firmware note nor the too-new
// message. The class name and node type keep the NodeSpec defaults; tests for another kind of node
// overwrite them afterwards.
NodeSpec motor(const QString& id, int address, std::uint32_t fw = 0x0107000C) {
    NodeSpec n;
    n.userId = id;
    n.address = address;
    n.firmware = fw;
    return n;
}

class MainWindowTest : public MainWindowFixture {
protected:
    // Item() counts from 1, so the first network is Item(1). The result is null until a network
    // exists, so a wait that starts before then has to test the pointer first.
    netlib::NetAdapter* adapter() const {
        return m_net->Networks().Count() > 0 ? m_net->Networks().Item(1) : nullptr;
    }
    // Empty parts are skipped because a log that ends in a line break would otherwise yield an
    // empty last line. An empty log gives an empty string, so a check on its text fails as an
    // ordinary expectation instead of calling last() on an empty list.
    QString lastLogLine() const {
        const QStringList lines =
            m_win->driverEventFeed().messageLog()->LogText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.last();
    }
};

TEST_F(MainWindowTest, GoesOnlineAndAttachesTheFirstMotor) {
    start(Scenario::builtIn());
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    netlib::PhysDriveObj* first = m_net->Nodes().Item(1);
    EXPECT_EQ(m_win->session().currentNode(), first);
    EXPECT_EQ(m_win->session().currentMotor(), first);
    // The pending index is cleared to -1 once it has been served; a value left here would ask for
    // another attach.
    EXPECT_EQ(m_win->session().pendingNode(), -1);
    EXPECT_EQ(first->TreeState(), 1);
    EXPECT_EQ(m_net->Nodes().Item(2)->TreeState(), 0);
    // A supported motor at access level 2: the on-connect prompts run 20 ms
    // later and (answered "change", then "cancel") hand the node to the tool windows.
    EXPECT_TRUE(m_win->nodeAttach().onConnectArmed());
    // The node is already the session's current one, but the scope panel must not have it yet: the
    // hand-over waits for the prompts.
    EXPECT_FALSE(scope()->isAttached());
    ASSERT_TRUE(runUntil([&] { return !m_win->nodeAttach().onConnectArmed(); }, 200, 5));
    EXPECT_TRUE(scope()->isAttached());
    EXPECT_EQ(scope()->attachedNode(), first);
    EXPECT_EQ(m_win->panelHost().hostedPanelWidget(), m_win->motorPanel()->panelWidget());
    EXPECT_TRUE(motorPanel()->isVisible());
    EXPECT_FALSE(m_win->offlineSubForm()->isVisible());
    EXPECT_TRUE(m_win->driverEventFeed().messageLog()->LogText().contains(QStringLiteral(";  Node Count: 2")));
    EXPECT_EQ(m_win->nodeTree()->RowCount(), 3); // the network and its two nodes

    m_clock.clock.advanceMs(500);
    m_win->grab().save(testsupport::screenPath(QStringLiteral("frmHalvaneMain")));
}

TEST_F(MainWindowTest, TheAttachsTickLeavesTheNodesViewForAfterIt) {
    // The motor panel's binding and the tree's selection take milliseconds: the attach's tick
    // does the rest of the attach, and they follow once it has returned.
    start(Scenario::builtIn());
    bool inTheTick = false;
    QWidget* hostedThen = nullptr;
    // The slot runs inside the emission, so both values are sampled at the moment of the attach.
    // Reading them after runUntil() returns would be too late to tell whether the tick had still
    // been running.
    QObject::connect(&m_win->session(), &MainSession::nodeAttached, [&] {
        inTheTick = platform::TickGuard::inTick();
        hostedThen = m_win->panelHost().hostedPanelWidget();
    });
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    EXPECT_TRUE(inTheTick);
    // hostedThen also starts out null, so this check has meaning only together with the one before
    // it, which shows that the slot really ran.
    EXPECT_EQ(hostedThen, nullptr);
    ASSERT_TRUE(runUntil([&] { return m_win->panelHost().hostedPanelWidget() != nullptr; }, 20, 1));
    EXPECT_EQ(m_win->panelHost().hostedPanelWidget(), m_win->motorPanel()->panelWidget());
}

TEST_F(MainWindowTest, TheTreeShowsAfterTheWorkThatAsksForItUnlessTheOfflineViewComesFirst) {
    // Showing the hidden tree takes a large share of a tick: a network found (state 1) asks for
    // it and it follows on the clock's next turn; the offline view before then keeps it hidden.
    startOnline();
    m_clock.clock.advanceMs(10);
    Tree* tree = m_win->nodeTree();
    ASSERT_TRUE(tree->isVisible());
    // Calls the state handler directly, so the request for the tree is made at a known point
    // between two clock steps. That lets the test look at the tree before the clock has had its
    // next turn.
    const auto found = [&] {
        m_win->networkStates().m_netSuper_NetworkChanged(adapter(), 1);
        m_win->session().setPendingNode(-1); // no attach: it would ask for the tree too
    };
    m_win->panelHost().SetupOfflineView(true);
    ASSERT_FALSE(tree->isVisible());
    found();
    EXPECT_FALSE(tree->isVisible()) << "shown inside the work that asked for it";
    m_clock.clock.advanceMs(1);
    EXPECT_TRUE(tree->isVisible());

    // Second round: the request is made as before, but the offline view is asked for again before
    // the clock moves. The pending show must be cancelled, or the tree would appear over the
    // offline view one turn later.
    m_win->panelHost().SetupOfflineView(true);
    found();
    m_win->panelHost().SetupOfflineView(true); // the tree is hidden already: the show is dropped all the same
    m_clock.clock.advanceMs(1);
    EXPECT_FALSE(tree->isVisible());
}

// Four patterns of reaction: states 0, 2, 6 and 10 release the tool windows, ask for the offline
// view and write a log line; 5 and 9 release the windows and change the text; 3, 7 and 11 change
// just the row colour; 1 logs and makes node 1 pending. Where a text is set, its id is 17060 plus
// the state, for example 17066 for state 6.
TEST_F(MainWindowTest, NetworkChangedStateTable) {
    start(Scenario::builtIn());
    // Waits for the on-connect prompts as well, so that their delayed hand-over is finished before
    // the counters and the log are compared.
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr && !m_win->nodeAttach().onConnectArmed(); }));
    struct Case {
        int state;
        int textId;          // 0: text unchanged
        // 64 bits wide because 0x80000005 does not fit a signed 32-bit integer; it would turn
        // negative there and no longer compare equal.
        std::int64_t colour; // row colour after the rebuild
        bool releases;
        bool offline; // offline view requested
        bool logs;
        int pending;
    } cases[] = {
        {0, 17060, 255, true, true, true, -1},    {2, 17062, 255, true, true, true, -1},
        {6, 17066, 255, true, true, true, -1},    {10, 17070, 255, true, true, true, -1},
        {5, 17065, 0, true, false, false, -1},    {9, 17069, 0, true, false, false, -1},
        {3, 0, 0xFFFF, false, false, false, -1},  {7, 0, 0xFFFF, false, false, false, -1},
        {11, 0, 0xFFFF, false, false, false, -1}, {1, 17061, 0x80000005, false, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // A marker text, so that a state which leaves the message alone can be told from one that
        // sets it.
        m_win->offlineSubForm()->setDisplayMsg(QStringLiteral("before"));
        // The counters and the log keep growing from case to case, so each case compares against
        // its own starting values.
        const int released = m_win->toolWindows().releaseCount();
        const int offline = m_win->panelHost().offlineViewRequests();
        const QString log = m_win->driverEventFeed().messageLog()->LogText();
        m_win->networkStates().m_netSuper_NetworkChanged(adapter(), c.state);
        EXPECT_EQ(m_win->offlineSubForm()->DisplayMsg(),
                  c.textId ? common::LoadResString(c.textId) : QStringLiteral("before"));
        EXPECT_EQ(m_win->networkStates().lastNetworkRowColour(), c.colour);
        EXPECT_EQ(m_win->toolWindows().releaseCount() > released, c.releases);
        EXPECT_EQ(m_win->panelHost().offlineViewRequests() > offline, c.offline);
        EXPECT_EQ(m_win->driverEventFeed().messageLog()->LogText() != log, c.logs);
        if (c.logs) {
            EXPECT_TRUE(lastLogLine().contains(QStringLiteral("COM3:  ")));
        }
        EXPECT_EQ(m_win->session().pendingNode(), c.pending);
        // The row was coloured after the tree's rebuild: the row there now has it.
        const int row = m_win->nodeTree()->FindRow(QStringLiteral("Net-1"));
        // FindRow() answers 0 when the key is not found; going on would check the colour of the
        // wrong row.
        ASSERT_NE(row, 0);
        EXPECT_EQ(m_win->nodeTree()->CellBackColor(row, 0), Tree::colorFromLong(c.colour));
        // State 1 has left node 1 pending. Clearing it keeps one case from reaching into the next
        // and stops an attach from following.
        m_win->session().setPendingNode(-1);
    }
}

TEST_F(MainWindowTest, NetworkChangedIgnoresClosedAdapters) {
    start(Scenario::builtIn());
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    // Taken while the port is still open, because the handler is to be called with an adapter that
    // has closed since.
    netlib::NetAdapter* old = adapter();
    m_net->setPortsOpen(false);
    ASSERT_FALSE(old->IsOpen());
    m_win->offlineSubForm()->setDisplayMsg(QStringLiteral("before"));
    const int released = m_win->toolWindows().releaseCount();
    const QString log = m_win->driverEventFeed().messageLog()->LogText();
    // On an open adapter each of these states sets a text, and state 1 also makes a node pending,
    // so a missing check for the closed port would show up in at least one expectation.
    for (int state : {0, 1, 2, 5, 9}) {
        m_win->networkStates().m_netSuper_NetworkChanged(old, state);
        EXPECT_EQ(m_win->offlineSubForm()->DisplayMsg(), QStringLiteral("before"));
        EXPECT_EQ(m_win->toolWindows().releaseCount(), released);
        EXPECT_EQ(m_win->driverEventFeed().messageLog()->LogText(), log);
        EXPECT_EQ(m_win->session().pendingNode(), -1);
    }
}

// The first node alone decides. Axis B in second place is a supported motor, yet outside developer
// mode nothing becomes pending and message 17072 is shown; in developer mode node 1 becomes
// pending although it is of another type.
TEST_F(MainWindowTest, FirstNodeTypeRule) {
    NodeSpec other = motor(QStringLiteral("Other"), 0);
    other.className = QStringLiteral("nodeBrixelMotor");
    other.nodeType = 95;
    for (bool devMode : {false, true}) {
        SCOPED_TRACE(devMode);
        XmlRegShimware::XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"),
                                       devMode ? QStringLiteral("1") : QStringLiteral("0"));
        start(scenarioWith({other, motor(QStringLiteral("Axis B"), 1)}));
        // The adapter is null until the network has been found, hence the test of the pointer
        // before its members are used. Both nodes must be listed before the rule is tried.
        ASSERT_TRUE(
            runUntil([&] { return adapter() && adapter()->IsOpen() && adapter()->NodeList().Count() == 2; }));
        // Drops whatever going online left pending, so that the value checked below comes from the
        // direct calls.
        m_win->session().setPendingNode(-1);
        // State 5 switches the scope panel's Initializing on. Without this step, finding it off
        // after state 1 would prove nothing.
        m_win->networkStates().m_netSuper_NetworkChanged(adapter(), 5);
        ASSERT_TRUE(scope()->property("Initializing").toBool());
        m_win->networkStates().m_netSuper_NetworkChanged(adapter(), 1);
        if (devMode) {
            EXPECT_EQ(m_win->session().pendingNode(), 1);
        } else {
            EXPECT_EQ(m_win->session().pendingNode(), -1);
            EXPECT_EQ(m_win->offlineSubForm()->DisplayMsg(), common::LoadResString(17072));
            // No attach follows: the scope panel is told that testing the communication is over.
            EXPECT_FALSE(scope()->property("Initializing").toBool());
        }
        // The window goes first because it works with the network, then the driver library's
        // pointer is cleared, and the network is destroyed last. In another order something would
        // still refer to a destroyed object when the second pass starts.
        m_win.reset();
        netlib::setDriverNetLib(nullptr);
        m_net.reset();
    }
}

TEST_F(MainWindowTest, NetworkErrorTexts) {
    start(Scenario::builtIn());
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    // The codes have the top bit set and exceed the largest signed 32-bit value, hence the cast:
    // 0x80040107 becomes -2147221241.
    const std::int32_t invalidMove = static_cast<std::int32_t>(0x80040107u);
    // The address picks the prefix: -1 gives none, 16 gives "Host: ", and the others name the
    // node, up to 15 here. The last row is an error that has nothing to do with a move, so the
    // scope panel must hear of no move problem.
    struct Case {
        std::int32_t address;
        std::int32_t code;
        QString prefix;
        QString moveProblem;
    } cases[] = {
        {-1, invalidMove, QString(), QStringLiteral("Invalid Move Attempted")},
        {16, static_cast<std::int32_t>(0x8004010Au), QStringLiteral("Host: "),
         QStringLiteral("Move When Not Enabled")},
        {15, static_cast<std::int32_t>(0x80040106u), QStringLiteral("Node 15: "),
         QStringLiteral("Move Buffer Full")},
        {2, static_cast<std::int32_t>(0x80040108u), QStringLiteral("Node 2: "),
         QStringLiteral("Move Attempted When E-Stopped")},
        {3, static_cast<std::int32_t>(0x80040109u), QStringLiteral("Node 3: "),
         QStringLiteral("Move Out Of Range")},
        {1, static_cast<std::int32_t>(0x80040200u), QStringLiteral("Node 1: "), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Forgets the calls of the earlier cases; otherwise their MoveProblem entries would make
        // the last case fail.
        scope()->clearCalls();
        m_win->networkStates().m_netSuper_NetworkError(adapter(), {0, c.address, c.code});
        EXPECT_TRUE(
            lastLogLine().endsWith(QStringLiteral("COM3:  ") + c.prefix + adapter()->ErrorText(c.code)))
            << lastLogLine().toStdString();
        const QStringList calls = scope()->callLog();
        if (c.moveProblem.isEmpty())
            EXPECT_TRUE(calls.filter(QStringLiteral("MoveProblem")).isEmpty());
        else
            EXPECT_TRUE(calls.contains(QStringLiteral("let MoveProblem=") + c.moveProblem));
        EXPECT_TRUE(m_win->session().requests().driveState);
    }
}

TEST(FirmwareClassification, Bounds) {
    using F = NodeAttach::FirmwareClass;
    // The pairs sit on both sides of each limit: 0x0106FFFF is old and 0x01070000 current,
    // 0x0107FFFF is current and 0x01080000 too new. 0xFFFFFFFF guards the unsigned comparison,
    // since as a signed number it would be -1 and count as old.
    struct Case {
        std::uint32_t fw;
        F expected;
    } cases[] = {{0x01080000u, F::TooNew}, {0x0107FFFFu, F::Current}, {0x01070000u, F::Current},
                 {0x0106FFFFu, F::Old},    {0x00090000u, F::Old},     {0xFFFFFFFFu, F::TooNew}};
    for (const Case& c : cases)
        EXPECT_EQ(NodeAttach::classifyFirmware(c.fw), c.expected) << std::hex << c.fw;
}

// 0x0106FFFF is the highest version still classed as old. Such a node is attached all the same and
// the scope panel's frame carries the note, whereas a node that is too new gets no binding.
TEST_F(MainWindowTest, OldFirmwareGetsTheNote) {
    start(scenarioWith({motor(QStringLiteral("Old"), 0, 0x0106FFFF)}));
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    EXPECT_TRUE(m_win->session().firmwareOld());
    EXPECT_TRUE(scope()->callLog().contains(QStringLiteral("let FrameText=") +
                                            NodeAttach::withProgramName(common::LoadResString(4094))));
}

TEST_F(MainWindowTest, TooNewFirmwareIsShownOfflineAndNotBound) {
    start(scenarioWith({motor(QStringLiteral("New"), 0, 0x01080000)}));
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    // Time for further ticks, so that a message repeated on every tick would be counted below.
    m_clock.clock.advanceMs(200);
    EXPECT_TRUE(m_win->session().firmwareTooNew());
    EXPECT_EQ(m_win->session().currentMotor(), nullptr);
    ASSERT_EQ(m_dialogs.shown.size(), 1u) << "one message, not one per tick";
    EXPECT_EQ(m_dialogs.shown[0].text, NodeAttach::withProgramName(common::LoadResString(4092)));
    EXPECT_EQ(m_win->toolWindows().reattachCount(), 0) << "no tool window is bound to an unusable node";
    EXPECT_FALSE(scope()->isAttached());
    // No attach follows: the scope panel is told that testing the communication is over.
    EXPECT_FALSE(scope()->property("Initializing").toBool());
    EXPECT_TRUE(m_win->offlineSubForm()->isVisible());
    EXPECT_EQ(m_win->offlineSubForm()->nameText(), QStringLiteral("New"));
    EXPECT_EQ(m_win->offlineSubForm()->descText(), common::LoadResString(4098));
}

// A node of another type becomes the current node but not the current motor. Unlike a node with
// too new firmware it is still handed to the tool windows, and the on-connect prompts are left
// out.
TEST_F(MainWindowTest, NodeOfAnotherTypeInDeveloperMode) {
    XmlRegShimware::XmlSaveSetting(QStringLiteral("VadezOro\\SWdev"), QStringLiteral("1"));
    NodeSpec other = motor(QStringLiteral("Other"), 0);
    other.className = QStringLiteral("nodeBrixelMotor");
    other.nodeType = 95;
    start(scenarioWith({other}));
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    m_clock.clock.advanceMs(10); // the node's view follows once the attach's tick has returned
    EXPECT_EQ(m_win->session().currentMotor(), nullptr);
    EXPECT_EQ(m_net->TimingSetting(), 2000);
    EXPECT_GE(m_win->toolWindows().reattachCount(), 1);
    EXPECT_FALSE(m_win->nodeAttach().onConnectArmed());
    EXPECT_EQ(m_win->offlineSubForm()->descText(), common::LoadResString(4096));
}

TEST_F(MainWindowTest, AccessLevelBelowTwoSkipsThePrompts) {
    Scenario s = Scenario::builtIn();
    s.hubs.first().accessLevel = 1;
    start(s);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    EXPECT_FALSE(m_win->nodeAttach().onConnectArmed());
    // With no prompts to wait for, the scope panel has the node as soon as it is current; at level
    // 2 it is still unattached at this point.
    EXPECT_TRUE(scope()->isAttached());
}

TEST_F(MainWindowTest, InterruptedTuningRunResetsTheNodeOnce) {
    start(Scenario::builtIn());
    // Set on the node's side, as the motor itself reports it.
    auto setOptimizerRunning = [&] {
        // The field supplies its own bit position and width, so just that flag is written and the
        // other bits of the parameter stay as they are.
        netlib::ValueObj* v = netlib::sim::SimControl::node(*m_net, 3, 0)->param(168);
        netlib::FieldObj* f = v->Field(QStringLiteral("Optimizer Running"));
        v->setBitsFromNode(f->BitPosition(), f->BitWidth(), 1);
    };
    // Set before the clock is moved on, so that the flag is already there when the node comes to
    // be attached.
    setOptimizerRunning();
    // The flag is set again on every reload, as on a node whose flag survives its reset.
    int resets = 0;
    QObject::connect(m_net->NetSupervisor(), &netlib::NetSupervisor::NetworkChanged,
                     [&](netlib::NetAdapter*, int state) {
                         // State 2 is counted as a reset, and state 1, the network found again,
                         // raises the flag once more. A window that went by the flag alone would
                         // therefore reset the node over and over.
                         if (state == 2) ++resets;
                         if (state == 1) setOptimizerRunning();
                     });
    // A fixed long run instead of a wait for the attach, because a second reset could come after
    // the node is first in use.
    m_clock.clock.advanceMs(10000);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(m_win->session().currentNode(), m_net->Nodes().Item(1)) << "used after the one reset";
}

TEST_F(MainWindowTest, PendingIndexBeyondAndBad) {
    start(Scenario::builtIn());
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr && !m_win->nodeAttach().onConnectArmed(); }));
    // The network has two nodes, so 7 points past the end of the list.
    m_win->session().setPendingNode(7);
    m_clock.clock.advanceMs(60);
    EXPECT_EQ(m_win->session().currentNode(), m_net->Nodes().Item(1)) << "an index beyond the list attaches node 1";
    EXPECT_EQ(m_win->session().pendingNode(), -1);

    // Nodes are counted from 1, so 0 names none. The request must still be cleared, or it would be
    // tried again on later ticks.
    m_win->session().setPendingNode(0);
    m_clock.clock.advanceMs(60);
    EXPECT_EQ(m_win->session().pendingNode(), -1) << "served whatever the outcome";
}

TEST_F(MainWindowTest, DriverEventLines) {
    start(Scenario::builtIn());
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    // The second node, not the attached one, so the lines must take name and number from the node
    // of the event and not from the session.
    netlib::PhysDriveObj* node = m_net->Nodes().Item(2);
    const QString nn = QString::number(node->NodeNumber());

    m_win->driverEventFeed().m_zuqDrvEvts_CommError(node, 1500, 0);
    EXPECT_TRUE(lastLogLine().endsWith(m_net->CommErrorText(1500) + QStringLiteral(" @ ") + nn));
    m_win->driverEventFeed().m_zuqDrvEvts_CommErrorMsg(node, QStringLiteral("bad frame"));
    EXPECT_TRUE(lastLogLine().endsWith(QStringLiteral("COM3:  Axis B error: bad frame")));
    const QString before = m_win->driverEventFeed().messageLog()->LogText();
    m_win->driverEventFeed().m_zuqDrvEvts_CommErrorMsg(nullptr, QStringLiteral("x"));
    EXPECT_EQ(m_win->driverEventFeed().messageLog()->LogText(), before) << "no line when the adapter cannot be read";

    // Without a network object the code is shown in hexadecimal.
    m_win->setNetworkRef(nullptr);
    // The same code as above, now without the library to supply its text: 1500 is 5 * 256 + 13 *
    // 16 + 12, written 0x5DC.
    m_win->driverEventFeed().m_zuqDrvEvts_CommError(node, 1500, 0);
    EXPECT_TRUE(lastLogLine().endsWith(QStringLiteral("CommError # 0x5DC @ ") + nn));
}

// The same message number carries both events and its second value tells them apart: 4 logs the
// suspend and takes the network out of activity, 18 logs the resume.
TEST_F(MainWindowTest, PowerEvents) {
    start(Scenario::builtIn());
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr; }));
    m_win->WinHook1_Message(0x218, 4);
    EXPECT_TRUE(lastLogLine().endsWith(QStringLiteral("System suspending...")));
    EXPECT_FALSE(adapter()->NetworkActive());
    m_win->WinHook1_Message(0x218, 18);
    EXPECT_TRUE(lastLogLine().endsWith(QStringLiteral("System resuming...")));
}

TEST_F(MainWindowTest, UnloadOrder) {
    start(Scenario::builtIn());
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr && !m_win->nodeAttach().onConnectArmed(); }));
    // A QPointer turns null when its object is destroyed, which lets the test see whether the log
    // still exists at any point of the unload.
    QPointer<MsgForm> log = m_win->driverEventFeed().messageLog();
    ASSERT_FALSE(log.isNull());
    // What the world looks like when the scope panel first lets go of the node.
    bool released = false;
    bool portsOpenAtRelease = false;
    bool logOpenAtRelease = false;
    // The order can be seen only from inside the unload, so the observer records the state at the
    // scope panel's first release. Later releases are ignored, as they would overwrite it with the
    // state after the ports have closed.
    StandInWindow::setCallObserver([&](const StandInWindow& w, const StandInWindow::Call& c) {
        if (released || w.typeName() != QLatin1String("ScopeFormOwz") ||
            c.kind != StandInWindow::Call::Release)
            return;
        released = true;
        portsOpenAtRelease = m_net->PortsOpen();
        logOpenAtRelease = !log.isNull();
    });
    m_win->Form_Unload();
    ASSERT_TRUE(released);
    EXPECT_TRUE(portsOpenAtRelease) << "the panels let go before the ports close";
    EXPECT_TRUE(logOpenAtRelease) << "the message log closes last";
    EXPECT_FALSE(m_net->PortsOpen());
    EXPECT_EQ(m_win->session().network(), nullptr);
    EXPECT_TRUE(log.isNull());
    EXPECT_EQ(m_win->session().pendingNode(), -1);
}

// The width is held between 1500 twips and the window's width less 1500, both ends included. At 15
// twips a pixel, a window 800 pixels wide gives 12000 - 1500 = 10500 as the upper limit. The 2000
// case needs a window at least 3500 twips wide to pass through unchanged.
TEST_F(MainWindowTest, SizeControlsClamps) {
    start(Scenario::builtIn());
    const float upper = static_cast<float>(common::Twips::fromPixelsX(m_win->width())) - 1500;
    const struct {
        float asked;
        float taken;
    } cases[] = {{1000, 1500}, {1500, 1500}, {2000, 2000}, {upper, upper}, {1e6f, upper}};
    for (const auto& c : cases) {
        // SizeControls() writes the width it really used back into its argument, so each case
        // passes a copy of its own.
        float w = c.asked;
        m_win->SizeControls(w);
        EXPECT_FLOAT_EQ(w, c.taken) << c.asked;
        EXPECT_EQ(m_win->nodeTree()->width(), common::Twips::toPixelsX(c.taken)) << c.asked;
    }
}

} // namespace
