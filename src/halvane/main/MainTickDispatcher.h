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
// Modal dialogs inside the work of a request keep the ticks coming (nested
// event loops). A request whose work is already running further up the stack
// is left set and not started again (port check, tree click, access level,
// node attach); it is served by a tick after that work has returned.

#include "halvane/main/MainSession.h"
#include "halvane/main/MainTickServices.h"
#include "halvane/main/PartContracts.h"

namespace halvane {

class MainTickDispatcher {
public:
    /// The parts whose work the requests ask for.
    struct Parts {
        PortCheck& ports;
        TreeTick& tree;
        TickMenus& menus;
        AttachProc& attach;
        LoopNetwork& network; ///< the session's network
    };

    MainTickDispatcher(MainSession& session, MainTickServices& services, Parts parts)
        : m_session(session), m_req(session.requests()), m_services(services), m_parts(parts) {}

    /// Port polling interval of the background tick.
    static constexpr double kPortPollMs = 300.0;

    void TimerTick();
    void BackgroundTick();

    /// True while AttachNodeProc runs from a tick (a nested tick does not start it again).
    bool attachRunning() const { return m_inAttach; }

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
};

} // namespace halvane
