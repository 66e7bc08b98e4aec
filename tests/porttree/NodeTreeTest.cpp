/*
 * Tests NodeTree, which lists networks and their nodes as rows of a tree control, first through
 * its static rules and then on a simulated network. In the fixture, open() builds the hubs and
 * gives the same network to the driver layer and the session, and AssignNetsToForm then fills the
 * rows. Row keys such as "Net-2" and "Node-5" tie the parts together: clicks, captions, images and
 * renames find their network or node by that number. A click just raises a request in the session,
 * and ProcessTreeClick later turns it into a pending node. Most checks read the tree, the session
 * or the settings store afterwards.
 */
#include "halvane/main/NodeTree.h"

#include "halvane/main/MainSession.h"
#include "support/RecordingLog.h"

#include "controls/Tree.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/FaultInjection.h"
#include "netlib/sim/Scenario.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

using namespace halvane;

using controls::Tree;

using netlib::sim::HubSpec;
using netlib::sim::NodeSpec;
using netlib::sim::Scenario;

namespace {

// ---- Pure rules -----------------------------------------------------------------

TEST(NodeTreeRules, StateImages) {
    const auto table = NodeTree::FillStateImageTable();
    // At rest the image is the state plus one, so state 3 gives 4. The enable request changes
    // state 10 from 11 to 19 but leaves state 2 alone. Values outside the table give the result of
    // the nearest entry: 27 and 99 match state 26, -4 matches state 0, and motion 9 matches motion
    // 3.
    const struct {
        int state, inMotion;
        bool enableReq;
        int image;
    } cases[] = {
        {0, 0, false, 1},
        {3, 0, false, 4},
        {17, 0, false, 18}, // state s shows icon 400 + s
        {10, 0, true, 19},
        {10, 2, true, 19}, // shutdown with the enable request on
        {10, 0, false, 11},
        {2, 3, false, 17},
        {2, 1, false, 15},
        {3, 1, false, 13},
        {3, 3, false, 18},
        {22, 2, false, 2},
        {18, 1, false, 11},
        {26, 3, false, 11},
        {20, 0, false, 21},
        {21, 0, false, 22},
        {23, 0, false, 24}, // no image in the list
        {3, -1, false, 4},
        {2, -1, true, 3}, // no "In Motion" field: column 0
        // Out of the table: held to its nearest entry instead of failing.
        {27, 0, false, 11},
        {99, 0, false, 11},
        {-4, 0, false, 1},
        {2, 9, false, 17},
        {3, 4, false, 18},
        {99, 0, true, 11},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NodeTree::StateImageOf(table, c.state, c.inMotion, c.enableReq), c.image)
            << "state " << c.state << " motion " << c.inMotion << " enableReq " << c.enableReq;
}

TEST(NodeTreeRules, NetworkRowCaptions) {
    // Kind 1 gives the rear USB caption whatever the power value is. For the hub kinds, powered
    // picks the suffix: 1 for 24 V, 0 for USB, and -1 for none, when the power is not known.
    // Without a live network, kind and power are both ignored.
    const struct {
        bool live;
        int kind, powered;
        QString expected;
    } cases[] = {
        {true, 1, 1, "COM3 - Rear USB:  Found"},
        {true, 2, 1, "COM3 - Vyq Hub (24V Power):  Found"},
        {true, 0, 0, "COM3 - Vyq Hub (USB Power):  Found"},
        {true, 2, -1, "COM3 - Vyq Hub:  Found"},
        {false, 1, 1, "COM3:  Found"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NodeTree::AdapterTextOf(QStringLiteral("COM3"), c.live, c.kind, c.powered,
                                          QStringLiteral("Found")),
                  c.expected);
}

TEST(NodeTreeRules, UserIdChecks) {
    // The limit of 25 applies after trimming, so 27 typed characters with a blank at each end
    // still pass. Blanks alone are accepted and give an empty ID; it is up to the caller to treat
    // that as no name. The escape character's literal is split in two because \x would otherwise
    // take the following f as another hex digit.
    const struct {
        QString typed;
        bool ok;
        QString id;
    } cases[] = {
        {"  Lift  ", true, "Lift"},
        {"   ", true, ""},
        {QString(25, 'x'), true, QString(25, 'x')},
        {" " + QString(25, 'x') + " ", true, QString(25, 'x')},
        {QString(26, 'x'), false, ""},
        {"Li\tft", false, ""},
        {"Li\x1b"
         "ft",
         false, ""},
    };
    for (const auto& c : cases) {
        QString id;
        EXPECT_EQ(NodeTree::CheckUserID(c.typed, id), c.ok) << c.typed.toStdString();
        // The ID is compared just for accepted input; what a refused call leaves in it is not part
        // of the rule.
        if (c.ok) {
            EXPECT_EQ(id, c.id);
        }
    }
}

// ---- On a simulated network ---------------------------------------------------------

NodeSpec node(const QString& cls, int address, const QString& id, int type = 96) {
    NodeSpec n;
    n.className = cls;
    n.address = address;
    n.userId = id;
    n.nodeType = type;
    return n;
}

/// Three hubs: COM3 powered with two motors and a node of a class the tree does
/// not list; COM5 with one other-edition motor; COM7 without 24 V with two motors.
Scenario threeHubs() {
    Scenario s;
    s.name = QStringLiteral("tree");
    HubSpec h3;
    h3.port = 3;
    h3.nodes = {node("nodeZORBMotor", 0, "Axis A"), node("nodeZORBMotor", 1, "Axis B"),
                node("DriveVirgin", 2, "blank", 0)};
    HubSpec h5;
    h5.port = 5;
    h5.nodes = {node("nodeBrixelMotor", 0, "Other", 95)};
    HubSpec h7;
    h7.port = 7;
    h7.powered24V = false;
    h7.nodes = {node("nodeZORBMotor", 0, "Lift"), node("nodeZORBMotor", 1, "Gate")};
    // Nodes are numbered from 1 across the hubs in this order: 1 to 3 on COM3, 4 on COM5, 5 and 6
    // on COM7. The tests below rely on these numbers, so adding or moving a node shifts the keys
    // they use.
    s.hubs = {h3, h5, h7};
    return s;
}

// online is declared first and so destroyed last, after the objects that point into its network.
// nodeTree follows tree, so it goes before the control it works on. net is borrowed from online
// and owns nothing.
class NodeTreeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.Open(QStringLiteral("PorttreeTree"), dir.path());
        // Registered before the NodeTree is created, so that whatever it reads or writes goes to
        // the temporary store.
        XmlRegShimware::SetSettingsStore(&store);
        tree.resize(320, 240);
        nodeTree = std::make_unique<NodeTree>(&tree, session, log, &tree);
        nodeTree->connectEvents();
        nodeTree->LoadImages();
    }
    // These three settings live outside the fixture. Left in place, a planted driver failure would
    // reach the next test, and the two pointers would refer to objects that are about to be
    // destroyed.
    void TearDown() override {
        netlib::sim::FaultInjection::reset();
        netlib::setDriverNetLib(nullptr);
        XmlRegShimware::SetSettingsStore(nullptr);
    }
    void open(const Scenario& s, const QString& ports) {
        // Assigning the new host alone would build it while the old one still existed, because
        // make_unique runs before the assignment releases the old object.
        online.reset(); // a network of its own per test; an earlier one and its clock go first
        online = std::make_unique<testsupport::PanelTestHost>(s, ports);
        net = &online->net();
        netlib::setDriverNetLib(net);
        session.setNetwork(net);
    }
    int row(const QString& key) const { return tree.FindRow(key); }
    QString caption(const QString& key) const { return tree.CellCaption(row(key), 0); }
    // k counts from 1, like the number in the row key, so nodeAt(5) is the node of row "Node-5".
    netlib::PhysDriveObj* nodeAt(int k) const { return net->Nodes().Item(k); }
    // Plays a click in the two steps the application uses. The handler must leave a request
    // behind; the helper then clears the flag and runs the processing itself, in place of the main
    // window.
    void click(const QString& key) {
        tree.SelectRow(row(key));
        nodeTree->NodeTreeView_Click();
        ASSERT_TRUE(session.requests().treeClick);
        session.requests().treeClick = false;
        nodeTree->ProcessTreeClick();
    }
    QString setting(const QString& key) const { return store.GetValue(key, QStringLiteral("<none>")); }

