// What the motor engine does with the input actions set up in its registers: a
// triggered-type move that waits for its trigger input, position capture on the
// edge P170 selects, and the conditions of the two torque limits (P564/P565).

#include "MotorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using netlib::sim::AcqSampleRec;
using netlib::sim::SimAcquisition;
using netlib::sim::SimMotor;
using simtest::capture;
using simtest::enableWith;

namespace {

// The bit masks are shifted as integers and then stored as double, the type the tests hand to
// setParam for any register.
constexpr double kTriggerAction = 2;  // 390 "Trigger"
constexpr double kInputA = 1 << 6;    // 395 source fields
constexpr double kNotInputA = 1 << 7;
constexpr double kInputB = 1 << 8;

// The motor m here is already enabled when a test body starts. Tests that run a table of cases
// build their own motor per row instead, so registers, trigger and capture counts and shaft
// position don't carry over from one row to the next.
class EngineInputs : public ::testing::Test {
protected:
    // Empty braces take the defaults of Gains (kv 20000, kp 8000, ki and knv 0). enableWith also
    // runs 100 ms, which outlasts the enable delay, so moves are accepted from the first line of a
    // test.
    EngineInputs() { enableWith(m, {}); }
    void ms(double t) { m.advance(t); }
    SimMotor m;
};

TEST_F(EngineInputs, ATriggeredMoveWaitsForTheEdgeOfItsTriggerInput) {
    struct Case {
        const char* what;
        double actions, sources;
        bool lineBefore, lineAfter; // input A before loading, then after
        bool starts;
    } cases[] = {
        {"input A turns on", kTriggerAction, kInputA, false, true, true},
        {"input A turns off with 'Not Input A'", kTriggerAction, kNotInputA, true, false, true},
        {"no 'Trigger' action", 0, kInputA, false, true, false},
        {"the source is input B", kTriggerAction, kInputB, false, true, false},
        {"input A stays on: no edge", kTriggerAction, kInputA, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimMotor motor;
        enableWith(motor, {});
        motor.setParam(390, c.actions);
        motor.setParam(395, c.sources);
        // The level before loading must be sampled ahead of the load, hence the 5 ms that follow.
        // Otherwise the "stays on" row would show its rising edge to a move already waiting, and
        // the move would start.
        motor.setInputLine(1, c.lineBefore);
        motor.advance(5);
        const double start = motor.position();
        // Setting up the line may itself have counted an edge, as in the "stays on" row, so only
        // the increase from here on is compared.
        const std::uint32_t triggers = motor.triggerCount();
        ASSERT_EQ(motor.movePosn(4000, SimMotor::MoveTriggeredRelative), SimMotor::MoveResult::Ok);
        EXPECT_TRUE(motor.triggeredMovePending());
        motor.advance(50);
        EXPECT_TRUE(motor.moveIsDone()) << "a loaded move waits";
        EXPECT_NEAR(motor.position(), start, 2);
        motor.setInputLine(1, c.lineAfter);
        motor.advance(300);
        // A row that doesn't start leaves its move loaded: pending stays true, the trigger count
        // stands still and the shaft remains at start.
        EXPECT_EQ(motor.triggeredMovePending(), !c.starts);
        EXPECT_EQ(motor.triggerCount() - triggers, c.starts ? 1u : 0u);
        EXPECT_NEAR(motor.position(), start + (c.starts ? 4000 : 0), 10);
    }
}

TEST_F(EngineInputs, AStopOrADisableDropsTheLoadedMoveAndARefusedLoadKeepsNothing) {
    m.setParam(390, kTriggerAction);
    m.setParam(395, kInputA);
    ASSERT_EQ(m.movePosn(2000, SimMotor::MoveTriggered), SimMotor::MoveResult::Ok);
    m.nodeStop(SimMotor::StopNow);
    EXPECT_FALSE(m.triggeredMovePending());
    ASSERT_EQ(m.movePosn(2000, SimMotor::MoveTriggered), SimMotor::MoveResult::Ok);
    m.nodeStop(SimMotor::StopClear);
    EXPECT_TRUE(m.triggeredMovePending()) << "clearing a latch is no stop";
    m.setEnableRequest(false);
    ms(10);
    EXPECT_FALSE(m.triggeredMovePending());
    // With the motor disabled the load is refused outright, so nothing is left pending that could
    // start after a later enable.
    EXPECT_EQ(m.movePosn(2000, SimMotor::MoveTriggered), SimMotor::MoveResult::NotEnabled);
    EXPECT_FALSE(m.triggeredMovePending());
    // The motor is still disabled here, yet the answer is Invalid and not NotEnabled: the move
    // type is judged before the enable state.
    EXPECT_EQ(m.movePosn(2000, 4), SimMotor::MoveResult::Invalid);
    m.setInputLine(1, true);
    ms(10);
    EXPECT_EQ(m.triggerCount(), 1u) << "the edge counts even without a move";
}

TEST_F(EngineInputs, TheScopeSeesTheTriggeredMoveStartAtTheInputEdge) {
    m.setParam(390, kTriggerAction);
    m.setParam(395, kInputA);
    // The move is loaded before capture() arms the acquisition. The input edge is raised only in
    // the start callback, so the trigger on a move start comes from the edge and not from the
    // load.
    ASSERT_EQ(m.movePosn(3000, SimMotor::MoveTriggeredRelative), SimMotor::MoveResult::Ok);
    ms(20);
    // source 2: the start of a commanded move; 10 % of the sweep before the trigger
    const auto recs = capture(m, netlib::sim::SimMonitor::CommandedVelocity, 100000, 2, 0.1, 10, [&] { m.setInputLine(1, true); });
    ASSERT_FALSE(recs.empty());
    // Both ends of the sweep are recorded, so the intervals number one less than the records. A
    // 100 ms sweep at 0.125 ms gives 801 records, which puts the trigger at index 80.
    const auto trig = static_cast<size_t>(std::lround(0.1 * double(recs.size() - 1)));
    ASSERT_DOUBLE_EQ(recs[trig].timeMs, 0.0);
    EXPECT_TRUE(int(recs[trig].channel1) & netlib::sim::AcqInputA) << "input A is on at the trigger";
    EXPECT_FALSE(int(recs[trig - 1].channel1) & netlib::sim::AcqInputA) << "and was off just before";
    EXPECT_EQ(recs[trig - 1].moveState, netlib::sim::MoveStateDone);
    const int after = recs.back().moveState;
    EXPECT_TRUE(after == netlib::sim::MoveStatePositive ||
                after == netlib::sim::MoveStatePositive + netlib::sim::MoveStateNotInRange)
        << "the move runs after it: " << after;
}

TEST_F(EngineInputs, PositionIsCapturedOnTheEdgeP170Selects) {
    struct Case {
        const char* what;
        double p170;
        // Each input has its own bit in P170, bit 4 for A and bit 5 for B: set captures on turning
        // on, clear on turning off. The last row sets A's bit while B is switched, to show that B
        // ignores it.
        int line;
        bool capturesOnTurningOn;
    } cases[] = {
        {"A on turning on", 1 << 4, 1, true},
        {"A on turning off", 0, 1, false},
        {"B on turning on", 1 << 5, 2, true},
        {"B on turning off (A's bit set)", 1 << 4, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimMotor motor;
        motor.setParam(170, c.p170);
        motor.turnByHand(1234); // disabled: the hand sets the position
        motor.advance(5);
        motor.setInputLine(c.line, true);
        motor.advance(5);
        const double onPos = motor.position();
        EXPECT_EQ(motor.captureCount(c.line), c.capturesOnTurningOn ? 1u : 0u);
        // Turning the shaft between the two edges gives each edge its own position, so the
        // captured value tells which edge latched it.
        motor.turnByHand(-234);
        motor.advance(5);
        motor.setInputLine(c.line, false);
        motor.advance(5);
        EXPECT_EQ(motor.captureCount(c.line), 1u);
        EXPECT_DOUBLE_EQ(motor.capturedPosition(c.line), c.capturesOnTurningOn ? onPos : motor.position());
        // 3 - line swaps the inputs: 1 gives 2 and 2 gives 1.
        EXPECT_EQ(motor.captureCount(3 - c.line), 0u) << "the other input captured nothing";
    }
}

TEST_F(EngineInputs, EachConditionOfTheCcwTorqueLimitLimitsTheTorqueWhileItHolds) {
    struct Case {
        const char* what;
        // The conditions go to P564. P217 is the distance after the start, P218 the distance
        // before the end and P219 the position compared against; bit 0x10 of P550 turns that
        // comparison from "greater" to "less or equal". With P218 at 1e9, the whole 200000 count
        // move counts as "before end", so the limit holds from the first sample.
        double conditions, p550, p217, p218, p219;
        bool limited; // during the acceleration of a positive move from 0
    } cases[] = {
        {"none", 0, 0, 0, 0, 0, false},
        {"move done", 0x2, 0, 0, 0, 0, false},
        {"after start, 0 counts", 0x1000, 0, 0, 0, 0, true},
        {"after start, beyond the move", 0x1000, 0, 1e9, 0, 0, false},
        {"before end, the whole move", 0x8, 0, 0, 1e9, 0, true},
        {"before end, 0 counts", 0x8, 0, 0, 0, 0, false},
        {"position <= far ahead", 0x10, 0x10, 0, 0, 1e9, true},
        {"position > far ahead", 0x10, 0, 0, 0, 1e9, false},
        {"position > far behind", 0x10, 0, 0, 0, -1e9, true},
        {"input A off", 0x100, 0, 0, 0, 0, true},
        {"input A on", 0x40, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SimMotor motor;
        enableWith(motor, {});
        motor.setParam(81, 10); // CCW limit 10 %
        motor.setParam(564, c.conditions);
        motor.setParam(550, c.p550);
        motor.setParam(217, c.p217);
        motor.setParam(218, c.p218);
        motor.setParam(219, c.p219);
        // 400000 counts/s at 5e7 counts/s² is an 8 ms ramp, steep enough to need more than 20 %
        // torque when unlimited. The whole move takes about half a second, so the 50 ms watched
        // below cover the acceleration and end long before the move does.
        motor.setMoveAccel(5e7);
        motor.setPosnMoveVel(400000);
        ASSERT_EQ(motor.movePosn(200000, SimMotor::MoveRelative), SimMotor::MoveResult::Ok);
        double peak = 0;
        for (int i = 0; i < 400; ++i) { // 50 ms
            motor.step();
            peak = std::max(peak, motor.torqueCommandPct());
        }
        // The gap between 10 % and 20 % keeps a limited peak from passing as an unlimited one;
        // 1e-9 only absorbs rounding.
        if (c.limited)
            EXPECT_LE(peak, 10.0 + 1e-9);
        else
            EXPECT_GT(peak, 20.0);
    }
}

TEST_F(EngineInputs, TheCwLimitAppliesToNegativeTorqueOnly) {
    // P80 and P565 are the CW counterparts of P81 and P564 in the test above.
    m.setParam(80, 10);
    m.setParam(565, 0x1000); // from the start of any move
    m.setMoveAccel(5e7);
    m.setPosnMoveVel(400000);
    auto peaks = [&](double distance) {
        EXPECT_EQ(m.movePosn(distance, SimMotor::MoveRelative), SimMotor::MoveResult::Ok);
        // Both extremes start from 0, so lo holds only negative (CW) torque and hi only positive
        // (CCW) torque, and each can be checked against its own limit.
        double lo = 0, hi = 0;
        for (int i = 0; i < 400; ++i) {
            m.step();
            lo = std::min(lo, m.torqueCommandPct());
            hi = std::max(hi, m.torqueCommandPct());
        }
        return std::pair{lo, hi};
    };
    const auto [lo, hi] = peaks(200000);
    EXPECT_GT(hi, 20.0) << "CCW torque is not limited";
    EXPECT_GE(lo, -10.0 - 1e-9) << "the braking (CW) torque is";
}

} // namespace
