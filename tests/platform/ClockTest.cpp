#include "platform/Clock.h"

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
