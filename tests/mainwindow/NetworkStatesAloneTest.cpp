// The network states without a main window: a session, a recording log and
// host, the tree's logic, an offline panel, a recording scope panel, a label
// and a port detector are all they need.

#include "common/StringTable.h"
#include "controls/Tree.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/NetworkStates.h"
#include "halvane/main/NodeTree.h"
#include "halvane/main/portDetector.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "panels/template/DalOwzTemplateCtl.h"
#include "support/PanelTestHost.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

using namespace halvane;

using controls::Tree;

namespace {

class RecordingStatesHost : public PanelArea, public ToolWindowRelease, public FilterMenu, public BrakeMenus {
public:
    bool hasHostedPanel() const override { return hosted; }
    void SetupOfflineView(bool force) override { calls << QStringLiteral("offline(%1)").arg(force); }
    void ReleaseToolWindows() override { calls << QStringLiteral("release"); }
    void UpdateFilterMenu() override { calls << QStringLiteral("filter"); }
    void UpdateBrakeInfoProc() override { calls << QStringLiteral("brakes"); }
    bool hosted = true;
    QStringList calls;
};

class NetworkStatesAlone : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.Open(QStringLiteral("NetworkStatesAlone"), dir.path());
        XmlRegShimware::SetSettingsStore(&store);
        netlib::setDriverNetLib(&net);
        session.setNetwork(&net);
        states.bind(session.supervisor());
        // The hot keys follow a state change through the session.
        QObject::connect(&session, &MainSession::networkStateChanged, [this] { host.calls << QStringLiteral("modes"); });
        ASSERT_EQ(net.Networks().Count(), 1);
    }
    void TearDown() override {
        states.bind(nullptr);
        netlib::setDriverNetLib(nullptr);
        XmlRegShimware::SetSettingsStore(nullptr);
    }
    netlib::NetAdapter* adapter() const { return net.Networks().Item(1); }

    testsupport::PanelTestHost online;
    QTemporaryDir dir;
    netlib::XmlRegStore store;
    netlib::NetLib& net = online.net();
    MainSession session;
    RecordingLog log;
    RecordingStatesHost host;
    Tree tree;
    NodeTree nodeTree{&tree, session, log};
    panels::DalOwzTemplateCtl offline;
    StandInWindow scope{QStringLiteral("ScopeFormOwz")};
    QLabel portLabel;
    portDetector detector;
    NetworkStates states{session, log, log, NetworkStates::Parts{host, host, host, host},
                         NetworkStates::Views{nodeTree, offline, scope, portLabel, detector}};
};

TEST_F(NetworkStatesAlone, FoundAndLostNetworks) {
    // Found and loading: the first node becomes pending, the tree lists the network.
    host.calls.clear();
    log.messages.clear();
    states.m_netSuper_NetworkChanged(adapter(), 1);
    EXPECT_EQ(session.pendingNode(), 1);
    EXPECT_EQ(session.adapter(), adapter());
    EXPECT_EQ(offline.DisplayMsg(), common::LoadResString(17061));
    ASSERT_FALSE(log.messages.isEmpty());
    EXPECT_TRUE(log.messages.last().endsWith(QStringLiteral(";  Node Count: 2")));
    EXPECT_NE(tree.FindRow(QStringLiteral("Net-1")), 0);
    EXPECT_EQ(host.calls, QStringList{"modes"});

    // Connected but not communicating, with no other live network: offline.
    host.calls.clear();
    scope.clearCalls();
    states.m_netSuper_NetworkChanged(adapter(), 0);
    EXPECT_EQ(host.calls, (QStringList{"release", "offline(0)", "modes"}));
    EXPECT_EQ(scope.callLog(), QStringList{"let Initializing=False"});
    EXPECT_EQ(offline.DisplayMsg(), common::LoadResString(17060));
    EXPECT_EQ(states.lastNetworkRowColour(), 0xFF);

    // Flash mode: nothing at all.
    session.setFlashMode(true);
    host.calls.clear();
    states.m_netSuper_NetworkChanged(adapter(), 0);
    EXPECT_TRUE(host.calls.isEmpty());

    // Left with the networks restarting next: their states come again, nothing is replayed. Left
    // without a restart (nothing was written): the view catches up with the state it let pass.
    session.leaveFlashMode(true);
    EXPECT_TRUE(host.calls.isEmpty());
    session.setFlashMode(true);
    adapter()->setTransition(0);
    states.m_netSuper_NetworkChanged(adapter(), 0);
    session.leaveFlashMode(false);
    EXPECT_EQ(host.calls, (QStringList{"release", "offline(0)", "modes"}));
}

} // namespace

namespace {

TEST_F(NetworkStatesAlone, TheSupervisorsEventsFollowTheSessionsNetwork) {
    // The states bind to the network the session is given, and let go of it when it drops.
    states.bind(nullptr);
    session.dropNetwork();
    session.setNetwork(&net);
    netlib::NetSupervisor* supervisor = session.supervisor();
    ASSERT_NE(supervisor, nullptr);
    Q_EMIT supervisor->NetworkChanged(adapter(), 1);
    EXPECT_EQ(session.pendingNode(), 1) << "the new network's supervisor reaches the states";

    session.setPendingNode(-1);
    session.dropNetwork();
    host.calls.clear();
    Q_EMIT supervisor->NetworkChanged(adapter(), 1);
    EXPECT_EQ(session.pendingNode(), -1) << "a dropped network's supervisor no longer does";
    EXPECT_TRUE(host.calls.isEmpty());
}

} // namespace
