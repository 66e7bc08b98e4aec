// The alert test that holds motion back: the byte rules of the alert register
// and the power-alert fields that qualify bytes 6 and 11.

#include "panels/shared/MotionBlock.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "support/PanelTestHost.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Checks which alerts hold motion back, first on bare bytes and then on a simulated node. Each
// table row becomes a register image through alertBytes and goes to AlertBytesBlockMotion with a
// lambda that answers for the power-alert fields. The node test writes the same kind of image into
// the real alert register and sets the real field, so it also covers the lookup that the lambda
// replaces.
struct BlockCase {
    const char* name;
    std::map<int, int> bytes; // index -> value, all others 0
    bool withPower;           // the node has parameter 462
    std::map<QString, int> power;
    bool blocked;
};

QByteArray alertBytes(const std::map<int, int>& set) {
    // Twelve bytes cover indexes 0 to 11, so a table row must not name a higher one.
    QByteArray b(12, '\0');
    for (auto [i, v] : set) b[i] = static_cast<char>(v);
    return b;
}

// Byte 5 values 2 and 6 are harmless while 8 (bit 3) blocks. In byte 6, bit 4 (16) and bit 5 (32)
// each block only with their own power field set. The last row makes sure a harmless byte does not
// end the search.
const BlockCase kCases[] = {
    {"all clear", {}, true, {}, false},
    {"byte 5 = 2 (bit 1 only)", {{5, 2}}, true, {}, false},
    {"byte 5 = 6 (bits 1 and 2)", {{5, 6}}, true, {}, false},
    {"byte 5 = 8", {{5, 8}}, true, {}, true},
    {"byte 3 = 1", {{3, 1}}, true, {}, true},
    {"byte 0 any bit", {{0, 0x80}}, false, {}, true},
    {"byte 6 bit 4, AC Power Lost 0", {{6, 16}}, true, {{"AC Power Lost", 0}}, false},
    {"byte 6 bit 4, AC Power Lost 1", {{6, 16}}, true, {{"AC Power Lost", 1}}, true},
    {"byte 6 bit 4 without 462", {{6, 16}}, false, {}, false},
    {"byte 6 bit 5, AC Wiring Error 1", {{6, 32}}, true, {{"AC Wiring Error", 1}}, true},
    {"byte 6 bit 5, only AC Power Lost set", {{6, 32}}, true, {{"AC Power Lost", 1}}, false},
    {"byte 11 bit 0, Bus Below 1", {{11, 1}}, true, {{"Bus Below Operating Voltage", 1}}, true},
    {"byte 11 bit 0, Bus Below 0", {{11, 1}}, true, {}, false},
    {"byte 11 without 462", {{11, 1}}, false, {}, false},
    {"byte 11 bit 1 with Bus Below 1", {{11, 2}}, true, {{"Bus Below Operating Voltage", 1}}, false},
    {"harmless byte 5 then blocking byte 7", {{5, 2}, {7, 4}}, true, {}, true},
};

TEST(MotionBlock, AlertBytesTable) {
    for (const BlockCase& c : kCases) {
        std::map<QString, int> power = c.power;
        int reads = 0;
        panels::PowerAlertField field;
        // Without parameter 462 the function stays empty, so it must be tested before it is
        // called.
        if (c.withPower)
            field = [&](const QString& name) -> long long {
                ++reads;
                auto it = power.find(name);
                return it == power.end() ? 0 : it->second;
            };
        EXPECT_EQ(panels::AlertBytesBlockMotion(alertBytes(c.bytes), field), c.blocked) << c.name;
        if (c.bytes.empty()) EXPECT_EQ(reads, 0) << c.name << ": no power field read without alerts";
    }
}

TEST(MotionBlock, OnTheNodesAlertRegister) {
    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = host.node();
    ASSERT_NE(node, nullptr);
    netlib::ValueObj* alerts = panels::AlertRegisterOf(node);
    ASSERT_NE(alerts, nullptr);
    EXPECT_FALSE(panels::IsMotionBlocked(nullptr, alerts)) << "no node";
    EXPECT_FALSE(panels::IsMotionBlocked(node, nullptr)) << "no register bound";
    EXPECT_FALSE(panels::IsMotionBlocked(node, alerts));

    alerts->setBytesFromNode(alertBytes({{6, 16}}));
    EXPECT_FALSE(panels::IsMotionBlocked(node, alerts)) << "AC Power Lost field is 0";
    // The register bytes stay the same and only the field changes, so the answer has to be worked
    // out afresh on each call.
    node->Param(462)->Field(QStringLiteral("AC Power Lost"))->setFieldVal(1);
    EXPECT_TRUE(panels::IsMotionBlocked(node, alerts));

    // This replaces the whole register, so byte 6 is clear again while AC Power Lost is still 1:
    // the field alone blocks nothing.
    alerts->setBytesFromNode(alertBytes({{5, 2}}));
    EXPECT_FALSE(panels::IsMotionBlocked(node, alerts));
    alerts->setBytesFromNode(alertBytes({{5, 8}}));
    EXPECT_TRUE(panels::IsMotionBlocked(node, alerts));
}

} // namespace