    std::unique_ptr<testsupport::PanelTestHost> online;
    QTemporaryDir dir;
    netlib::XmlRegStore store;
    testsupport::ScriptedDialogs dialogs;
    netlib::NetLib* net = nullptr;
    Tree tree;
    std::unique_ptr<NodeTree> nodeTree;
    MainSession session;
    RecordingLog log;
};

TEST_F(NodeTreeFixture, NoNetworkShowsOneRedRowThatDoesNothing) {
    open(Scenario::none(), QString());
    nodeTree->AssignNetsToForm();
    ASSERT_EQ(tree.RowCount(), 1);
    const int r = tree.RowAt(0);
    // The placeholder row has a node key with the number 0. Real nodes count from 1, so clicking
    // it finds no node and the pending node stays -1.
    EXPECT_EQ(tree.RowData(r), QStringLiteral("Node-0"));
    EXPECT_EQ(tree.CellCaption(r, 0), QStringLiteral("No Port Selected"));
    EXPECT_EQ(tree.CellForeColor(r, 0), QColor(Qt::white));
    EXPECT_EQ(tree.CellBackColor(r, 0), QColor(Qt::red));

    click(QStringLiteral("Node-0"));
    EXPECT_EQ(session.pendingNode(), -1);
    tree.show();
    // 13 is the code of the Enter key, which opens the rename editor on a real node. The tree is
    // shown first, so that a hidden control is not the reason why no editor opens.
    nodeTree->NodeTreeView_KeyDown(13, 0);
    EXPECT_FALSE(tree.IsEditing());
    EXPECT_FALSE(nodeTree->RenameInProgress());
}

