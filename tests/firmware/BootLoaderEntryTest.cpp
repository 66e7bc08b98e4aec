// Boot-loader entry and exit: the commands each kind of node receives, the baud
// rate, the pauses, the driver path, and the exit with each failing driver call.

#include "SimFixture.h"

#include "halvane/firmware/BootCodes.h"
#include "halvane/firmware/FlashUtilsModule.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/OutsideError.h"

#include <vector>

using halvane::FlashUtilsModule;
namespace BootCodes = halvane::BootCodes;

namespace {

// startNode() builds a fresh simulated hub for a case, enter() runs the boot-loader entry on its
// first node, and the tests compare the node's own log with the pauses collected here. utils
// outlives a restart of the network, so the driver node it recorded carries over into a later
// entry within the same test.
class BootLoaderEntryTest : public SimFixture {
protected:
    // startNode() pointed the driver functions at lib through a free function, so that setting
    // outlives the fixture. It is cleared before the base class takes its network down, or a later
    // driver call could reach this test's network.
    void TearDown() override {
        netlib::setDriverNetLib(nullptr);
        SimFixture::TearDown();
    }

    // Builds a scenario of one hub with the given number of equal nodes, which differ in their
    // serials (100, 101 and so on), and starts it in place of the previous network. The driver
    // functions are pointed at the new lib after start(). The sleeper notes the pause lengths
    // instead of waiting, so simulated time stands still during them and a test has to call
    // advance() itself.
    void startNode(const char* cls, int type, const char* firmware, bool usesDriver = false, int nodes = 1) {
        QString list;
        for (int i = 0; i < nodes; ++i)
            list += QStringLiteral(R"(%1{"class":"%2","nodeType":%3,"firmware":"%4","serial":%5})")
                        .arg(i ? QStringLiteral(",") : QString())
                        .arg(QLatin1String(cls))
                        .arg(type)
                        .arg(QLatin1String(firmware))
                        .arg(100 + i);
        const QString json =
            QStringLiteral(R"({"format":"halvane-scenario","version":1,"name":"boot","hubs":[{"port":3,"usesDriver":%1,"nodes":[%2]}]})")
                .arg(usesDriver ? QStringLiteral("true") : QStringLiteral("false"), list);
        start(netlib::sim::Scenario::fromJson(json.toUtf8(), QStringLiteral("boot")));
        netlib::setDriverNetLib(lib);
        pauses.clear();
        utils.setSleeper([this](int ms) { pauses.push_back(ms); });
    }

    bool enter() { return utils.FlashEnterBootLoader(node(1), lib, lib->Flasher()); }

