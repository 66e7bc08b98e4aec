#include "platform/Clock.h"
#include "platform/TickGuard.h"

#include <QtCore/QObject>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A display's work asked for by each of a tick's changes runs once the tick has returned, once for
// all of them; outside a tick it runs at once; its object gone by then, it does not run.
TEST(AfterTickOnce, RunsOnceAfterTheTickForAllOfItsRequestsAndAtOnceOutsideOne) {
    platform::ScopedManualClock clock;
    auto context = std::make_unique<QObject>();
    platform::AfterTickOnce once;
    int runs = 0;
    const auto ask = [&] { once.request(context.get(), [&] { ++runs; }); };
    {
        const platform::TickGuard::Scope inTick;
        ask();
        ask();
        ask();
    }
    EXPECT_EQ(runs, 0) << "run inside the tick";
    clock.clock.advanceMs(0.001);
    EXPECT_EQ(runs, 1);
    clock.clock.advanceMs(10);
    EXPECT_EQ(runs, 1);

    ask();
    EXPECT_EQ(runs, 2) << "outside a tick: at once";
    {
        const platform::TickGuard::Scope inTick;
        ask();
    }
    clock.clock.advanceMs(0.001);
    EXPECT_EQ(runs, 3) << "asked again in the next tick";

    {
        const platform::TickGuard::Scope inTick;
        ask();
    }
    context.reset();
    clock.clock.advanceMs(0.001);
    EXPECT_EQ(runs, 3) << "run for an object that is gone";
}

} // namespace