TEST_F(NodeTreeFixture, RebuildListsNetworksAndNodesByKey) {
    open(threeHubs(), QStringLiteral("3;5;7"));
    ASSERT_EQ(net->Networks().Count(), 3);
    nodeTree->AssignNetsToForm();

    QStringList keys;
    for (int i = 0; i < tree.RowCount(); ++i)
        keys << tree.RowData(tree.RowAt(i));
    EXPECT_EQ(keys,
              (QStringList{"Net-1", "Node-1", "Node-2", "Net-2", "Node-4", "Net-3", "Node-5", "Node-6"}))
        << "the unlisted node gets no row but keeps its number";
    auto* n1 = net->Networks().Item(1);
    auto* n2 = net->Networks().Item(2);
    auto* n3 = net->Networks().Item(3);
    EXPECT_EQ(caption("Net-1"), QStringLiteral("COM3 - Vyq Hub (24V Power):  ") + n1->StateText());
    EXPECT_EQ(caption("Net-2"), QStringLiteral("COM5 - Rear USB:  ") + n2->StateText());
    EXPECT_EQ(caption("Net-3"), QStringLiteral("COM7 - Vyq Hub (USB Power):  ") + n3->StateText());
    // The number before the name is 16 for each hub in front plus the address on the hub: the
    // third hub's node at address 1 shows 2 * 16 + 1 = 33, and the second hub's node at address 0
    // shows 16.
    EXPECT_EQ(caption("Node-1"), QStringLiteral("00: Axis A"));
    EXPECT_EQ(caption("Node-4"), QStringLiteral("16: Other"));
    EXPECT_EQ(caption("Node-6"), QStringLiteral("33: Gate"));
    EXPECT_EQ(session.adapter(), n3) << "m_adapter holds the last network";
    EXPECT_FALSE(tree.CellBackColor(row("Net-1"), 0).isValid()) << "window background";
    EXPECT_EQ(tree.CellImage(row("Node-1"), 0), nodeTree->NodeStateImage(nodeAt(1)));
    // A second check that does not go through NodeStateImage: a node at rest shows its state plus
    // one.
    EXPECT_EQ(tree.CellImage(row("Node-1"), 0), nodeAt(1)->NodeState() + 1);

    EXPECT_EQ(nodeTree->NodeIndex(nodeAt(5)), 5);
    EXPECT_EQ(nodeTree->NodeKey(nodeAt(5)), QStringLiteral("Node-5"));
    EXPECT_EQ(nodeTree->NodeIndex(nullptr), -1);
    EXPECT_EQ(nodeTree->NodeKey(nullptr), QString());

    // Without the application view the hub's power is not asked for.
    session.dropNetwork();
    EXPECT_EQ(nodeTree->AdapterText(n1), QStringLiteral("COM3 - Vyq Hub:  ") + n1->StateText());

    tree.show();
    tree.SelectRow(row("Node-2"));
    tree.grab().save(testsupport::screenPath(QStringLiteral("NodeTree")));
}

