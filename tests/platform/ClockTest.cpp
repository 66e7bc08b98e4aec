#include "platform/Clock.h"

#include <QtCore/QCoreApplication>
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

/// A periodic timer's firings, and a loop that runs until a number of them came.
struct Firings {
    int count = 0;
    QEventLoop* loop = nullptr;
    int quitAt = 0;
    void fire() {
        if (++count == quitAt && loop) loop->quit();
    }
    /// Runs the event loop until n more firings came, with nothing else to wake it: only a timer
    /// that fires on its own ends the loop, a sleeping one would keep it waiting. ceilingMs ends a
    /// loop that waits in vain; it is far above what the firings need, also on a busy machine.
    /// Whether the n firings came.
    bool awaitMore(int n, int ceilingMs) {
        QEventLoop l;
        loop = &l;
        quitAt = count + n;
        QTimer::singleShot(ceilingMs, &l, &QEventLoop::quit);
        l.exec();
        loop = nullptr;
        return count >= quitAt;
    }
};
} // namespace

TEST(SystemClock, ASingleShotDueAtOnceRunsWhenTheLoopNextTurnsUnlessStoppedFirst) {
    platform::SystemClock clock;
    int ran = 0;
    const int id = clock.startTimer(
        0, [&] { ++ran; }, true);
    EXPECT_EQ(ran, 0) << "ran inside startTimer";
    EXPECT_TRUE(clock.isTimerActive(id));
    const int dropped = clock.startTimer(
        0, [&] { ran += 10; }, true);
    clock.stopTimer(dropped);
    EXPECT_FALSE(clock.isTimerActive(dropped));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(clock.isTimerActive(id));
    // Its callback may start the next one.
    clock.startTimer(
        0,
        [&] {
            clock.startTimer(
                0, [&] { ++ran; }, true);
        },
        true);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran, 2);
}

// What the clock promises, counted in the timer's own firings, never in what a stretch of wall
// time holds: a busy machine gives the loop less time, not other firings.
TEST(SystemClock, ADeferrableTimerSleepsWhileItMayAndFiresOnTheProgramsNextWakeUp) {
    platform::SystemClock clock;
    Firings fired;
    bool mayWait = false;
    const int id = clock.startTimer(5, [&] { fired.fire(); });
    // It may sleep a minute: longer than any stall of a loaded machine, so a sleeping timer never
    // fires on its own within a test's time.
    constexpr int kSleepMs = 60000;
    clock.setDeferrable(id, kSleepMs, [&] { return mayWait; });

    // On time while it may not wait: it wakes the program by itself, again and again.
    EXPECT_TRUE(fired.awaitMore(15, kSleepMs / 2)) << fired.count << " firings";
    EXPECT_FALSE(clock.isWaiting(id));

    // Asked each time the program is about to sleep: it sleeps past its interval, and fires only
    // when the program wakes for something else (here the one wake-up that ends the loop).
    mayWait = true;
    runLoopFor(20);
    ASSERT_TRUE(clock.isWaiting(id));
    fired.count = 0;
    runLoopFor(300);
    EXPECT_LE(fired.count, 2);

    // Woken for anything else once its interval has passed, it fires on that wake-up, before the
    // program sleeps again, not at the end of its longest sleep.
    QThread::msleep(10);
    const int before = fired.count;
    bool handled = false;
    QTimer::singleShot(1, [&] { handled = true; });
    runLoopFor(20);
    ASSERT_TRUE(handled);
    EXPECT_GT(fired.count, before);

    // Back on time as soon as it may not wait.
    mayWait = false;
    runLoopFor(20);
    EXPECT_FALSE(clock.isWaiting(id));
    EXPECT_TRUE(fired.awaitMore(15, kSleepMs / 2)) << fired.count << " firings";
    clock.stopTimer(id);
}