    FlashUtilsModule utils;
    std::vector<int> pauses;
};

TEST_F(BootLoaderEntryTest, CommandPathByNodeTypeAndVersion) {
    const QString A = QString::fromLatin1(BootCodes::BootCodeA);
    const QString B = QString::fromLatin1(BootCodes::BootCodeB);
    const QString C = QString::fromLatin1(BootCodes::BootCodeC);
    // The timeouts belong to the commands in the same position: type 3 gets X with 8000 and then A
    // with 50, while type 46 gets B alone with 50. With version 0x00000000 the type 96 node gets
    // no command and stays out of the boot loader, yet the entry still counts as successful.
    // DriveVirgin is in its boot loader from the start, so not even a pause is made.
    const struct {
        const char* cls;
        int type;
        const char* firmware;
        QStringList commands;
        std::vector<int> timeouts;
        std::vector<int> pauses;
        bool baud115200;
        bool channelSwitchCleared;
        bool inBootLoader;
    } cases[] = {
        {"nodeBrixelMotor", 3, "1.7.12", {QStringLiteral("X"), A}, {8000, 50}, {200, 200}, false, true, true},
        {"nodeBrixelMotor", 46, "1.7.12", {B}, {50}, {200}, true, false, true},
        {"nodeBrixelMotor", 59, "1.7.12", {B}, {50}, {200}, true, false, true},
        {"nodeZORBMotor", 96, "0x00000000", {}, {}, {200}, false, false, false},
        {"nodeZORBMotor", 96, "0x04000000", {C}, {50}, {200}, false, true, true},
        {"nodeZORBMotor", 96, "0x04000001", {B}, {50}, {200}, false, false, true},
        {"nodeZORBMotor", 96, "0x04000014", {B}, {50}, {200}, true, false, true},
        {"DriveVirgin", 0, "0x00000000", {}, {}, {}, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cls) + " type " + std::to_string(c.type) + " fw " + c.firmware);
        startNode(c.cls, c.type, c.firmware);
        pauses.clear();
        // The three settings start at values the entry has to change where the row says so. 9600
        // shows a switch to 115200, and the two switches start on so that clearing them can be
        // seen.
        node(1)->setBaudRate(9600);
        node(1)->setChannelSwitch(true);
        lib->setEntrySwitch(true);
        EXPECT_TRUE(enter());
        EXPECT_EQ(sim(1)->textCommands(), c.commands);
        std::vector<int> timeouts;
        // The log holds other kinds of entries too; for a text command the value is its timeout.
        for (const auto& e : sim(1)->log())
            if (e.kind == netlib::sim::SimNode::LogEntry::Text) timeouts.push_back(static_cast<int>(e.value));
        EXPECT_EQ(timeouts, c.timeouts);
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(node(1)->BaudRate(), c.baud115200 ? 115200 : 9600);
        EXPECT_EQ(node(1)->ChannelSwitch(), !c.channelSwitchCleared);
        EXPECT_EQ(sim(1)->inBootLoader(), c.inBootLoader);
        EXPECT_FALSE(lib->EntrySwitch());
        EXPECT_EQ(utils.flashNet(), -1) << "the command path records no driver node";
    }
}

// With usesDriver set, the node reaches its boot loader without a text command. Net number 0 is a
// real record here, which is why -1 stands for no driver node.
TEST_F(BootLoaderEntryTest, DriverPathBypassOnlyWithSeveralNodes) {
    for (int nodes : {1, 2}) {
        SCOPED_TRACE(nodes);
        startNode("nodeZORBMotor", 96, "1.7.12", true, nodes);
        EXPECT_TRUE(enter());
        EXPECT_TRUE(sim(1)->inBootLoader());
        EXPECT_TRUE(sim(1)->textCommands().isEmpty());
        EXPECT_EQ(pauses, std::vector<int>{200});
        EXPECT_EQ(utils.flashNet(), 0);
        EXPECT_EQ(utils.flashNode(), node(1)->NodeNumber());
        EXPECT_TRUE(lib->Flasher()->BootFlag());
        EXPECT_EQ(lib->Flasher()->BootSetting(), 14);
    }
}

// On the driver path a failing call makes enter() return false, whereas an error on the command
// path is thrown. The fault is reset at the end of a round so that the next function fails alone,
// and both failures come after the 200 ms pause.
TEST_F(BootLoaderEntryTest, FailingDriverCallIsReportedAndStopsTheEntry) {
    for (const char* function : {"netEnterBypassMode", "netStartBootLoader"}) {
        SCOPED_TRACE(function);
        startNode("nodeZORBMotor", 96, "1.7.12", true, 2);
        netlib::OutsideFaults::failDriverCall(QString::fromLatin1(function), netlib::DrvErrFailed);
        EXPECT_FALSE(enter());
        EXPECT_FALSE(sim(1)->inBootLoader());
        EXPECT_EQ(pauses, std::vector<int>{200});
        netlib::OutsideFaults::reset();
    }
}

