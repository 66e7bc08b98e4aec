// The link's access mode, a hub unplugged, and nodes that lose and regain power.

#include "NetFixture.h"

#include "netlib/api/DrvEvents.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

namespace {

/// Whether the node accepts a write of parameter n (its present value again plus one).
bool writable(netlib::PhysDriveObj* node, int n) {
    netlib::ValueObj* v = node->Param(n);
    try {
        v->Value()->setDblValue(v->Value()->DblValue() + 1);
        return true;
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), netlib::NetErrors::AccessDenied) << e.what();
        return false;
    }
}

} // namespace

TEST_F(NetFixture, TheLinkModeSetsTheAccessOfTheNetworkAndItsNodes) {
    openOnline(QStringLiteral("3"));
    netlib::NetAdapter* adapter = lib->Networks().Item(1);
    EXPECT_EQ(adapter->LinkMode(), 2);
    int sysEvents = 0;
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::SysAccessLevelChanged,
                     [&](netlib::NetAdapter* a) {
                         EXPECT_EQ(a, adapter);
                         ++sysEvents;
                     });
    // P213 (jog velocity) needs level 0, P1 (Kv) level 2.
    const struct {
        int mode;
        const char* name;
        bool jogWritable;
        bool gainWritable;
    } cases[] = {
        {1, "Operator", true, false},
        {0, "Locked", true, false},
        {2, "Full", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sysEvents = 0;
        adapter->setLinkMode(c.mode);
        EXPECT_EQ(sysEvents, 1);
        EXPECT_EQ(adapter->LinkMode(), c.mode);
        EXPECT_EQ(adapter->AccessLevel(), c.mode);
        for (netlib::PhysDriveObj* n : {node(1), node(2)}) {
            EXPECT_EQ(n->NodeAccessMode(), c.mode);
            EXPECT_EQ(n->NodeLockLevel()->Level(), c.mode);
            EXPECT_EQ(adapter->LockLevelName(n->NodeLockLevel()->Level()), QString::fromLatin1(c.name));
        }
        EXPECT_EQ(writable(node(1), 213), c.jogWritable);
        EXPECT_EQ(writable(node(1), 1), c.gainWritable);
    }
    // A link mode that is no access mode (the rear-USB reset's 32) leaves the access alone.
    adapter->setLinkMode(1);
    sysEvents = 0;
    adapter->setLinkMode(32);
    EXPECT_EQ(sysEvents, 0);
    EXPECT_EQ(adapter->AccessLevel(), 1);
    EXPECT_EQ(node(1)->NodeAccessMode(), 1);
    // The chosen access holds for a node that comes back on the network.
    netlib::sim::SimNode* second = simNode(2);
    second->setPoweredOff(true);
    advance(100);
    second->setPoweredOff(false);
    advance(100);
    EXPECT_EQ(second->api()->NodeAccessMode(), 1);
}

TEST_F(NetFixture, AnUnpluggedHubReportsItsPortNumberForTheProgramsComText) {
    openOnline(QStringLiteral("3"));
    std::vector<std::int32_t> codes;
    QObject::connect(lib->DrvEvents(), &netlib::DrvEvents::CommError,
                     [&](netlib::PhysDriveObj*, std::int32_t code, std::int32_t) { codes.push_back(code); });
    platform::DeviceList::unplugVirtual(3);
    advance(50);
    EXPECT_EQ(codes, (std::vector<std::int32_t>{1517}));
    // The program writes "COM", this text and its own " port error": "COM3 port error".
    EXPECT_EQ(lib->CommErrorPort(), QStringLiteral("3"));
    EXPECT_EQ(transitions.back(), std::make_pair(3, 0));
}

TEST_F(NetFixture, ANodeThatLosesPowerIsReportedAndComesBackWhenPowered) {
    openOnline(QStringLiteral("3"));
    netlib::NetAdapter* adapter = lib->Networks().Item(1);
    netlib::PhysDriveObj* second = node(2);
    std::vector<QVector<std::int32_t>> errors;
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::NetworkError,
                     [&](netlib::NetAdapter* a, const QVector<std::int32_t>& rec) {
                         EXPECT_EQ(a, adapter);
                         errors.push_back(rec);
                     });
    // The node list each report shows to its handler.
    std::vector<QStringList> listed;
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::NetworkChanged,
                     [&](netlib::NetAdapter* a, int) {
                         QStringList ids;
                         for (netlib::PhysDriveObj* n : a->NodeList())
                             ids << n->UserID();
                         listed.push_back(ids);
                     });
    transitions.clear();

    simNode(2)->setPoweredOff(true);
    advance(50);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0][1], second->NodeNumber()); // node 1 of network 0
    EXPECT_EQ(errors[0][2], netlib::NetErrors::NodeNotResponding);
    EXPECT_EQ(transitions, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(listed.back(), QStringList{QStringLiteral("Axis A")});
    EXPECT_EQ(lib->Nodes().Count(), 1);
    EXPECT_TRUE(adapter->IsOpen());
    EXPECT_EQ(adapter->NetworkState(), 3);

    // Nothing more while it stays off.
    advance(2000);
    EXPECT_EQ(transitions.size(), 1u);
    EXPECT_EQ(errors.size(), 1u);

    transitions.clear();
    netlib::sim::SimControl::node(second)->setPoweredOff(false);
    advance(50);
    EXPECT_EQ(transitions, (std::vector<std::pair<int, int>>{{3, 1}}));
    EXPECT_EQ(listed.back(), (QStringList{QStringLiteral("Axis A"), QStringLiteral("Axis B")}));
    EXPECT_EQ(errors.size(), 1u);
    ASSERT_EQ(lib->Nodes().Count(), 2);
    EXPECT_EQ(node(2), second); // the same node object, as the program holds it
    EXPECT_TRUE(second->IsOnline());
}