TEST_F(NodeTreeFixture, KeysSplitIntoPrefixAndNumber) {
    open(Scenario::none(), QString());
    // No AssignNetsToForm call comes before this, so the test adds the column that its rows need.
    tree.AddColumn(QString());
    const struct {
        QString data;
        bool ok;
        QString prefix, rest;
    } cases[] = {{"Net-3", true, "Net-", "3"},
                 {"Node-12", true, "Node-", "12"},
                 {"Node-1-2", false, "", ""},
                 {"Node", false, "", ""}};
    for (const auto& c : cases) {
        // Both outputs start with a known word, so the checks can tell that a refused key leaves
        // them as they were. An accepted key keeps the dash in the prefix: "Node-12" gives "Node-"
        // and "12".
        QString prefix = QStringLiteral("old"), rest = QStringLiteral("old");
        EXPECT_EQ(nodeTree->ParseTreeKey(tree.AddRow(c.data, c.data), prefix, rest), c.ok)
            << c.data.toStdString();
        EXPECT_EQ(prefix, c.ok ? c.prefix : QStringLiteral("old"));
        EXPECT_EQ(rest, c.ok ? c.rest : QStringLiteral("old"));
    }
    QString p, r;
    EXPECT_FALSE(nodeTree->ParseTreeKey(0, p, r));
}

TEST_F(NodeTreeFixture, ClicksMakeThePendingNodeAndRememberIt) {
    open(threeHubs(), QStringLiteral("3;5;7"));
    nodeTree->AssignNetsToForm();
    // The current node decides what a click means: a different node becomes pending, while a click
    // on this one changes nothing but the remembered row.
    session.setCurrentNode(nodeAt(1));

    click(QStringLiteral("Node-2"));
    EXPECT_EQ(session.pendingNode(), 2);
    EXPECT_EQ(setting("VadezOro\\lastNode"), QStringLiteral("Node-2"));
    EXPECT_EQ(setting("VadezOro\\lastNode2"), QStringLiteral("Node-2"));
    EXPECT_EQ(setting("VadezOro\\TreeIndex"), QStringLiteral("2"));
    EXPECT_TRUE(log.traces.contains(
        QStringLiteral(".NodeTreeView clicked: Node-2, drv indx=2, handle=%1").arg(row("Node-2"))));
    EXPECT_FALSE(session.busy());

    // Reset by hand so that a -1 after the next click proves the click set nothing, and is not
    // confused with the earlier 2.
    session.setPendingNode(-1);
    click(QStringLiteral("Node-1")); // the current node
    EXPECT_EQ(session.pendingNode(), -1);
    EXPECT_EQ(setting("VadezOro\\lastNode"), QStringLiteral("Node-1"));

    click(QStringLiteral("Net-2"));
    EXPECT_EQ(session.pendingNode(), -1);
    EXPECT_EQ(setting("VadezOro\\lastNode"), QStringLiteral("Node-1"));

    // The stale row below falls back to node 1. Were node 1 still current, the click would leave
    // the pending node at -1 and the fallback could not be seen.
    session.setCurrentNode(nodeAt(2));
    tree.AddRow(QStringLiteral("Node-42"), QStringLiteral("stale row"));
    click(QStringLiteral("Node-42"));
    EXPECT_EQ(session.pendingNode(), 1) << "a number past the node count selects node 1";

    session.setPendingNode(-1);
    // Two dashes make the key unreadable, so the click must end in a log line and leave the
    // pending node unset.
    tree.AddRow(QStringLiteral("Node-1-2"), QStringLiteral("bad"));
    click(QStringLiteral("Node-1-2"));
    EXPECT_EQ(session.pendingNode(), -1);
    EXPECT_TRUE(net->Logger()->recentLines().last().contains(
        QStringLiteral("frmHalvaneMain.Tree Click - bad user data")));

    // The click must neither act nor clear the flag, since whoever made the window busy is the one
    // to release it.
    session.setBusy(true);
    click(QStringLiteral("Node-4"));
    EXPECT_EQ(session.pendingNode(), -1) << "a busy window leaves the click alone";
    EXPECT_TRUE(session.busy());
}

