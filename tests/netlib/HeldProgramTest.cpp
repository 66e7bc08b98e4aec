// The simulated motors keep real time when the program's thread was held (painting, a window being
// built, a debugger): the clock moves on while no timer can fire, and the timers then fire once,
// late, as the real clock's do. A motor moving meanwhile has travelled by the time that passed, a
// stop sent then acts where it got to, and the network's next tick says how late it began. A hold
// past the catch-up bound is skipped beyond it, so the program does not hang on it.

#include "netlib/api/AppEvents.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimNetwork.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

class HeldProgram : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Clock::setInstance(&m_clock);
        m_lib = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        m_lib->setPortList(QStringLiteral("3"));
        m_lib->setPortsOpen(true);
        m_clock.advanceMs(1000);
        m_axis = m_lib->Nodes().Item(1);
        ASSERT_NE(m_axis, nullptr);
        m_axis->setEnableReq(true);
        m_clock.advanceMs(200);
        ASSERT_EQ(m_axis->NodeState(), 3);
    }
    void TearDown() override {
        m_lib.reset();
        platform::Clock::setInstance(nullptr);
    }
    double position() const {
        m_axis->PositionParam()->Refresh();
        return m_axis->PositionParam()->raw();
    }
    /// Axis A at a steady 60,000 counts/s.
    void moving() {
        m_axis->Motion()->setMoveAccel(2000000);
        m_axis->Motion()->MoveDistance(kSpeed);
        m_clock.advanceMs(200);
        ASSERT_TRUE(m_axis->Motion()->MotionComplete()) << "not at speed";
    }
    static constexpr double kSpeed = 60000; // counts/s

    platform::ManualClock m_clock;
    std::unique_ptr<netlib::NetLib> m_lib;
    netlib::PhysDriveObj* m_axis = nullptr;
};

TEST_F(HeldProgram, AStopSentAfterAHoldActsWhereTheMotorGotToAndTheTickSaysHowLate) {
    using netlib::sim::SimNetwork;
    const struct Case {
        const char* what;
        double holdMs;
        double travelsMs; // of motor time at speed before the stop acts
    } cases[] = {
        {"a dialog being built", 600, 600},
        {"painting waiting on the display", 134, 134},
        {"a debugger, past the catch-up bound", SimNetwork::ServoCatchUpMs + 3000, SimNetwork::ServoCatchUpMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown(); // a network of its own for each hold
        ASSERT_NO_FATAL_FAILURE(SetUp());
        ASSERT_NO_FATAL_FAILURE(moving());
        m_lib->AppEvents()->takeLargestTick();
        const double before = position();
        m_clock.holdMs(c.holdMs);
        // The stop comes first as the thread is free again (the key caught before any timer).
        m_axis->Motion()->NodeStop(16);
        EXPECT_EQ(m_axis->NodeState(), 4);
        const double atStop = position();
        EXPECT_NEAR(atStop - before, kSpeed * c.travelsMs / 1000, kSpeed * 0.012)
            << "the motor went on while the program was held";
        m_clock.advanceMs(300);
        EXPECT_NEAR(position(), atStop, 900) << "an abrupt stop from 60,000 counts/s";
        const double lateMs = m_lib->AppEvents()->largestTick().lateNs / 1e6;
        EXPECT_GE(lateMs, c.holdMs - 50) << "the tick after the hold began late by it";
        EXPECT_LE(lateMs, c.holdMs);
    }
}

TEST_F(HeldProgram, TheTickAfterAHoldFindsTheMotorsWhereTheTimeHasTakenThem) {
    ASSERT_NO_FATAL_FAILURE(moving());
    double atTick = 0;
    QObject::connect(m_lib->AppEvents(), &netlib::AppEvents::TimerTick, [&] { atTick = position(); });
    const double before = position();
    m_clock.holdMs(400);
    m_clock.advanceMs(0); // the late timers fire once, the tick among them, whichever comes first
    EXPECT_NEAR(atTick - before, kSpeed * 0.4, kSpeed * 0.012);
}

} // namespace
