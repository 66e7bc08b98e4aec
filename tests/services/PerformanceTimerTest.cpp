/*
 * Checks a stopwatch with a time-out against a clock that moves only when a test advances it, so
 * exact values can be expected without waiting. A timer starts running when it is created, and its
 * total adds finished runs to the current one.
 */
#include "halvane/foundation/PerformanceTimerObj.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

using namespace halvane;

namespace {

class PerformanceTimer : public ::testing::Test {
protected:
    void advanceMs(double ms) { m_clock.clock.advanceMs(ms); }
    platform::ScopedManualClock m_clock;
};

TEST_F(PerformanceTimer, RunsFromCreationAndSumsItsRuns) {
    PerformanceTimerObj t;
    EXPECT_DOUBLE_EQ(t.ElapsedTime(), 0.0);
    EXPECT_FALSE(t.IsTimedOut()); // time-out 0, no time passed yet
    m_clock.clock.advanceUs(1);
    EXPECT_TRUE(t.IsTimedOut());

    // One microsecond has already passed, so this brings the run to exactly 1500 ms.
    advanceMs(1500 - 0.001);
    EXPECT_DOUBLE_EQ(t.StopTimer(), 1.5);
    advanceMs(1000);
    EXPECT_DOUBLE_EQ(t.ElapsedTime(), 1.5); // frozen while stopped
    EXPECT_DOUBLE_EQ(t.TotalTime(), 1.5);
    t.StartTimer();
    EXPECT_DOUBLE_EQ(t.ElapsedTime(), 0.0);
    advanceMs(500);
    EXPECT_DOUBLE_EQ(t.TotalTime(), 2.0);
    t.ResetTimer();
    // The reset drops the finished 1.5 s but keeps the 0.5 s of the run in progress.
    // StartTimer(true) below clears both.
    EXPECT_DOUBLE_EQ(t.TotalTime(), 0.5); // the current run goes on
    t.StartTimer(true);
    advanceMs(250);
    EXPECT_DOUBLE_EQ(t.TotalTime(), 0.25);
    EXPECT_DOUBLE_EQ(t.Precision(), 1e-6);
}

TEST_F(PerformanceTimer, TimeOutIsReachedOnlyAfterItsLimit) {
    PerformanceTimerObj t;
    advanceMs(700);
    t.TimeoutMS(2000); // restarts the timer
    EXPECT_DOUBLE_EQ(t.TimeoutMS(), 2000);
    EXPECT_DOUBLE_EQ(t.Timeout(), 2.0);
    advanceMs(2000);
    EXPECT_FALSE(t.IsTimedOut()); // exactly at the limit
    m_clock.clock.advanceUs(1);
    EXPECT_TRUE(t.IsTimedOut());
    t.AddToTimeout(1);
    EXPECT_FALSE(t.IsTimedOut());
    // The limit is now 3 s with 2.000001 s elapsed, so slightly less than 1 s is left.
    EXPECT_NEAR(t.TimeoutLeftSec(), 1.0, 1e-5);
}

TEST_F(PerformanceTimer, NewTimeoutKeepsTheRunWhileTimeoutRestartsIt) {
    PerformanceTimerObj a, b;
    advanceMs(3000);
    a.SetNewTimeout(5);
    b.Timeout(5);
    // Timer a keeps its 3 s and has 5 - 3 = 2 s left; b starts again from zero and has all 5.
    EXPECT_DOUBLE_EQ(a.TimeoutLeftSec(), 2.0);
    EXPECT_DOUBLE_EQ(b.TimeoutLeftSec(), 5.0);

    PerformanceTimerObj c;
    advanceMs(200);
    c.AddToElapsedTime(1);
    EXPECT_DOUBLE_EQ(c.ElapsedTime(), 1.2);
}

TEST_F(PerformanceTimer, TimeLeftText) {
    struct Case {
        double timeoutSec;
        double passedMs;
        const char* text;
    };
    // Fractions are cut, not rounded: 59.6 shows 00:59. Whole hours are dropped, so 3725 s, which
    // is 62:05, shows 02:05. Past the limit the text stays at 00:00.
    const Case cases[] = {{75.4, 0, "01:15"},   {59.6, 0, "00:59"},   {3725, 0, "02:05"},
                          {10, 10000, "00:00"}, {10, 12000, "00:00"}, {61, 500, "01:00"}};
    for (const Case& c : cases) {
        PerformanceTimerObj t;
        t.Timeout(c.timeoutSec);
        advanceMs(c.passedMs);
        EXPECT_EQ(t.TimeOutLeftStr(), QString::fromLatin1(c.text)) << c.timeoutSec << " " << c.passedMs;
    }
}

TEST_F(PerformanceTimer, TextFormats) {
    PerformanceTimerObj t;
    advanceMs(1234.56);
    EXPECT_EQ(t.TimeMS(), QStringLiteral("1234.6"));
    EXPECT_DOUBLE_EQ(t.ElapsedTimeMS(), 1234.56);

    double seconds = 1.23456;
    EXPECT_EQ(t.FormatTime(QStringLiteral("took ### s (### s)"), &seconds, 2),
              QStringLiteral("took 1.23 s (1.23 s)"));
    EXPECT_DOUBLE_EQ(seconds, 1.23456);

    // A negative value asks for the elapsed time, which is also stored in the variable; a null
    // pointer or no pointer uses it as well. Values from zero up are formatted as given.
    seconds = -1;
    EXPECT_EQ(t.FormatTime(QStringLiteral("### s"), &seconds, 3), QStringLiteral("1.235 s"));
    EXPECT_DOUBLE_EQ(seconds, 1.23456); // the elapsed time written back
    EXPECT_EQ(t.FormatTime(QStringLiteral("###"), nullptr, 1), QStringLiteral("1.2"));
    EXPECT_EQ(t.FormatTime(QStringLiteral("###")), QStringLiteral("1"));
    double whole = 2.0;
    // Two decimals is an upper limit: trailing zeros are left out, so 2.0 prints as "2".
    EXPECT_EQ(t.FormatTime(QStringLiteral("###"), &whole, 2), QStringLiteral("2"));
}

} // namespace