TEST_F(NodeTreeFixture, SelectTreeNodeFollowsTheAttachedNode) {
    open(threeHubs(), QStringLiteral("3;5;7"));
    nodeTree->AssignNetsToForm();
    nodeTree->SelectTreeNode(QStringLiteral("Node-5"));
    EXPECT_EQ(tree.SelectedCount(), 0) << "no current node: nothing is selected";
    session.setCurrentNode(nodeAt(5));
    // Cleared before each call, so that a true value afterwards comes from that call.
    session.requests().title = false;
    nodeTree->SelectTreeNode(QStringLiteral("Node-5"));
    EXPECT_EQ(tree.SelectedRow(0), row("Node-5"));
    EXPECT_TRUE(session.requests().title);
    session.requests().title = false;
    nodeTree->SelectTreeNode(QStringLiteral("Net-1"));
    EXPECT_EQ(tree.SelectedRow(0), row("Node-5")) << "network rows are not selected";
    EXPECT_TRUE(session.requests().title) << "every selection asks for the title";
    // The busy flag and screen updates must be back to normal after selecting: a window left busy
    // would ignore clicks, and a tree with updates off would stop repainting.
    EXPECT_FALSE(session.busy());
    EXPECT_TRUE(tree.updatesEnabled());
}

TEST_F(NodeTreeFixture, RenameWritesTheCheckedNameOfTheEditedNode) {
    open(threeHubs(), QStringLiteral("3;5;7"));
    nodeTree->AssignNetsToForm();
    session.setCurrentNode(nodeAt(1));
    tree.show();

    // Through the control: Enter opens the editor on the bare user ID.
    tree.SelectRow(row("Node-1"));
    // The key goes to the control itself, so this part also covers the event connections made in
    // SetUp. Later steps call the handlers directly.
    QTest::keyClick(&tree, Qt::Key_Return);
    auto* editor = tree.findChild<QLineEdit*>(QStringLiteral("treeCellEditor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Axis A"));
    EXPECT_TRUE(nodeTree->RenameInProgress());
    editor->setText(QStringLiteral("  Lift  "));
    QTest::keyClick(editor, Qt::Key_Return);
    // Runs whatever the commit left queued before the name and the caption are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(nodeAt(1)->UserID(), QStringLiteral("Lift"));
    EXPECT_EQ(caption("Node-1"), QStringLiteral("00: Lift"));
    EXPECT_FALSE(nodeTree->RenameInProgress());

    const int r2 = row("Node-2");
    const QString name2 = nodeAt(2)->UserID();
    ASSERT_FALSE(name2.isEmpty());
    // CheckUserID accepts blanks and returns an empty ID, so keeping the old name is a rule of the
    // rename itself. It happens silently, whereas the name of 26 characters below brings up one
    // message.
    nodeTree->NodeTreeView_AfterCellEdit(r2, 0, QStringLiteral("   "));
    EXPECT_EQ(nodeAt(2)->UserID(), name2) << "nothing but blanks is no name: the motor keeps its own";
    EXPECT_EQ(caption("Node-2"), QStringLiteral("01: ") + name2);
    EXPECT_TRUE(dialogs.shown.empty());

    nodeTree->NodeTreeView_AfterCellEdit(r2, 0, QString(26, QLatin1Char('n')));
    EXPECT_EQ(nodeAt(2)->UserID(), name2) << "a name the node cannot keep is refused";
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(caption("Node-2"), QStringLiteral("01: ") + name2);

    // The access level of the node being renamed decides, not that of the current node.
    net->Networks().Item(2)->setAccessLevel(1);
    QString value;
    bool cancel = false;
    nodeTree->NodeTreeView_BeforeCellEdit(row("Node-4"), 0, value, cancel);
    EXPECT_TRUE(cancel);
    EXPECT_FALSE(nodeTree->RenameInProgress());
    // The handler is called although the edit was cancelled: the write has to be refused on its
    // own and not rely on the editor having stayed closed.
    nodeTree->NodeTreeView_AfterCellEdit(row("Node-4"), 0, QStringLiteral("Sneaky"));
    EXPECT_EQ(nodeAt(4)->UserID(), QStringLiteral("Other"));

    session.setCurrentNode(nodeAt(4)); // a current node at level 1 does not stop renaming another
    cancel = false;
    nodeTree->NodeTreeView_BeforeCellEdit(row("Node-5"), 0, value, cancel);
    EXPECT_FALSE(cancel);
    // The editor starts with the bare user ID, not the row's caption, which also carries the
    // address. This "Lift" is Node-5's own name from the scenario, not the one given to Node-1
    // above.
    EXPECT_EQ(value, QStringLiteral("Lift"));
    EXPECT_TRUE(nodeTree->RenameInProgress());
}

