// localParameters and NodeCaptionSuffix on a node of the simulated network.

#include "halvane/foundation/NodeCaptionSuffix.h"
#include "halvane/foundation/localParameters.h"

#include "netlib/api/DriverLib.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimControl.h"
#include "support/PanelTestHost.h"

#include <gtest/gtest.h>

using namespace halvane;

namespace {

// Gives each test its own simulated network, registered with the driver library for the length of
// the test, and the network's first node, already ready.
class NodeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        netlib::setDriverNetLib(net);
        ASSERT_GE(net->Nodes().Count(), 1);
        // Items are counted from 1, so the count check above must come first.
        node = net->Nodes().Item(1);
        ASSERT_TRUE(node->NodeReady());
    }
    /// Records every change of the node's parameters p, in order.
    void record(std::initializer_list<int> numbers) {
        // n is captured by value because the loop variable is gone by the time a change is
        // signalled.
        for (int n : numbers)
            QObject::connect(node->Param(n), &netlib::ValueObj::ValueChanged,
                             [this, n](double v) { writes.emplace_back(n, v); });
    }
    double nodeValue(int n) const { return node->Param(n)->Value()->DblValue(); }

    void TearDown() override { netlib::setDriverNetLib(nullptr); }

    testsupport::PanelTestHost online;
    // Initialised from online, so it has to stay declared after it.
    netlib::NetLib* const net = &online.net();
    netlib::PhysDriveObj* node = nullptr;
    std::vector<std::pair<int, double>> writes;
};

} // namespace

using LocalParametersTest = NodeFixture;

TEST_F(LocalParametersTest, CopiesAreMadeOnceAndCommittedTogetherInOrder) {
    localParameters buffer;
    buffer.NodeRef(node);
    // Parameter 8 is asked for before 1 so that the order of asking differs from numeric order,
    // which the commit check below relies on.
    netlib::ValueObj* kii = buffer.LclParameter(8);
    netlib::ValueObj* kv = buffer.LclParameter(1);
    ASSERT_TRUE(kii && kv);
    EXPECT_EQ(buffer.LclParameter(8), kii);
    EXPECT_EQ(kii->Number(), 8);
    // An unknown number gives null and adds no copy, so the count stays at the two parameters
    // asked for.
    EXPECT_EQ(buffer.LclParameter(9999), nullptr);
    EXPECT_EQ(buffer.count(), 2);

    // Recording starts before the edits, so a copy that wrote straight through to the node would
    // show up in writes.
    record({1, 8});
    const double kvBefore = nodeValue(1);
    kv->Value()->setDblValue(kvBefore + 7);
    kii->Value()->setDblValue(321);
    EXPECT_TRUE(writes.empty()) << "editing a copy leaves the node alone";
    EXPECT_EQ(nodeValue(1), kvBefore);

    buffer.CommitChanges();
    // The commit follows the order in which the copies were first asked for: 8 with 321, then 1
    // with its old value plus 7.
    EXPECT_EQ(writes, (std::vector<std::pair<int, double>>{{8, 321}, {1, kvBefore + 7}}));

    // The copies stay: a second commit writes them again.
    node->Param(8)->Value()->setDblValue(5);
    buffer.CommitChanges();
    EXPECT_EQ(nodeValue(8), 321);
    EXPECT_EQ(buffer.LclParameter(8)->Value()->DblValue(), 321);
}

TEST_F(LocalParametersTest, NothingIsWrittenWhileTheNodeIsNotReady) {
    localParameters buffer;
    buffer.NodeRef(node);
    // The copy is made while the node is still ready; only the commit meets the node without
    // power.
    buffer.LclParameter(7)->Value()->setDblValue(1234);
    record({7});
    netlib::sim::SimControl::node(node)->setPoweredOff(true);
    ASSERT_FALSE(node->NodeReady());
    buffer.CommitChanges();
    EXPECT_TRUE(writes.empty());

    netlib::sim::SimControl::node(node)->setPoweredOff(false);
    // The node is given three seconds of simulated time to become ready again; no real waiting is
    // involved.
    online.clock().advanceMs(3000);
    ASSERT_TRUE(node->NodeReady());
    // The skipped commit did not discard the edit: the same buffer now writes 1234 without being
    // filled again.
    buffer.CommitChanges();
    EXPECT_EQ(nodeValue(7), 1234);
}

TEST_F(LocalParametersTest, AFailedWriteEndsTheCommitAndReachesTheCaller) {
    localParameters buffer;
    buffer.NodeRef(node);
    // Asking in the order 1, 7, 8 puts one write before the failing one and one after it, so both
    // sides of the failure can be checked.
    buffer.LclParameter(1)->Value()->setDblValue(111);
    buffer.LclParameter(7)->Value()->setDblValue(777);
    buffer.LclParameter(8)->Value()->setDblValue(88);
    const double kiiBefore = nodeValue(8);
    // The code has its top bit set, so the cast turns it into the negative 32-bit number with the
    // same bits, -2147220981.
    netlib::sim::SimControl::node(node)->failWrite(7, static_cast<std::int32_t>(0x8004020Bu));
    EXPECT_THROW(buffer.CommitChanges(), netlib::OutsideError);
    EXPECT_EQ(nodeValue(1), 111); // written before the failure: kept
    EXPECT_NE(nodeValue(7), 777);
    EXPECT_EQ(nodeValue(8), kiiBefore); // after it: not written
}

TEST_F(LocalParametersTest, WithoutANode) {
    localParameters buffer;
    // Without a node there is nothing to copy from, so asking for a parameter throws, while
    // committing an empty buffer does nothing.
    EXPECT_THROW(buffer.LclParameter(1), netlib::OutsideError);
    buffer.CommitChanges(); // nothing to do
    buffer.NodeRef(node);
    ASSERT_NE(buffer.LclParameter(1), nullptr);
    // Taking the node away keeps the copies already made.
    buffer.NodeRef(nullptr);
    EXPECT_EQ(buffer.count(), 1);
}

using NodeCaptionSuffixTest = NodeFixture;

TEST_F(NodeCaptionSuffixTest, NamesTheNodeItsFileOrUserIdAndAChange) {
    EXPECT_EQ(PROJECT::NodeCaptionSuffix(nullptr), "");
    ASSERT_TRUE(node->ConfigFileName().isEmpty());
    ASSERT_FALSE(node->ConfigModified());
    const QString axis = " [Axis " + QString::number(node->NodeNumber()) + "]";
    // With no configuration file name, the user ID takes its place between the angle brackets.
    EXPECT_EQ(PROJECT::NodeCaptionSuffix(node), axis + ":  configuration file <" + node->UserID() + ">");

    node->setConfigFileName("/data/motors/axis");
    // Any value different from the present one will do; adding 1 guarantees a difference, and the
    // suffix then ends in [modified].
    node->Param(1)->Value()->setDblValue(node->Param(1)->Value()->DblValue() + 1);
    ASSERT_TRUE(node->ConfigModified());
    EXPECT_EQ(PROJECT::NodeCaptionSuffix(node),
              axis + ":  configuration file </data/motors/axis> [modified]");
}
