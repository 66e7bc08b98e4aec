#pragma once
// One clock for the whole program: the network library's ticks, the simulated
// motors, data acquisition and the stopwatches all read it. The program runs it
// in real time; tests install a ManualClock and advance it by hand, and every
// timer that falls due fires synchronously, in time order, inside advance().

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>

class QTimer;
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace platform {

class Clock {
public:
    using Callback = std::function<void()>;

    virtual ~Clock() = default;

    /// Microseconds since the clock started.
    virtual std::int64_t nowUs() const = 0;
    double nowMs() const { return static_cast<double>(nowUs()) / 1000.0; }

    /// Starts a timer that calls fn every intervalMs (once when singleShot).
    /// Returns an id > 0 for stopTimer. A single shot due at once (intervalMs 0) never runs inside
    /// this call: the system clock runs it when the event loop next turns, the manual clock 1 us
    /// later.
    virtual int startTimer(double intervalMs, Callback fn, bool singleShot = false) = 0;
    virtual void stopTimer(int id) = 0;
    virtual bool isTimerActive(int id) const = 0;

    /// Lets a periodic timer wait while mayWait() says nothing needs its period: asked each time
    /// the program is about to sleep, a true answer lets the timer sleep up to maxDelayMs after it
    /// last fired instead of waking the program every interval; whenever the program wakes up for
    /// anything else once the interval has passed, the timer fires on that wake-up, before the
    /// program sleeps again (with the glib event loop, after the events that woke it: the loop says
    /// it woke only once it has handled them). Its callback then steps by the time that really
    /// passed. The default fires on time (a ManualClock: waking it costs nothing).
    virtual void setDeferrable(int id, double maxDelayMs, std::function<bool()> mayWait) {
        (void)id;
        (void)maxDelayMs;
        (void)mayWait;
    }

    /// The program-wide clock. A SystemClock is created on first use unless
    /// a test installed another one; it runs at the speed the environment variable
    /// HALVANE_CLOCK_SCALE gives (developers: a tuning run on the simulated motors
    /// watched in a minute at 20), else in real time.
    static Clock& instance();
    /// The speed factor of a HALVANE_CLOCK_SCALE text: a number above 0 and at most
    /// kMaxScale; nothing for any other text.
    static std::optional<double> parseScale(const QString& text);
    static constexpr double kMaxScale = 1000.0;
    /// CPU time of the calling thread in nanoseconds (0 where the system does not tell it).
    static std::int64_t threadCpuNs();
    /// Page faults of the calling thread so far: minor (the page was in memory and only had to be
    /// mapped) and major (it was read from the disk); zero where the system does not tell them.
    struct PageFaults {
        std::int64_t minor = 0;
        std::int64_t major = 0;
    };
    static PageFaults threadPageFaults();
    /// Installs clock as the program-wide clock (not owned); nullptr restores the default.
    static void setInstance(Clock* clock);
};

/// A clock that moves only when told to; for tests and for stepping a simulation.
class ManualClock : public Clock {
public:
    std::int64_t nowUs() const override { return m_nowUs; }
    int startTimer(double intervalMs, Callback fn, bool singleShot = false) override;
    void stopTimer(int id) override;
    bool isTimerActive(int id) const override;

    /// Moves the clock forward, firing every due timer at its due time.
    void advanceMs(double ms);
    void advanceUs(std::int64_t us);
    /// Time passes and nothing fires, as while the program's thread is held (painting, a debugger):
    /// each timer due meanwhile fires once at the next advance, late, and its period goes on from then.
    void holdMs(double ms);
    int activeTimers() const { return static_cast<int>(m_timers.size()); }

private:
    struct Timer {
        std::int64_t intervalUs;
        std::int64_t dueUs;
        bool singleShot;
        Callback fn;
    };
    std::int64_t m_nowUs = 0;
    int m_nextId = 1;
    std::map<int, Timer> m_timers;
};

/// Real time, driven by the Qt event loop; optionally scaled (factor 2 runs twice as fast).
class SystemClock : public QObject, public Clock {
    Q_OBJECT
public:
    explicit SystemClock(double scale = 1.0);
    std::int64_t nowUs() const override;
    int startTimer(double intervalMs, Callback fn, bool singleShot = false) override;
    void stopTimer(int id) override;
    bool isTimerActive(int id) const override;
    void setDeferrable(int id, double maxDelayMs, std::function<bool()> mayWait) override;
    /// Whether that timer now waits past its interval (tests).
    bool isWaiting(int id) const;

private:
    struct Entry {
        QTimer* timer; ///< none for a single shot due at once (a queued call)
        bool singleShot;
        Callback fn;
        int intervalMs = 0;             ///< the timer's own interval (real milliseconds)
        int maxDelayMs = 0;             ///< deferrable: the longest sleep (real milliseconds); 0: fires on time
        std::function<bool()> mayWait;  ///< deferrable: may it sleep past its interval now
        bool waiting = false;           ///< sleeping up to maxDelayMs
        std::int64_t lastFireNs = 0;    ///< when it last fired (m_elapsed)
    };
    /// Runs the timer's callback and sets its next wake-up.
    void fire(int id);
    /// The event loop woke up: deferred timers whose interval has passed fire.
    void awake();
    /// The event loop is about to sleep: deferrable timers ask whether they may wait.
    void aboutToBlock();
    QElapsedTimer m_elapsed;
    bool m_loopHooked = false;
    double m_scale;
    int m_nextId = 1;
    std::map<int, Entry> m_timers;
};

/// Installs a ManualClock for the lifetime of the object (tests).
class ScopedManualClock {
public:
    ScopedManualClock() { Clock::setInstance(&clock); }
    ~ScopedManualClock() { Clock::setInstance(nullptr); }
    ManualClock clock;
};

} // namespace platform
