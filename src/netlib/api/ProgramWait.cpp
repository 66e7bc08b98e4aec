/*
 * Waits on the program clock and counts the network exchanges in progress, so that a stop knows
 * whether it may be sent at once. A wait counts as an exchange itself.
 */
#include "netlib/api/ProgramWait.h"

#include "platform/Clock.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <algorithm>

namespace netlib {

namespace {
int g_transactions = 0; // the GUI thread's: the network lives there
} // namespace

NetTransaction::NetTransaction() {
    ++g_transactions;
}

NetTransaction::~NetTransaction() {
    --g_transactions;
}

bool NetTransaction::active() {
    return g_transactions > 0;
}

bool stopMaySendNow() {
    return !NetTransaction::active() && !platform::TickGuard::inTick();
}

void waitProgramMs(double ms) {
    if (ms <= 0) return;
    const NetTransaction exchange;
    platform::Clock& clock = platform::Clock::instance();
    if (auto* manual = dynamic_cast<platform::ManualClock*>(&clock)) {
        manual->advanceMs(ms);
        return;
    }
    // The deadline is fixed once, so time spent in event handlers counts towards the wait: after a
    // 30 ms handler, a 50 ms wait has about 20 ms left.
    const double until = clock.nowMs() + ms;
    for (double left = ms; left > 0; left = until - clock.nowMs()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::min(left, 20.0)));
        QThread::msleep(static_cast<unsigned long>(std::clamp(left, 1.0, 5.0)));
    }
}

} // namespace netlib
