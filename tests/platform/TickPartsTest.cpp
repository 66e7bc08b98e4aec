// The parts of the longest tick: the chain from the tick's longest part down through the longest
// part inside each, kept until taken; parts outside a tick, on another thread or with the report
// off count nowhere.

#include "platform/TickParts.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

std::int64_t g_nowNs = 0;
std::int64_t steppedClock() { return g_nowNs; }

class TickPartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::TickParts::setCpuClock(&steppedClock);
        platform::TickParts::setEnabled(true);
        platform::TickParts::takeLongest();
    }
    void TearDown() override {
        platform::TickParts::setEnabled(false);
        platform::TickParts::setCpuClock(nullptr);
    }
    static void spend(std::int64_t us) { g_nowNs += us * 1000; }
    /// A tick of two handlers: "a" (aUs, of which "a1" a1Us) and "b" (bUs).
    static void tick(std::int64_t aUs, std::int64_t a1Us, std::int64_t bUs) {
        const std::int64_t start = g_nowNs;
        platform::TickParts::beginTick();
        {
            platform::TickPart a("a");
            {
                platform::TickPart a1("a1");
                spend(a1Us);
            }
            spend(aUs - a1Us);
        }
        {
            platform::TickPart b("b");
            spend(bUs);
        }
        platform::TickParts::endTick(g_nowNs - start);
    }
};

TEST_F(TickPartsTest, LongestTickNamesItsLongestPartsDownward) {
    tick(300, 200, 100);
    tick(900, 100, 1200); // the longest tick: its longest part is "b", with nothing inside
    tick(500, 400, 100);
    EXPECT_EQ(platform::TickParts::takeLongest(), "b 1200 us");
    // Taken: the next period starts anew.
    EXPECT_EQ(platform::TickParts::takeLongest(), "");
    tick(900, 700, 100);
    EXPECT_EQ(platform::TickParts::takeLongest(), "a 900 us > a1 700 us");
}

TEST_F(TickPartsTest, PartsOutsideATickOrOffCountNowhere) {
    {
        platform::TickPart outside("outside");
        spend(5000);
    }
    platform::TickParts::setEnabled(false);
    tick(300, 200, 100);
    EXPECT_EQ(platform::TickParts::takeLongest(), "");
    platform::TickParts::setEnabled(true);
    // Another thread's ticks are its own.
    std::thread([] { tick(300, 200, 5000); }).join();
    EXPECT_EQ(platform::TickParts::takeLongest(), "");
}

TEST_F(TickPartsTest, TickInsideATickBelongsToTheOuterOne) {
    // A modal dialog in a handler runs ticks of its own: their parts count inside the open part.
    const std::int64_t start = g_nowNs;
    platform::TickParts::beginTick();
    {
        platform::TickPart dialog("dialog");
        tick(700, 100, 200);
        spend(50);
    }
    platform::TickParts::endTick(g_nowNs - start);
    EXPECT_EQ(platform::TickParts::takeLongest(), "dialog 950 us > a 700 us > a1 100 us");
}

} // namespace