TEST_F(NodeTreeFixture, RowsFollowNameAndNetworkChangesBetweenRebuilds) {
    open(threeHubs(), QStringLiteral("3;5;7"));
    nodeTree->AssignNetsToForm();
    // The name is changed on the node, past the tree's editor; UpdateNodeCaption then brings the
    // row in line without a rebuild.
    nodeAt(6)->setUserID(QStringLiteral("Door"));
    EXPECT_TRUE(nodeTree->UpdateNodeCaption(nodeAt(6)));
    EXPECT_EQ(caption("Node-6"), QStringLiteral("33: Door"));
    EXPECT_FALSE(nodeTree->UpdateNodeCaption(nodeAt(3))) << "the unlisted node has no row";

    // A wrong caption is planted first, because the row already shows the right one and an update
    // that did nothing would otherwise pass. The image check below plants a 7 for the same reason.
    tree.SetCellCaption(row("Net-3"), 0, QStringLiteral("stale"));
    EXPECT_TRUE(nodeTree->UpdateNetworkRow(3, net->Networks().Item(3)));
    EXPECT_TRUE(caption("Net-3").startsWith(QStringLiteral("COM7 - Vyq Hub (USB Power):  ")));
    // No row has the key "Net-9". The false result reports the missing row, even though the
    // network passed along is a real one.
    EXPECT_FALSE(nodeTree->UpdateNetworkRow(9, net->Networks().Item(3)));

    tree.SetCellImage(row("Node-1"), 0, 7);
    nodeTree->UpdateNodeImages();
    EXPECT_EQ(tree.CellImage(row("Node-1"), 0), nodeTree->NodeStateImage(nodeAt(1)));
}

TEST_F(NodeTreeFixture, HubPowerAndBrakeStateFromTheDriver) {
    open(threeHubs(), QStringLiteral("3;5;7"));
    auto* hub3 = net->Networks().Item(1);
    EXPECT_EQ(nodeTree->BrakeInfo(0).visible, false) << "no current node";

    session.setCurrentNode(nodeAt(1));
    const struct {
        std::int32_t mode;
        int checked;
    } modes[] = {{0, 0}, {1, 1}, {2, 2}};
    for (const auto& m : modes) {
        // The mode is written through the driver and read back through BrakeInfo(1). The driver
        // counts hubs from 0, so its hub 0 is the one that Networks().Item(1) returns.
        ASSERT_EQ(netlib::infcBrakeControlSet(0, 1, m.mode), 0);
        const auto st = nodeTree->BrakeInfo(1);
        EXPECT_TRUE(st.visible);
        EXPECT_EQ(st.checked, m.checked) << "mode " << m.mode;
    }

    // A failed query must hide the brake setting instead of showing a made-up mode, and the reason
    // travels back in the trace text.
    netlib::sim::FaultInjection::failDriverCall(QStringLiteral("infcBrakeControlGet"), netlib::DrvErrFailed);
    const auto failed = nodeTree->BrakeInfo(0);
    EXPECT_FALSE(failed.visible);
    EXPECT_TRUE(failed.traceText.startsWith(QStringLiteral(".UpdateBrakeInfoProc failed get: ")));

    session.setCurrentNode(nodeAt(5)); // on the hub without 24 V
    EXPECT_FALSE(nodeTree->BrakeInfo(0).visible);

    // A failing power query counts as not powered.
    netlib::sim::FaultInjection::failDriverCall(QStringLiteral("infcCommUnitPowered"), netlib::DrvErrFailed);
    // This hub does have 24 V, so the USB caption can come from nothing but the failed query.
    // Compare the -1 case of the caption rules, where the power is not asked for and no suffix
    // appears.
    EXPECT_EQ(nodeTree->AdapterText(hub3),
              QStringLiteral("COM3 - Vyq Hub (USB Power):  ") + hub3->StateText());
    EXPECT_FALSE(nodeTree->CommUnitPowered());
}

} // namespace
