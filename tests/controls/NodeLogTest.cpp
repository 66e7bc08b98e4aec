// The simulated node's log of what the program asked of it, which the control
// tests use to say "nothing was written".

#include "support/PanelTestHost.h"

#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"

#include <gtest/gtest.h>

namespace {

using Log = netlib::sim::SimNode::LogEntry;

TEST(NodeLog, ReadsWritesAndCommandsInOrder) {
    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = host.node();
    netlib::sim::SimNode* sim = host.simNode();
    ASSERT_NE(sim, nullptr);
    sim->clearLog();

    node->Param(209)->Refresh();
    node->Param(209)->Value()->Reread();
    node->Param(209)->Value()->setDblValue(12);
    sim->failWrite(210, 0x80040010);
    EXPECT_ANY_THROW(node->Param(210)->Value()->setDblValue(5));
    EXPECT_ANY_THROW(node->Param(209)->Value()->setDblValue(5000)); // outside the limits
    sim->param(209)->setFromNode(30); // the node's own change is not the program's write
    try {
        node->Motion()->NodeStop(0);
    } catch (const netlib::OutsideError&) {
    }

    const QList<Log>& log = sim->log();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log[0].kind, Log::Read);
    EXPECT_EQ(log[0].number, 209);
    EXPECT_EQ(log[1].kind, Log::Read);
    EXPECT_EQ(log[2].kind, Log::Write);
    EXPECT_EQ(log[2].value, 12);
    EXPECT_EQ(sim->logCount(Log::Write), 1) << "refused writes and the node's own changes are no writes";
    EXPECT_EQ(sim->logCount(Log::Read, 209), 2);
    EXPECT_EQ(log.back().kind, Log::Motion);
    EXPECT_EQ(log.back().command, QStringLiteral("NodeStop"));

    sim->clearLog();
    EXPECT_TRUE(sim->log().isEmpty());
}

} // namespace
