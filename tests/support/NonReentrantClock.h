#pragma once
// The manual clock with the rule of the program's real timers: a timer does not fire
// again while its own callback runs, so work done inside the library's tick holds the
// tick (and the hot keys it delivers) until it returns.

#include "platform/Clock.h"

#include <memory>

namespace testsupport {

class NonReentrantClock : public platform::ManualClock {
public:
    int startTimer(double intervalMs, Callback fn, bool singleShot = false) override {
        auto running = std::make_shared<bool>(false);
        return ManualClock::startTimer(
            intervalMs,
            [fn = std::move(fn), running] {
                if (*running) return;
                *running = true;
                struct Reset {
                    bool& flag;
                    ~Reset() { flag = false; }
                } reset{*running};
                fn();
            },
            singleShot);
    }
};

} // namespace testsupport
