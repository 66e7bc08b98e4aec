#include "platform/TickGuard.h"

#include "platform/Clock.h"
#include "platform/DebugOutput.h"

#include <QtCore/QObject>

namespace platform {

namespace {
int g_depth = 0;
std::function<void(const QString&)>& handler() {
    static std::function<void(const QString&)> h;
    return h;
}
} // namespace

TickGuard::Scope::Scope() { ++g_depth; }
TickGuard::Scope::~Scope() { --g_depth; }

bool TickGuard::inTick() { return g_depth > 0; }

void TickGuard::opening(const QString& what) {
    if (!inTick()) return;
    const QString line = QStringLiteral("Opened inside the network's tick: ") + what;
    if (handler())
        handler()(line);
    else
        DebugOutput::write(line);
}

void TickGuard::setHandler(std::function<void(const QString&)> h) { handler() = std::move(h); }

void TickGuard::afterTick(QObject* context, std::function<void()> fn) {
    if (!inTick()) {
        fn();
        return;
    }
    QPointer<QObject> guard(context);
    Clock::instance().startTimer(
        0,
        [guard, fn = std::move(fn)] {
            if (guard) fn();
        },
        true);
}

} // namespace platform
