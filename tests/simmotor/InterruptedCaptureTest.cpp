// A capture cut off by a network interruption: the engine drops it when the node
// comes back, says so, and goes on as its mode says.

#include "MotorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using netlib::sim::SimAcquisition;
using netlib::sim::SimMotor;

namespace {

struct Interrupted : ::testing::Test {
    SimMotor motor;
    SimAcquisition& acq = motor.acquisition();
    std::vector<std::string> events;
    int blocks = 0;

    void SetUp() override {
        simtest::enableWith(motor, {20000, 8000, 10, 0});
        auto& cb = acq.callbacks();
        cb.triggered = [this] { events.push_back("triggered"); };
        cb.progressBlock = [this](const auto&) { ++blocks; };
        cb.bufferComplete = [this] { events.push_back("complete"); };
        cb.errorDetected = [this](int, const std::string&) { events.push_back("error"); };
        cb.stopAcquire = [this] { events.push_back("stop"); };
        acq.setTimeBaseMs(50); // 4001 records a sweep
        acq.setTriggerSource(2);
    }
    /// Arms in mode, forces a trigger and runs until the capture is half full.
    void halfCapture(int mode) {
        acq.setAcquireMode(mode);
        motor.step();
        acq.forceTrigger();
        for (int i = 0; i < 2000; ++i) motor.step();
        ASSERT_EQ(acq.acqState(), SimAcquisition::Filling);
    }
};

} // namespace

TEST_F(Interrupted, RunningCaptureIsDroppedAndReArmed) {
    halfCapture(SimAcquisition::Normal);
    events.clear();
    // The servo loop stands still while the node is away; then it is back.
    EXPECT_TRUE(acq.discardInterruptedCapture(1, "cut"));
    EXPECT_FALSE(acq.hasSamples());
    EXPECT_EQ(acq.acqState(), SimAcquisition::Armed);
    EXPECT_TRUE(acq.acqRunning());
    const int blocksBefore = blocks;
    motor.step();
    EXPECT_EQ(events, std::vector<std::string>{"error"});
    EXPECT_EQ(blocks, blocksBefore); // no block of the cut capture follows
    // The next capture runs whole.
    acq.forceTrigger();
    for (int i = 0; i < 4100 && std::find(events.begin(), events.end(), "complete") == events.end(); ++i) motor.step();
    EXPECT_NE(std::find(events.begin(), events.end(), "complete"), events.end());
    EXPECT_EQ(acq.buffer().size(), 4001u);
}

TEST_F(Interrupted, StopAskedDuringTheCutCaptureStopsOnReturn) {
    halfCapture(SimAcquisition::Normal);
    acq.setAcquireMode(SimAcquisition::Stop); // waits for the buffer, which never comes
    EXPECT_EQ(acq.acqState(), SimAcquisition::Filling);
    events.clear();
    EXPECT_TRUE(acq.discardInterruptedCapture(1, "cut"));
    EXPECT_FALSE(acq.acqRunning());
    EXPECT_EQ(acq.acqState(), SimAcquisition::Idle);
    EXPECT_EQ(events, std::vector<std::string>{"stop"});
    motor.step();
    EXPECT_EQ(events, (std::vector<std::string>{"stop", "error"}));
}

TEST_F(Interrupted, NothingToDropWhenNoCaptureWasFilling) {
    acq.setAcquireMode(SimAcquisition::Normal);
    motor.step();
    EXPECT_FALSE(acq.discardInterruptedCapture(1, "cut"));
    EXPECT_EQ(acq.acqState(), SimAcquisition::Armed);
}
