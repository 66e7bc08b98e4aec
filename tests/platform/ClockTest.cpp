#include "platform/Clock.h"

#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <gtest/gtest.h>
#include <vector>

using platform::ManualClock;

TEST(ManualClock, FiresDueTimersInTimeOrderAtTheirDueTime) {
    ManualClock clock;
    std::vector<std::pair<char, double>> fired;
    clock.startTimer(50, [&] { fired.push_back({'t', clock.nowMs()}); });
    clock.startTimer(120, [&] { fired.push_back({'b', clock.nowMs()}); });
    clock.advanceMs(250);
    std::vector<std::pair<char, double>> expected{{'t', 50}, {'t', 100}, {'b', 120}, {'t', 150},
                                                  {'t', 200}, {'b', 240}, {'t', 250}};
    EXPECT_EQ(fired, expected);
    EXPECT_DOUBLE_EQ(clock.nowMs(), 250);
}

TEST(ManualClock, SingleShotAndStopFromInsideCallback) {
    ManualClock clock;
    int once = 0, periodic = 0;
    clock.startTimer(20, [&] { ++once; }, true);
    int id = 0;
    id = clock.startTimer(10, [&] {
        if (++periodic == 3)
            clock.stopTimer(id);
    });
    clock.advanceMs(100);
    EXPECT_EQ(once, 1);
    EXPECT_EQ(periodic, 3);
    EXPECT_FALSE(clock.isTimerActive(id));
    EXPECT_EQ(clock.activeTimers(), 0);
}

TEST(Clock, TheScaleOfTheEnvironmentIsAPositiveNumberUpToTheMaximum) {
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"20", 20.0}, {" 0.5 ", 0.5}, {"1000", 1000.0}, {"1e2", 100.0}, {"0", std::nullopt},
        {"-3", std::nullopt}, {"1001", std::nullopt}, {"inf", std::nullopt}, {"nan", std::nullopt},
        {"fast", std::nullopt}, {"20x", std::nullopt}};
    for (const auto& [text, scale] : cases)
        EXPECT_EQ(platform::Clock::parseScale(QString::fromLatin1(text)), scale) << text;
}

namespace {
/// Runs the event loop for ms of real time.
void runLoopFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

TEST(SystemClock, ADeferrableTimerSleepsWhileItMayAndFiresFirstWhenTheProgramWakes) {
    platform::SystemClock clock;
    int fired = 0;
    bool mayWait = false;
    const int id = clock.startTimer(5, [&] { ++fired; });
    clock.setDeferrable(id, 1000, [&] { return mayWait; });

    // On time while it may not wait (a loaded machine fires fewer than the 60 of 300 ms).
    runLoopFor(300);
    EXPECT_GE(fired, 15);
    EXPECT_FALSE(clock.isWaiting(id));

    // Asked each time the program is about to sleep: it sleeps past its interval.
    mayWait = true;
    runLoopFor(20);
    ASSERT_TRUE(clock.isWaiting(id));
    fired = 0;
    runLoopFor(300);
    EXPECT_LE(fired, 2); // the wake-ups of the loop's own timers, none of its own

    // Woken for anything else once its interval has passed, it fires before that is handled.
    QThread::msleep(10);
    const int before = fired;
    int seen = -1;
    QTimer::singleShot(1, [&] { seen = fired; });
    runLoopFor(20);
    EXPECT_EQ(seen, before + 1);

    // Back on time as soon as it may not wait.
    mayWait = false;
    runLoopFor(20);
    EXPECT_FALSE(clock.isWaiting(id));
    fired = 0;
    runLoopFor(300);
    EXPECT_GE(fired, 15);
    clock.stopTimer(id);
}
