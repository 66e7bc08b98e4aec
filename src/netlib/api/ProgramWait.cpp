#include "netlib/api/ProgramWait.h"

#include "platform/Clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QThread>
#include <algorithm>

namespace netlib {

void waitProgramMs(double ms) {
    if (ms <= 0) return;
    platform::Clock& clock = platform::Clock::instance();
    if (auto* manual = dynamic_cast<platform::ManualClock*>(&clock)) {
        manual->advanceMs(ms);
        return;
    }
    const double until = clock.nowMs() + ms;
    for (double left = ms; left > 0; left = until - clock.nowMs()) {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::min(left, 20.0)));
        QThread::msleep(static_cast<unsigned long>(std::clamp(left, 1.0, 5.0)));
    }
}

} // namespace netlib
