#pragma once
// Where the time of a tick goes, for a measuring script: the work a tick runs marks its parts
// with a TickPart (a scope guard with a name; parts nest), the tick's owner brackets each tick
// with beginTick/endTick, and the parts of the longest tick are kept until they are taken. Off
// (the default) a part costs one test of a flag; on, it reads the thread's CPU clock on each side.
// Parts count only on the thread that runs the ticks and only inside a tick.

#include <QtCore/QString>
#include <cstdint>

namespace platform {

class TickParts {
public:
    static void setEnabled(bool on);
    static bool enabled();
    /// A tick starts on this thread: the parts marked from now on are its own.
    static void beginTick();
    /// The tick has ended after cpuNs of the thread's CPU time: its parts are kept when it is the
    /// longest since the last take.
    static void endTick(std::int64_t cpuNs);
    /// The parts of the longest tick since the last take, which starts anew: from the tick's
    /// longest part down through the longest part inside each, "name <us> us > name <us> us" in
    /// the thread's CPU time; empty when that tick marked no part.
    static QString takeLongest();
    /// The clock the parts read (tests step their own); nullptr: the thread's CPU clock.
    static void setCpuClock(std::int64_t (*clock)());
};

class TickPart {
public:
    /// name: a text that outlives the tick (a literal).
    explicit TickPart(const char* name) {
        if (TickParts::enabled()) begin(name);
    }
    ~TickPart() {
        if (m_index >= 0) end();
    }
    TickPart(const TickPart&) = delete;
    TickPart& operator=(const TickPart&) = delete;

private:
    void begin(const char* name);
    void end();
    int m_index = -1;
};

} // namespace platform