TEST_F(BootLoaderEntryTest, ExitAfterDriverEntryRestoresTheNetwork) {
    startNode("nodeZORBMotor", 96, "1.7.12", true, 2);
    ASSERT_TRUE(enter());
    // Parameter 7 gets a value that can be recognised, because the exit copies it into parameter
    // 6: 321 written here must be read from there afterwards.
    netlib::ulxSetParameter(static_cast<std::int16_t>(node(1)->NodeNumber()), 7, 321);
    lib->Networks().Item(1)->setAccessLevel(1); // a low bit set: raised to 40
    pauses.clear();
    netlib::PhysDriveObj* channel = node(1);
    // Starts as true, so the false expected below must have been set by the call.
    bool failed = true;
    utils.FlashExitSerialMode(lib, channel, failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(pauses, std::vector<int>{500});
    double p6 = 0;
    netlib::ulxGetParameter(static_cast<std::int16_t>(channel->NodeNumber()), 6, p6);
    EXPECT_EQ(p6, 321);
    EXPECT_EQ(lib->Networks().Item(1)->AccessLevel(), 40);
    // The recorded 500 ms pause moved no simulated time, so the node needs this advance to finish
    // its restart and leave the boot loader.
    advance(1000);
    EXPECT_FALSE(sim(1)->inBootLoader()) << "the restart brings the old firmware back";
}

// Five of the driver calls make the exit report a failure; the two for the access level do not.
// failed starts as the opposite of the expected result, so an exit that left it alone would not
// pass. The fault is set after enter(), which must succeed for there to be a driver node to exit
// from.
TEST_F(BootLoaderEntryTest, ExitWithEachFailingDriverCall) {
    const struct {
        const char* function;
        bool failed;
    } cases[] = {
        {"infcExitSerialMode", true}, {"netExitBypassMode", true}, {"yqnRestartNet", true},
        {"ulxGetParameter", true},    {"ulxSetParameter", true},   {"netGetNodeAccessLvl", false},
        {"netSetNodeAccessLvl", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.function);
        startNode("nodeZORBMotor", 96, "1.7.12", true, 2);
        ASSERT_TRUE(enter());
        netlib::OutsideFaults::failDriverCall(QString::fromLatin1(c.function), netlib::DrvErrFailed);
        netlib::PhysDriveObj* channel = node(1);
        bool failed = !c.failed;
        utils.FlashExitSerialMode(lib, channel, failed);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(channel, node(1));
        netlib::OutsideFaults::reset();
    }
}

TEST_F(BootLoaderEntryTest, ExitAfterCommandPathEntryTouchesNoEarlierDriverNode) {
    // A driver-path entry, then (same module) a command-path entry: the exit must not act on the
    // node of the first entry.
    startNode("nodeZORBMotor", 96, "1.7.12", true, 2);
    ASSERT_TRUE(enter());
    ASSERT_NE(utils.flashNet(), -1);
    const int before = lib->Networks().Item(1)->AccessLevel();
    // Enter again on a command-path network of another object of the same run.
    const auto other = online(netlib::sim::Scenario::builtIn());
    ASSERT_TRUE(utils.FlashEnterBootLoader(other->net().Nodes().Item(1), &other->net(), other->net().Flasher()));
    EXPECT_EQ(utils.flashNet(), -1);
    // Armed as a tripwire: if the exit still acted on the node of the first entry, this call would
    // fail and failed would stay true.
    netlib::OutsideFaults::failDriverCall(QStringLiteral("infcExitSerialMode"), netlib::DrvErrFailed);
    netlib::PhysDriveObj* channel = other->net().Nodes().Item(1);
    bool failed = true;
    utils.FlashExitSerialMode(lib, channel, failed);
    EXPECT_FALSE(failed) << "nothing to do: no driver call made";
    EXPECT_EQ(lib->Networks().Item(1)->AccessLevel(), before);
}

TEST_F(BootLoaderEntryTest, EntryErrorsPropagateAndNothingIsRecorded) {
    startNode("nodeZORBMotor", 96, "0x04000000");
    // The silent node does not answer the text command, so the entry throws before a driver node
    // could be recorded.
    sim(1)->setSilent(true);
    EXPECT_THROW(enter(), netlib::OutsideError);
    EXPECT_EQ(utils.flashNet(), -1);
}

} // namespace
