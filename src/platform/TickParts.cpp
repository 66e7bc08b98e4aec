#include "platform/TickParts.h"

#include "platform/Clock.h"

#include <atomic>
#include <vector>

namespace platform {

namespace {

struct Part {
    const char* name;
    int parent;
    std::int64_t startNs;
    std::int64_t cpuNs;
};

struct TickRecord {
    std::vector<Part> parts;
    std::int64_t cpuNs = -1; ///< -1: no tick kept
};

std::atomic<bool> g_enabled{false};
std::atomic<std::int64_t (*)()> g_cpuClock{&Clock::threadCpuNs};

std::int64_t cpuNow() { return g_cpuClock.load(std::memory_order_relaxed)(); }

struct ThreadState {
    int depth = 0; ///< ticks begun and not ended (a modal dialog inside a tick runs ticks of its own)
    bool inTick = false;
    int open = -1; ///< the innermost part still open
    std::vector<Part> parts;
    TickRecord longest;
};

thread_local ThreadState t_state;

/// The longest of the parts directly inside parent (-1: the tick), or -1.
int longestChild(const std::vector<Part>& parts, int parent) {
    int best = -1;
    for (int i = 0; i < static_cast<int>(parts.size()); ++i)
        if (parts[i].parent == parent && (best < 0 || parts[i].cpuNs > parts[best].cpuNs)) best = i;
    return best;
}

} // namespace

void TickParts::setEnabled(bool on) { g_enabled.store(on, std::memory_order_relaxed); }

bool TickParts::enabled() { return g_enabled.load(std::memory_order_relaxed); }

void TickParts::setCpuClock(std::int64_t (*clock)()) { g_cpuClock.store(clock ? clock : &Clock::threadCpuNs); }

void TickParts::beginTick() {
    ThreadState& s = t_state;
    // A tick inside a tick belongs to the outer one: its parts count inside the part still open.
    if (s.depth++ > 0) return;
    s.inTick = true;
    s.open = -1;
    s.parts.clear();
}

void TickParts::endTick(std::int64_t cpuNs) {
    ThreadState& s = t_state;
    if (s.depth == 0 || --s.depth > 0 || !s.inTick) return;
    s.inTick = false;
    s.open = -1;
    if (cpuNs > s.longest.cpuNs) {
        s.longest.cpuNs = cpuNs;
        s.longest.parts.swap(s.parts);
    }
    s.parts.clear();
}

QString TickParts::takeLongest() {
    ThreadState& s = t_state;
    TickRecord taken;
    std::swap(taken, s.longest);
    QString text;
    for (int i = longestChild(taken.parts, -1); i >= 0; i = longestChild(taken.parts, i)) {
        if (!text.isEmpty()) text += QStringLiteral(" > ");
        text += QStringLiteral("%1 %2 us").arg(QString::fromLatin1(taken.parts[i].name)).arg((taken.parts[i].cpuNs + 500) / 1000);
    }
    return text;
}

void TickPart::begin(const char* name) {
    ThreadState& s = t_state;
    if (!s.inTick) return;
    m_index = static_cast<int>(s.parts.size());
    s.parts.push_back(Part{name, s.open, cpuNow(), 0});
    s.open = m_index;
}

void TickPart::end() {
    ThreadState& s = t_state;
    // A part that outlived its tick counts nowhere.
    if (!s.inTick || s.open != m_index) return;
    Part& p = s.parts[static_cast<std::size_t>(m_index)];
    p.cpuNs = cpuNow() - p.startNs;
    s.open = p.parent;
}

} // namespace platform
