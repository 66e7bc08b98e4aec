// The firmware compatibility test and the version text of a version code.

#include "SimFixture.h"

#include "halvane/firmware/FlashUtilsModule.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "netlib/api/Flasher.h"

using halvane::FlashUtilsModule;

namespace {

// Makes a flash file in memory with just a chip, a version and its text. No image bytes are set,
// since the tests here look at the compatibility decision alone.
netlib::FlashFile file(const char* chip, std::uint32_t version) {
    netlib::FirmwareImage image;
    image.chipId = QString::fromLatin1(chip);
    image.version = version;
    image.versionText = halvane::frmFlashUpdate::VersStrFromCode32(version);
    return netlib::FlashFile(image);
}

// One simulated node as the compatibility test sees it. hardwareId names the hardware and chip the
// firmware that runs on it; the two are set apart because they can lead to different answers. name
// appears in the trace of a failed row and nowhere else.
struct NodeCase {
    const char* name;
    const char* cls;
    int type;
    const char* hardwareId;
    const char* chip; // the running firmware's chip
    int platform;
};

class FlashFileFitsNodeTest : public SimFixture {
protected:
    // Starts a new network for the node described, so the pointer returned is meant for the
    // current row and is fetched again for the next one.
    netlib::PhysDriveObj* make(const NodeCase& n) {
        const QString json = QStringLiteral(R"({"format":"halvane-scenario","version":1,"name":"fit","hubs":[{"port":3,"nodes":[
            {"class":"%1","nodeType":%2,"hardwareId":"%3","chip":"%4","hardwarePlatform":%5,"serial":11}]}]})")
                                 .arg(QLatin1String(n.cls))
                                 .arg(n.type)
                                 .arg(QLatin1String(n.hardwareId), QLatin1String(n.chip))
                                 .arg(n.platform);
        start(netlib::sim::Scenario::fromJson(json.toUtf8(), QStringLiteral("fit")));
        return node(1);
    }
};

// The rows sit on both sides of each limit. The upper bound is 0x0107FFFF, or 1.7.65535, so
// 0x01080000 (1.8.0) is the first version refused. Platform 1 adds a lower bound that depends on
// the chip: 0x01060003 (1.6.3) for BRX and 0x01060007 (1.6.7) for RJM, while platform 0 takes
// 1.6.2 on the same BRX hardware.
TEST_F(FlashFileFitsNodeTest, EdgeTable) {
    // The hardware ID "X" matches none of the hardware patterns, so it is the node type that lets
    // the FYK42 and FYK50 images through.
    const NodeCase type7{"type 7", "nodeBrixelMotor", 7, "X", "DAL32FYK50", 0};
    // Hardware FYK81 with a dash takes the FYK80 image and refuses the FYK81 one, although FYK81
    // is the chip of its running firmware. Without the dash, as in the next case, the FYK80 image
    // is refused as well.
    const NodeCase fyk80{"FYK8#-*", "nodeBrixelMotor", 40, "DAL32FYK81-B", "DAL32FYK81", 0};
    const NodeCase fyk80NoDash{"FYK81 without dash", "nodeBrixelMotor", 40, "DAL32FYK81", "DAL32FYK81", 0};
    const NodeCase gwx{"GWX##-*", "nodeBrixelMotor", 40, "DAL32GWX12-C", "DAL32GWX12", 0};
    const NodeCase brx1{"BRX platform 1", "nodeBrixelMotor", 96, "DAL32BRX12-A", "DAL32BRX12", 1};
    const NodeCase brx0{"BRX platform 0", "nodeBrixelMotor", 96, "DAL32BRX12-A", "DAL32BRX12", 0};
    const NodeCase rjm1{"RJM platform 1", "nodeBrixelMotor", 96, "DAL32RJM12-A", "DAL32RJM12", 1};
    const NodeCase tdv{"TDV", "nodeBrixelMotor", 13, "DAL32TDV20", "DAL32TDV20", 0};
    const NodeCase brxLower{"lower-case brx", "nodeBrixelMotor", 96, "dal32brx12-A", "DAL32BRX12", 0};
    // A node without firmware has no running chip to compare. It takes images for different chips,
    // but the upper version bound still holds for it.
    const NodeCase virgin{"DriveVirgin unknown hw", "DriveVirgin", 0, "UNKNOWN-HW", "", 0};
    // The same unknown hardware ID on a node with firmware is refused, even though the image is
    // for the very chip its firmware names.
    const NodeCase other{"unknown hw", "nodeBrixelMotor", 96, "UNKNOWN-HW", "DAL32BRX12", 0};

    const struct {
        const NodeCase* node;
        const char* chip;
        std::uint32_t version;
        bool fits;
    } cases[] = {
        {&type7, "DAL32FYK42", 0x01070000, true},
        {&type7, "DAL32FYK50", 0x01070000, true},
        {&type7, "DAL32FYK51", 0x01070000, false},
        {&type7, "DAL32FYK50", 0x0107FFFF, true},  // the bound itself passes
        {&type7, "DAL32FYK50", 0x01080000, false}, // above the bound
        {&type7, "DAL32FYK50", 0x80000000, false}, // top bit set: above the bound, not negative
        {&fyk80, "DAL32FYK80", 0x01070000, true},
        {&fyk80, "DAL32FYK81", 0x01070000, false},
        {&fyk80NoDash, "DAL32FYK80", 0x01070000, false},
        {&gwx, "DAL32GWX10", 0x01070000, true},
        {&gwx, "DAL32GWX12", 0x01070000, false},
        {&tdv, "DAL32TDV20", 0x01070000, true},
        {&tdv, "DAL32TDV21", 0x01070000, false},
        {&brx1, "DAL32BRX12", 0x01060002, false}, // one build below 1.6.3
        {&brx1, "DAL32BRX12", 0x01060003, true},
        {&brx0, "DAL32BRX12", 0x01060002, true},
        {&brx0, "DAL32RJM12", 0x01070000, false}, // other chip
        {&rjm1, "DAL32RJM12", 0x01060006, false},
        {&rjm1, "DAL32RJM12", 0x01060007, true},
        {&brxLower, "DAL32BRX12", 0x01070000, false}, // patterns match case
        {&virgin, "DAL32BRX12", 0x01070000, true},
        {&virgin, "DAL32FYK50", 0x0107FFFF, true},
        {&virgin, "DAL32FYK50", 0x01080000, false},
        {&other, "DAL32BRX12", 0x01070000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.node->name) + " / " + c.chip + " / " + std::to_string(c.version));
        netlib::PhysDriveObj* n = make(*c.node);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(FlashUtilsModule::FlashFileFitsNode(file(c.chip, c.version), *n), c.fits);
    }
}

