// The network library's API on a backend that is not the simulator (this program links
// netlib_api alone): everything the API does with its networks, nodes and hubs goes
// through the backend interfaces, and the API brings no networks of its own.

#include "RecordingBackend.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/BuiltInNetworks.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"

#include <gtest/gtest.h>

// Builds one network with one adapter on port 4, one hub and one node, all on a single log. The
// members are declared so that the log and the hub are destroyed last, after the objects that
// refer to them.
class ApiOnRecordingBackend : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object gets its network from this factory and then owns it.
        lib = std::make_unique<netlib::NetLib>([this](netlib::NetLib&) {
            auto net = std::make_unique<RecordingNetwork>(log);
            // The raw pointer is kept before ownership moves to the application object, so that
            // the tests can still set the network's public fields.
            network = net.get();
            return net;
        });
        adapter = std::make_unique<netlib::NetAdapter>(lib.get(), 4);
        adapter->setHub(&hub);
        adapter->setOpen(true);
        adapter->setTransition(1);
        node = std::make_unique<RecordingNode>(log, adapter.get());
        drive = std::make_unique<netlib::PhysDriveObj>(node.get());
        adapter->addNode(drive.get());
        // The adapter and the node are entered in the network's lists by hand, since the API finds
        // them through networks() and nodes().
        network->adapters.append(adapter.get());
        network->nodeList.append(drive.get());
    }
    void TearDown() override {
        // The driver functions work on a program-wide pointer. It is cleared when it refers to
        // this fixture's object, which is about to be destroyed.
        if (netlib::driverNetLib() == lib.get()) netlib::setDriverNetLib(nullptr);
    }

    CallLog log;
    RecordingHub hub{log};
    std::unique_ptr<netlib::NetLib> lib;
    RecordingNetwork* network = nullptr;
    std::unique_ptr<netlib::NetAdapter> adapter;
    std::unique_ptr<RecordingNode> node;
    std::unique_ptr<netlib::PhysDriveObj> drive;
};

TEST_F(ApiOnRecordingBackend, TheApplicationObjectDrivesItsNetworksThroughTheBackend) {
    // Mixed separators and a "COM" prefix in either case are accepted. The word "junk", the second
    // 3 and the 0 drop out, which leaves 3,5,7.
    lib->setPortList(QStringLiteral("COM3; 5,junk  com7 3 0"));
    lib->setPortsOpen(true);
    lib->RestartNetworks();
    lib->ResetNetworks();
    lib->HoldOff(250);
    lib->setPortsOpen(false);
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("openPorts 3,5,7"), QStringLiteral("restart"),
                                       QStringLiteral("resetAll"), QStringLiteral("holdOff 250"),
                                       QStringLiteral("closePorts")}));
    network->isBusy = true;
    network->now = 1234.5;
    EXPECT_TRUE(lib->NetworkBusy());
    EXPECT_DOUBLE_EQ(lib->TimeStamp(), 1234.5);
    ASSERT_EQ(lib->Networks().Count(), 1);
    // Lists count from 1, while NetNumberOf() on the next line counts from 0, so the first adapter
    // is item 1 and network 0.
    EXPECT_EQ(lib->Networks().Item(1), adapter.get());
    EXPECT_EQ(lib->NetNumberOf(adapter.get()), 0);
    ASSERT_EQ(lib->Nodes().Count(), 1);
    EXPECT_EQ(lib->Nodes().Item(1), drive.get());
}

TEST_F(ApiOnRecordingBackend, TheNodeObjectReportsAndCommandsTheNodeBehindIt) {
    EXPECT_EQ(drive->typeName(), QStringLiteral("nodeTestClass"));
    EXPECT_EQ(drive->NodeType(), 7);
    EXPECT_EQ(drive->FirmwareVersion(), 0x02030004u);
    EXPECT_EQ(drive->FirmwareRevision(), QStringLiteral("2.3.4"));
    // FirmwareVersionText() gives the chip text of the identity and FirmwareRevision() gives the
    // firmware text, so the two must not be swapped.
    EXPECT_EQ(drive->FirmwareVersionText(), QStringLiteral("CHIP-7"));
    EXPECT_EQ(drive->ModelText(), QStringLiteral("MODEL-7"));
    EXPECT_EQ(drive->NodeNumber(), 0x12);
    EXPECT_EQ(drive->Adapter(), adapter.get());
    EXPECT_EQ(drive->ComPortNumber(), 4);
    EXPECT_EQ(drive->OnlineStateText(), QStringLiteral("Ready"));

    // AdjustPosition() needs the scale of this parameter, so it is added before the call. At 0.5
    // units per count, 10 units become 10 / 0.5 = 20 counts, logged as "addToPosition 20".
    netlib::ValueObj* position = node->addParam(68, QStringLiteral("PosnMeas"), 0);
    position->setDisplayScale(0.5, QStringLiteral("units"));
    drive->AdjustPosition(10); // display units -> counts through the position's scale
    drive->setUserID(QStringLiteral("Left"));
    drive->setUpdatingFirmware(true);
    drive->ResetNode();
    drive->ResetAllNodes();
    drive->StoreGains(2);
    drive->Motion()->MovePosn(4000, 1);
    drive->Motion()->NodeStop(16);
    // The "updateStatus" entry has no call of that name in the test: the API adds it by itself
    // between the firmware flag and the reset.
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("addToPosition 20"), QStringLiteral("setUserId Left"),
                                       QStringLiteral("setUpdatingFirmware 1"),
                                       QStringLiteral("updateStatus"), QStringLiteral("requestReset"),
                                       QStringLiteral("resetAllNodes"), QStringLiteral("storeGains 2"),
                                       QStringLiteral("movePosn 4000 1"), QStringLiteral("nodeStop 16")}));
    EXPECT_EQ(drive->UserID(), QStringLiteral("Left"));

    bool ok = false;
    netlib::ValueObj target;
    drive->LoadDefaultRMSLim(&target, ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(target.raw(), 90); // model class 2
}

