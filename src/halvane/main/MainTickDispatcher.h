#pragma once
// The main window's main loop: the request flags that event handlers set and
// the two network ticks that serve them in a fixed order.
//
// Event handlers never do work that would call back into the network library
// while it raises an event; they set a request flag (or the pending node
// index) in the MainSession, and the next tick carries the work out: the
// parts' own work through their contracts (Parts), the window's through
// MainTickServices (a recording fake in tests stands in for both).
//
// TimerTick: hot-key poll, port check, tree click, drive-state refresh,
// access-level refresh (then a menu-focus request), pending node attach.
// BackgroundTick (skipped while firmware is flashed): show, title, network rows,
// ports (detector every 300 ms, hubs of both product ids in one pass, or the
// forced list when it differs from the library's), deferred attach, menu focus, resolution refresh, node
// reset.
//
// Measuring scripts: with HALVANE_TICK_REPORT=<seconds> in the environment
// (any other text: 1 s), the background tick writes "largest tick: <us> us
// wall, <us> us cpu with <n> minor and <n> major page faults" to stderr once per
// period: the network's longest tick of that period
// (netlib::AppEvents::takeLargestTick: the network's own work and every handler
// of both ticks, in wall time and in the thread's CPU time; the page faults of
// the thread in the tick of the largest CPU time), and
// after it "; longest part: <name> <us> us > ..." when that tick marked parts
// (platform::TickParts: from its longest handler down through the longest part
// inside each, in CPU time). With HALVANE_TICK_GAPS set as well, a second line
// "largest tick gap: <us> us" follows it: the longest wall time between the starts
// of two TimerTicks in that period (the hot-key poll's, which serves a stop key
// caught inside a tick or an exchange of the network; 50 ms when nothing holds the
// GUI thread).
//
// No modal dialog opens inside the work of a request or of a hot key the poll
// fires: the network's timer does not fire again while its own callback runs,
// so a dialog there would hold every motor's tick, the hot-key poll (Esc
// included) and the background tick until it was answered. Work that asks the
// user, or takes long, runs after the tick has returned (the prompts' timer,
// platform::TickGuard::afterTick); both ticks mark themselves for the guard
// with which the tests fail a dialog opened inside a tick. A request whose work
// is still running further up the stack is left set and not started again
// (port check, tree click, access level, node attach); a later tick serves it.

#include "halvane/main/MainSession.h"
#include "halvane/main/MainTickServices.h"
#include "halvane/main/PartContracts.h"

#include <QtCore/QString>
#include <cstdint>
#include <functional>

namespace netlib {
class AppEvents;
}

namespace halvane {

class MainTickDispatcher {
public:
    /// The parts whose work the requests ask for.
    struct Parts {
        NetworkTick& networks;
        TreeTick& tree;
        TickMenus& menus;
        AttachProc& attach;
        LoopNetwork& network; ///< the session's network
    };

    MainTickDispatcher(MainSession& session, MainTickServices& services, Parts parts);

    /// Port polling interval of the background tick.
    static constexpr double kPortPollMs = 300.0;

    void TimerTick();
    void BackgroundTick();

    /// True while AttachNodeProc runs from a tick (a nested tick does not start it again).
    bool attachRunning() const { return m_inAttach; }

    /// Where the largest-tick lines go, one per periodMs (the constructor: stderr when
    /// HALVANE_TICK_REPORT is set, else nowhere); an empty sink writes none.
    void setTickReport(std::function<void(const QString&)> sink, double periodMs);
    /// Once the period has passed: a line with the longest tick since the last, which starts anew.
    void reportLargestTick(netlib::AppEvents& events);

private:
    void servePendingNode();
    template <class Fn> void backgroundStep(const char* name, Fn&& fn);

    MainSession& m_session;
    MainSession::Requests& m_req;
    MainTickServices& m_services;
    Parts m_parts;
    bool m_inCheckPorts = false;
    bool m_inTreeClick = false;
    bool m_inAccess = false;
    bool m_inAttach = false;
    std::function<void(const QString&)> m_tickReport;
    double m_tickReportMs = 1000.0;
    double m_nextTickReportMs = -1.0;
    bool m_tickGaps = false;              ///< HALVANE_TICK_GAPS: the gaps between TimerTicks reported
    std::int64_t m_lastTimerTickNs = -1;  ///< wall time of the last TimerTick's start
    std::int64_t m_largestTickGapNs = 0;  ///< of this report's period
};

} // namespace halvane