// A # stands for exactly one digit and * for any rest, including none. BRX1A fails at the second
// #, BRX1 is too short for it, and the leading X shows that the pattern must match from the first
// character. The dot matches itself, not any character as in a regular expression.
TEST(FlashPatternTest, DigitStarAndCase) {
    EXPECT_TRUE(FlashUtilsModule::MatchesPattern(QStringLiteral("DAL32BRX12"), QStringLiteral("DAL32BRX##*")));
    EXPECT_TRUE(FlashUtilsModule::MatchesPattern(QStringLiteral("DAL32BRX12-XYZ"), QStringLiteral("DAL32BRX##*")));
    EXPECT_FALSE(FlashUtilsModule::MatchesPattern(QStringLiteral("DAL32BRX1A"), QStringLiteral("DAL32BRX##*")));
    EXPECT_FALSE(FlashUtilsModule::MatchesPattern(QStringLiteral("DAL32BRX1"), QStringLiteral("DAL32BRX##*")));
    EXPECT_FALSE(FlashUtilsModule::MatchesPattern(QStringLiteral("XDAL32BRX12"), QStringLiteral("DAL32BRX##*")));
    EXPECT_TRUE(FlashUtilsModule::MatchesPattern(QStringLiteral("A.B"), QStringLiteral("A.B")));
    EXPECT_FALSE(FlashUtilsModule::MatchesPattern(QStringLiteral("AxB"), QStringLiteral("A.B")));
}

// The top byte is the major number, the next byte the minor and the low 16 bits the build.
// 0x04000014 gives 4, 0 and 0x14 = 20, and 0x80000000 gives 128 because the code is unsigned.
TEST(VersStrFromCode32Test, Codes) {
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {{0, "0.0.0"}, {0x01060003, "1.6.3"}, {0x0107FFFF, "1.7.65535"}, {0x04000014, "4.0.20"},
                 {0x80000000, "128.0.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(halvane::frmFlashUpdate::VersStrFromCode32(c.code), QString::fromLatin1(c.text)) << c.code;
}

// The address is divided by 16: 0x23 is 35, which gives 2. For -17 the division gives -1, where an
// arithmetic shift by four bits would give -2.
TEST(NetFromAddressTest, TruncatesTowardZero) {
    EXPECT_EQ(halvane::NetFromAddress(0x23), 2);
    EXPECT_EQ(halvane::NetFromAddress(15), 0);
    EXPECT_EQ(halvane::NetFromAddress(16), 1);
    EXPECT_EQ(halvane::NetFromAddress(-17), -1);
}

} // namespace
