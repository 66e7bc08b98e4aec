#include "platform/Clock.h"

#include "platform/DebugOutput.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QTimer>
#include <algorithm>
#include <cmath>
#include <ctime>
#if defined(__linux__)
#include <sys/resource.h>
#endif
#include <limits>
#include <vector>

namespace platform {

namespace {
Clock* g_installed = nullptr;

/// The factor HALVANE_CLOCK_SCALE asks for; 1 when it is unset, and 1 with a trace line when it
/// is not a usable number.
double environmentScale() {
    const QString text = qEnvironmentVariable("HALVANE_CLOCK_SCALE").trimmed();
    if (text.isEmpty())
        return 1.0;
    if (const std::optional<double> scale = Clock::parseScale(text))
        return *scale;
    DebugOutput::write(QStringLiteral("HALVANE_CLOCK_SCALE \"%1\" ignored: the clock runs in real time (a number "
                                      "above 0 and at most %2 is a speed factor)")
                           .arg(text)
                           .arg(Clock::kMaxScale));
    return 1.0;
}
} // namespace

Clock& Clock::instance() {
    if (g_installed)
        return *g_installed;
    static SystemClock systemClock(environmentScale());
    return systemClock;
}

std::optional<double> Clock::parseScale(const QString& text) {
    bool ok = false;
    const double scale = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(scale) || scale <= 0 || scale > kMaxScale)
        return std::nullopt;
    return scale;
}

void Clock::setInstance(Clock* clock) { g_installed = clock; }

std::int64_t Clock::threadCpuNs() {
#if defined(CLOCK_THREAD_CPUTIME_ID)
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) == 0) return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
#endif
    return 0;
}

Clock::PageFaults Clock::threadPageFaults() {
    PageFaults faults;
#if defined(__linux__) && defined(RUSAGE_THREAD)
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) == 0) {
        faults.minor = usage.ru_minflt;
        faults.major = usage.ru_majflt;
    }
#endif
    return faults;
}

// ---------------------------------------------------------------- ManualClock

int ManualClock::startTimer(double intervalMs, Callback fn, bool singleShot) {
    auto intervalUs = std::max<std::int64_t>(1, std::llround(intervalMs * 1000.0));
    int id = m_nextId++;
    m_timers[id] = Timer{intervalUs, m_nowUs + intervalUs, singleShot, std::move(fn)};
    return id;
}

void ManualClock::stopTimer(int id) { m_timers.erase(id); }

bool ManualClock::isTimerActive(int id) const { return m_timers.count(id) != 0; }

void ManualClock::advanceMs(double ms) { advanceUs(std::llround(ms * 1000.0)); }

void ManualClock::advanceUs(std::int64_t us) {
    const std::int64_t target = m_nowUs + std::max<std::int64_t>(0, us);
    for (;;) {
        // The earliest due timer; ties go to the timer started first.
        int dueId = 0;
        std::int64_t dueUs = std::numeric_limits<std::int64_t>::max();
        for (const auto& [id, t] : m_timers) {
            if (t.dueUs < dueUs) {
                dueUs = t.dueUs;
                dueId = id;
            }
        }
        if (dueId == 0 || dueUs > target)
            break;
        m_nowUs = std::max(m_nowUs, dueUs);
        auto it = m_timers.find(dueId);
        Callback fn = it->second.fn; // the callback may stop or restart its own timer
        if (it->second.singleShot)
            m_timers.erase(it);
        else // a timer held past its time (holdMs) fired once, late: its period goes on from now
            it->second.dueUs = m_nowUs + it->second.intervalUs;
        fn();
    }
    m_nowUs = target;
}

void ManualClock::holdMs(double ms) {
    m_nowUs += std::max<std::int64_t>(0, static_cast<std::int64_t>(ms * 1000));
}

// ---------------------------------------------------------------- SystemClock

SystemClock::SystemClock(double scale) : m_scale(scale > 0 ? scale : 1.0) { m_elapsed.start(); }

