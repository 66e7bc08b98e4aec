// The homing panel's commands on a simulated node: what reaches the node, in
// order, and homing itself on the simulated motor ("Axis A" has its home sensor
// on input A from 20000 counts up).
#include "HomingNodeFixture.h"
#include "halvane/setup/HomingCommands.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

using halvane::HomingCommands;

namespace {

class HomingCommandsTest : public HomingNodeFixture {
protected:
    void SetUp() override {
        HomingNodeFixture::SetUp();
        enable();
        ASSERT_EQ(node->NodeState(), 3);
        node->Motion()->setMoveAccel(123456);
        node->Motion()->setPosnMoveVel(65432);
    }
};

} // namespace

TEST_F(HomingCommandsTest, SimulateShiftsStopsMovesToZeroAndPutsTheMoveSettingsBack) {
    setValue(246, 30000);
    setValue(344, 300000);
    double shift = 5000 - position();
    node->Motion()->AddToPosition(shift);
    ASSERT_NEAR(position(), 5000, 0.5);
    sim->clearLog();

    EXPECT_TRUE(HomingCommands(node).simulate(1000));
    EXPECT_EQ(motions(), (QStringList{QStringLiteral("AddToPosition 0 -6000"), QStringLiteral("NodeStop 68 0"),
                                      QStringLiteral("MoveAccel 0 300000"), QStringLiteral("PosnMoveVel 0 30000"),
                                      QStringLiteral("MovePosn 0 0"), QStringLiteral("PosnMoveVel 0 65432"),
                                      QStringLiteral("MoveAccel 0 123456")}));
    // "Homing Complete" follows the offset move.
    ASSERT_FALSE(sim->log().isEmpty());
    EXPECT_EQ(sim->log().last().kind, Entry::Write);
    EXPECT_EQ(sim->log().last().number, 285);
    EXPECT_DOUBLE_EQ(node->Motion()->MoveAccel(), 123456);
    EXPECT_DOUBLE_EQ(node->Motion()->PosnMoveVel(), 65432);
}

TEST_F(HomingCommandsTest, AFailingMoveStillPutsTheMoveSettingsBackAndDoesNotClaimHome) {
    sim->failMotion(QStringLiteral("MovePosn"), static_cast<std::int32_t>(0x80040202));
    sim->clearLog();
    EXPECT_FALSE(HomingCommands(node).simulate(1000));
    const QStringList m = motions();
    ASSERT_GE(m.size(), 4);
    EXPECT_EQ(m.mid(m.size() - 2),
              (QStringList{QStringLiteral("PosnMoveVel 0 65432"), QStringLiteral("MoveAccel 0 123456")}));
    EXPECT_EQ(sim->logCount(Entry::Write, 285), 0);

    sim->clearLog();
    EXPECT_FALSE(HomingCommands(node).goHome());
    EXPECT_EQ(motions().mid(motions().size() - 2),
              (QStringList{QStringLiteral("PosnMoveVel 0 65432"), QStringLiteral("MoveAccel 0 123456")}));
    EXPECT_DOUBLE_EQ(node->Motion()->MoveAccel(), 123456);
    EXPECT_DOUBLE_EQ(node->Motion()->PosnMoveVel(), 65432);
}

TEST_F(HomingCommandsTest, HardStopSimulationWithSetHardStoppedOnlyWritesThatField) {
    setField(170, "Homing Type", 1);
    sim->clearLog();
    EXPECT_TRUE(HomingCommands(node).simulate(1000));
    EXPECT_TRUE(motions().isEmpty());
    ASSERT_EQ(sim->logCount(Entry::Write), 1);
    EXPECT_EQ(sim->log().last().number, 285);
    EXPECT_EQ(static_cast<unsigned>(sim->log().last().value) & 4u, 4u); // "Set Hard Stopped"
}

TEST_F(HomingCommandsTest, SetThisAsHomeZeroesThePosition) {
    double shift = 777 - position();
    node->Motion()->AddToPosition(shift);
    sim->clearLog();
    EXPECT_TRUE(HomingCommands(node).setThisAsHome());
    EXPECT_EQ(motions(), QStringList{QStringLiteral("AddToPosition 0 -777")});
    EXPECT_NEAR(position(), 0, 0.5);
    host.ticks(2);
    EXPECT_EQ(field(181, "Homing was..."), 1);
}

TEST_F(HomingCommandsTest, HomesOnInputAWithAnOffsetAndCancelStopsHoming) {
    // Change of input, Input A turning on, offset 1000 (signed offset +1000 ends at 0).
    setField(170, "Homing Type", 0);
    setField(400, "Input A", 1);
    setField(390, "At Home", 1);
    setField(171, "Homing Direction", 0);
    setValue(258, 1000);
    ASSERT_EQ(field(149, "At Home"), 0);

    EXPECT_TRUE(HomingCommands(node).start());
    host.ticks(2);
    EXPECT_EQ(field(181, "Homing"), 1);
    EXPECT_EQ(field(181, "Homing was..."), 0);
    // Cancel while it runs stops homing without completing it.
    EXPECT_TRUE(HomingCommands(node).cancel());
    host.ticks(10);
    EXPECT_EQ(field(181, "Homing"), 0);
    EXPECT_EQ(field(181, "Homing was..."), 0);
    EXPECT_FALSE(HomingCommands(node).cancel()); // nothing to cancel

    EXPECT_TRUE(HomingCommands(node).start());
    // The seek runs at the homing velocity (20000 counts/s) to the sensor edge at 20000 counts.
    int ticks = 0;
    double furthest = 0;
    for (; ticks < 200 && field(181, "Homing was...") == 0; ++ticks) {
        host.ticks(1);
        furthest = std::max(furthest, position());
    }
    EXPECT_GE(furthest, 18000); // it travelled to the sensor before the position was re-based
    EXPECT_GE(ticks, 15);
    EXPECT_LE(ticks, 60);
    EXPECT_EQ(field(181, "Homing was..."), 1);
    EXPECT_EQ(field(181, "Homing"), 0);
    host.ticks(10);
    // The found edge became the offset; the offset move went back to 0.
    EXPECT_NEAR(position(), 0, 20);

    // Go to home from elsewhere returns to 0.
    double away = 3000;
    node->Motion()->AddToPosition(away);
    EXPECT_TRUE(HomingCommands(node).goHome());
    host.ticks(40);
    EXPECT_NEAR(position(), 0, 20);
}

TEST_F(HomingCommandsTest, AnUnreachableNodeRaisesNothingAndGetsNothingLater) {
    setField(400, "Input A", 1);
    sim->setCommLost(true);
    sim->clearLog();
    HomingCommands c(node);
    EXPECT_FALSE(c.start());
    EXPECT_FALSE(c.goHome());
    EXPECT_FALSE(c.simulate(1000));
    EXPECT_FALSE(c.setThisAsHome());
    c.cancel();
    sim->setCommLost(false);
    host.ticks(5);
    EXPECT_EQ(sim->logCount(Entry::Write), 0);
    EXPECT_EQ(sim->logCount(Entry::Motion), 0);
}