TEST_F(ApiOnRecordingBackend, MissingParametersAndClassOnlyMembersRaise) {
    // Caught by hand because both the error number and its text are checked; the failure line is
    // reached when nothing is thrown.
    try {
        drive->Param(999);
        ADD_FAILURE() << "a missing parameter was returned";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.number(), netlib::NetErrors::ParamMissing);
        EXPECT_EQ(e.description(), QStringLiteral("Parameter 999 not supported"));
    }
    EXPECT_FALSE(drive->ParamExists(999));
    node->addParam(1, QStringLiteral("Kv"), 5);
    // Raw register access belongs to the supported motor's class only.
    EXPECT_THROW(drive->ParamValue(1), netlib::OutsideError);
    // The class name is read again at each call: the same node refuses ParamValue(1) as
    // "nodeTestClass" and returns 5 under this name.
    node->ident.className = QStringLiteral("nodeZORBMotor");
    EXPECT_EQ(drive->ParamValue(1), 5);
}

TEST_F(ApiOnRecordingBackend, ParameterWritesAreVettedAndCommittedByTheNode) {
    netlib::ValueObj* kv = node->addParam(1, QStringLiteral("Kv"), 5);
    // writeRaw() asks the node first and reports afterwards. commitRaw() takes the same two steps
    // and then adds the commit.
    kv->writeRaw(7);
    kv->commitRaw(8);
    EXPECT_EQ(log.take(),
              QStringList({QStringLiteral("checkWrite 1 7"), QStringLiteral("valueWritten 1 5 -> 7"),
                           QStringLiteral("checkWrite 1 8"), QStringLiteral("valueWritten 1 7 -> 8"),
                           QStringLiteral("commit 1 8")}));
    node->refuseWrites = true;
    EXPECT_THROW(kv->writeRaw(9), netlib::OutsideError);
    EXPECT_EQ(kv->raw(), 8) << "a refused write changes nothing";
    // The lone "checkWrite" shows that the refusal stopped the write before valueWritten was
    // reached.
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("checkWrite 1 9")}));
}

TEST_F(ApiOnRecordingBackend, AnAccessLevelChangeReachesTheNodesAndIsRaisedThroughTheBackend) {
    QList<int> locks;
    // The handler notes the level before it throws, so the list proves that it ran although its
    // error is swallowed.
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::LockChanged, [&](int level) {
        locks.append(level);
        throw netlib::OutsideError(1, QStringLiteral("handler"), QStringLiteral("boom"));
    });
    // The level set on the adapter goes on to the lock level of its node, and the event is raised
    // inside the backend's guard().
    adapter->setAccessLevel(1);
    EXPECT_EQ(drive->NodeLockLevel()->Level(), 1);
    EXPECT_EQ(locks, QList<int>({1}));
    // The handler's error is the backend's to trace; it never reaches the caller.
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("guard AccessLevelChanged"),
                                       QStringLiteral("handler error boom")}));
    adapter->setAccessLevel(1);
    EXPECT_TRUE(log.take().isEmpty()) << "no change, no events";
}

TEST_F(ApiOnRecordingBackend, DriverFunctionsReachTheHubBehindTheNetwork) {
    // The driver functions take no application object, so they need this pointer before the first
    // call.
    netlib::setDriverNetLib(lib.get());
    EXPECT_EQ(netlib::infcBrakeControlSet(0, 1, 2), 0);
    // Starting from -1, a value that neither answer uses, shows that the function really filled in
    // the result. The powered check below does the same.
    std::int32_t mode = -1;
    EXPECT_EQ(netlib::infcBrakeControlGet(0, 1, mode), 0);
    EXPECT_EQ(mode, 2);
    hub.powered = false;
    std::int16_t powered = -1;
    EXPECT_EQ(netlib::infcCommUnitPowered(0, powered), 0);
    EXPECT_EQ(powered, 0);
    EXPECT_EQ(netlib::yqnRestartNet(0, 0), 0);
    // Network 1 does not exist: the call returns an error code instead of throwing, and no hub
    // sees it, as the two entries below confirm.
    EXPECT_EQ(netlib::infcBrakeControlSet(1, 0, 1), netlib::DrvErrNoNetwork);
    EXPECT_EQ(log.take(), QStringList({QStringLiteral("setBrakeMode 1 2"), QStringLiteral("hub restart")}));
}

TEST(ApiWithoutBackend, TheApiBringsNoNetworksOfItsOwn) {
    // Nothing in this program registered built-in networks: the program's object and a
    // bare one are refused with a clear error instead of running on nothing.
    ASSERT_FALSE(netlib::builtInNetworks().program);
    // Covers the program's own object, one made without a factory, and one whose factory returns
    // null. The three must fail with the same number and text.
    for (const auto& make : {std::function<void()>([] { netlib::createNetLib(); }),
                             std::function<void()>([] { netlib::NetLib bare; }), std::function<void()>([] {
                                 netlib::NetLib none([](netlib::NetLib&) { return nullptr; });
                             })}) {
        try {
            make();
            ADD_FAILURE() << "an application object without networks was made";
        } catch (const netlib::OutsideError& e) {
            EXPECT_EQ(e.number(), netlib::NetErrors::NotAvailable);
            EXPECT_EQ(e.description(), QStringLiteral("No motor networks are available"));
        }
    }
}