std::int64_t SystemClock::nowUs() const {
    return static_cast<std::int64_t>(static_cast<double>(m_elapsed.nsecsElapsed()) / 1000.0 * m_scale);
}

int SystemClock::startTimer(double intervalMs, Callback fn, bool singleShot) {
    int id = m_nextId++;
    if (singleShot && intervalMs <= 0) {
        // Due at once: a queued call that runs when the event loop next turns, with no timer of its
        // own to make and no wake-up of the program a millisecond later (what waits for the network's
        // tick to return comes each tick).
        m_timers[id] = Entry{nullptr, true, std::move(fn)};
        QMetaObject::invokeMethod(
            this, [this, id] { fire(id); }, Qt::QueuedConnection);
        return id;
    }
    auto* timer = new QTimer(this);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(singleShot);
    const int interval = std::max(1, static_cast<int>(std::lround(intervalMs / m_scale)));
    timer->setInterval(interval);
    Entry entry{timer, singleShot, std::move(fn)};
    entry.intervalMs = interval;
    entry.lastFireNs = m_elapsed.nsecsElapsed();
    m_timers[id] = std::move(entry);
    QObject::connect(timer, &QTimer::timeout, this, [this, id] { fire(id); });
    timer->start();
    return id;
}

void SystemClock::fire(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    Entry& e = it->second;
    const Callback fn = e.fn; // the callback may stop its own timer
    if (e.singleShot) {
        if (e.timer) e.timer->deleteLater();
        m_timers.erase(it);
    } else {
        e.lastFireNs = m_elapsed.nsecsElapsed();
        if (e.waiting)
            e.timer->start(e.maxDelayMs);
        else if (e.timer->interval() != e.intervalMs)
            e.timer->start(e.intervalMs);
    }
    fn();
}

void SystemClock::stopTimer(int id) {
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return;
    if (QTimer* timer = it->second.timer) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.erase(it);
}

void SystemClock::setDeferrable(int id, double maxDelayMs, std::function<bool()> mayWait) {
    auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.singleShot) return;
    Entry& e = it->second;
    e.maxDelayMs = std::max(e.intervalMs, static_cast<int>(std::lround(maxDelayMs / m_scale)));
    e.mayWait = std::move(mayWait);
    if (m_loopHooked) return;
    // Without an event loop (no application object yet) the timers simply fire on time.
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread());
    if (!dispatcher) return;
    connect(dispatcher, &QAbstractEventDispatcher::awake, this, &SystemClock::awake);
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &SystemClock::aboutToBlock);
    m_loopHooked = true;
}

bool SystemClock::isWaiting(int id) const {
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second.waiting;
}

void SystemClock::awake() {
    const std::int64_t now = m_elapsed.nsecsElapsed();
    std::vector<int> due;
    for (const auto& [id, e] : m_timers)
        if (e.waiting && now - e.lastFireNs >= std::int64_t(e.intervalMs) * 1000000) due.push_back(id);
    // A callback may stop timers, so each is looked up again before it fires.
    for (int id : due) {
        const auto it = m_timers.find(id);
        if (it != m_timers.end() && it->second.waiting) fire(id);
    }
}

void SystemClock::aboutToBlock() {
    const std::int64_t now = m_elapsed.nsecsElapsed();
    for (auto& [id, e] : m_timers) {
        if (!e.mayWait) continue;
        const bool wait = e.mayWait();
        if (wait == e.waiting) continue;
        e.waiting = wait;
        // Counted from the last firing: waiting, up to the longest sleep; on time again, the rest
        // of the interval (the next firing puts the timer back on its own interval).
        const int limit = wait ? e.maxDelayMs : e.intervalMs;
        const std::int64_t left = std::int64_t(limit) - (now - e.lastFireNs) / 1000000;
        e.timer->start(static_cast<int>(std::clamp<std::int64_t>(left, 0, limit)));
    }
}

bool SystemClock::isTimerActive(int id) const { return m_timers.count(id) != 0; }

} // namespace platform
