#include "MotorFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using netlib::sim::AcqSampleRec;
using netlib::sim::SimAcquisition;
using netlib::sim::SimMotor;

namespace {

// Records the acquisition's events in order, with the blocks' sizes and first times.
struct Recorder {
    std::vector<std::string> events;
    std::vector<AcqSampleRec> records;
    explicit Recorder(SimAcquisition& acq) {
        auto& cb = acq.callbacks();
        cb.triggerModeChanged = [this](int m) { events.push_back("mode" + std::to_string(m)); };
        cb.startAcquire = [this] { events.push_back("start"); };
        cb.stopAcquire = [this] { events.push_back("stop"); };
        cb.triggerArmed = [this](bool a) { events.push_back(a ? "armed" : "disarmed"); };
        cb.triggered = [this] { events.push_back("triggered"); };
        cb.progressBlock = [this](const std::vector<AcqSampleRec>& b) {
            if (events.empty() || events.back() != "block") events.push_back("block");
            EXPECT_GE(b.size(), 1u);
            EXPECT_LE(b.size(), static_cast<size_t>(SimAcquisition::BlockRecords));
            records.insert(records.end(), b.begin(), b.end());
        };
        cb.bufferComplete = [this] { events.push_back("complete"); };
    }
};

struct AcqFixture : ::testing::Test {
    SimMotor motor;
    SimAcquisition& acq = motor.acquisition();
    void SetUp() override {
        simtest::enableWith(motor, {20000, 8000, 10, 0});
        motor.monitor().configure(27, 200, 0);
        acq.setTriggerSource(2); // move start
        acq.setTriggerLocation(0.25);
        ASSERT_TRUE(acq.setTimeBaseMs(2)); // 20 ms sweep = 161 records
    }
};

} // namespace

TEST_F(AcqFixture, SingleCaptureWithPreTriggerDataAndEventOrder) {
    Recorder rec(acq);
    acq.setAcquireMode(SimAcquisition::Single);
    // mode and start are reported inside the call; arming only between samples
    EXPECT_EQ(rec.events, (std::vector<std::string>{"mode3", "start"}));
    EXPECT_TRUE(acq.armed());
    motor.step();
    EXPECT_EQ(rec.events.back(), "armed");
    motor.advance(10); // no move yet: Single waits
    EXPECT_TRUE(acq.armed());
    ASSERT_EQ(motor.movePosn(300, 1), SimMotor::MoveResult::Ok);
    motor.advance(40);
    EXPECT_EQ(rec.events, (std::vector<std::string>{"mode3", "start", "armed", "disarmed", "triggered",
                                                    "block", "complete"}));
    // one sweep, consecutive records from DataStart = -25 % of the sweep, no re-arm
    ASSERT_EQ(rec.records.size(), 161u);
    EXPECT_DOUBLE_EQ(acq.dataStart(), -5.0);
    EXPECT_DOUBLE_EQ(rec.records.front().timeMs, -5.0);
    for (size_t i = 1; i < rec.records.size(); ++i)
        ASSERT_DOUBLE_EQ(rec.records[i].timeMs - rec.records[i - 1].timeMs, 0.125);
    EXPECT_DOUBLE_EQ(acq.dataEnd(), 15.0);
    EXPECT_TRUE(acq.hasSamples());
    EXPECT_FALSE(acq.armed());
    EXPECT_TRUE(acq.acqRunning());
    // pre-trigger data: the motor stood still before the move (the integrator still takes up the
    // hanging load's last hundredths of a count)
    EXPECT_NEAR(rec.records[10].channel0, 0.0, 0.05);
    EXPECT_EQ(rec.records[10].driveState, 5);
    EXPECT_EQ(rec.records[10].channel0Valid, -1);
    EXPECT_EQ(static_cast<int>(rec.records[10].channel1) & 2, 2); // enabled
    // replay: one record at DataStart, and the whole buffer
    EXPECT_EQ(acq.getSamples(acq.dataStart(), acq.dataStart()).size(), 1u);
    EXPECT_EQ(acq.getSamples(acq.dataStart(), acq.dataEnd()).size(), 161u);
    motor.advance(100);
    EXPECT_EQ(rec.events.back(), "complete");
}

TEST_F(AcqFixture, NormalReArmsAndCapturesEachMove) {
    Recorder rec(acq);
    acq.setAcquireMode(SimAcquisition::Normal);
    motor.step();
    int completes = 0;
    acq.callbacks().bufferComplete = [&] { ++completes; };
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(motor.movePosn(i == 0 ? 300 : -300, 1), SimMotor::MoveResult::Ok);
        motor.advance(60);
        EXPECT_TRUE(acq.armed());
    }
    EXPECT_EQ(completes, 2);
    motor.advance(200); // no trigger without a move
    EXPECT_EQ(completes, 2);
    // choosing Stop while a capture fills lets that buffer finish without re-arming
    ASSERT_EQ(motor.movePosn(300, 1), SimMotor::MoveResult::Ok);
    motor.advance(2);
    ASSERT_EQ(acq.acqState(), SimAcquisition::Filling);
    acq.setAcquireMode(SimAcquisition::Stop);
    motor.advance(60);
    EXPECT_EQ(completes, 3);
    EXPECT_FALSE(acq.armed());
    acq.stopAcq();
    EXPECT_FALSE(acq.acqRunning());
    EXPECT_EQ(rec.events.back(), "stop");
}

TEST_F(AcqFixture, AutoTriggersByItselfAfterOneSweep) {
    int completes = 0;
    acq.callbacks().bufferComplete = [&] { ++completes; };
    acq.setAcquireMode(SimAcquisition::Auto);
    motor.advance(19);
    EXPECT_EQ(completes, 0);
    motor.advance(25); // one sweep without trigger, then the sweep itself
    EXPECT_EQ(completes, 1);
    motor.advance(80);
    EXPECT_EQ(completes, 3);
}

TEST_F(AcqFixture, ForcedCaptureWhileStoppedTakesExactlyOneBuffer) {
    int completes = 0;
    acq.callbacks().bufferComplete = [&] { ++completes; };
    acq.setForceArm(true);
    acq.startAcq();
    acq.forceTrigger();
    motor.advance(100);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(acq.armed());
    // a new non-zero mode on a completed acquisition arms it again
    acq.setAcquireMode(SimAcquisition::Single);
    EXPECT_TRUE(acq.armed());
}

TEST_F(AcqFixture, LevelTriggerOnChannelZero) {
    acq.setTriggerSource(13);
    acq.setTriggerLevel(0.5);
    bool triggered = false;
    acq.callbacks().triggered = [&] { triggered = true; };
    acq.setAcquireMode(SimAcquisition::Single);
    motor.advance(10);
    EXPECT_FALSE(triggered);
    ASSERT_TRUE(motor.stimGen().startStimulus(3, 150, 9000)); // tracking error jumps through 100 counts
    motor.advance(10);
    EXPECT_TRUE(triggered);
    const auto at = acq.getSamples(0, 0);
    ASSERT_EQ(at.size(), 1u);
    EXPECT_GE(at[0].channel0, 0.5f);
}
