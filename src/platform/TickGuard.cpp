/*
 * Keeps a process-wide count of the ticks on the stack and uses it to decide whether work runs
 * now, is reported or waits. A deferred call goes through a zero-delay timer of the Clock, and
 * AfterTickOnce puts a flag in front of that path. The count and the handler have no lock, so
 * their users must share one thread.
 */
#include "platform/TickGuard.h"

#include "platform/Clock.h"
#include "platform/DebugOutput.h"

#include <QtCore/QObject>
#include <QtCore/QtGlobal>

#include <utility>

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

bool TickGuard::opening(const QString& what) {
    if (!inTick()) return false;
    const QString line = QStringLiteral("Asked for inside the network's tick: ") + what;
    if (handler()) {
        handler()(line);
        return true;
    }
    DebugOutput::write(line);
#ifndef NDEBUG
    qFatal("%s", qPrintable(line));
#endif
    return true;
}

void TickGuard::deferred(const QString& what) {
    DebugOutput::write(QStringLiteral("Deferred past the network's tick: ") + what);
}

void TickGuard::setHandler(std::function<void(const QString&)> h) { handler() = std::move(h); }

void TickGuard::afterTick(QObject* context, std::function<void()> fn) {
    if (!inTick()) {
        fn();
        return;
    }
    // A null context, like a destroyed one, drops the deferred call.
    QPointer<QObject> guard(context);
    Clock::instance().startTimer(
        0,
        [guard, fn = std::move(fn)] {
            if (guard) fn();
        },
        true);
}

void AfterTickOnce::request(QObject* context, std::function<void()> fn) {
    // The first request's fn is the one that runs; later ones are discarded while it waits.
    if (std::exchange(m_armed, true)) return;
    TickGuard::afterTick(context, [this, fn = std::move(fn)] {
        // Cleared before fn runs, so fn itself can make a new request.
        m_armed = false;
        fn();
    });
}

} // namespace platform
