#pragma once
// The main window's main loop: the request flags that event handlers set and
// the two network ticks that serve them in a fixed order.
//
// Event handlers never do work that would call back into the network library
// while it raises an event; they set a request flag (or the pending node
// index) in MainLoopState, and the next tick carries the work out through
// MainTickDispatcher::Services (implemented by the main window, and by a
// recording fake in tests).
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

#include <QtCore/QString>

/// Request flags and loop state of the main window (members named as the
/// window names them; the window derives from this struct).
struct MainLoopState {
    bool m_portCheckReq = false;  ///< port-check request
    bool m_treeClickReq = false;  ///< tree-click request
    bool m_driveStateReq = false; ///< drive-state refresh request
    bool m_accessReq = false;     ///< access-level refresh request
    int m_pendingNode = -1;       ///< pending node index, 1-based; -1 none
    bool m_showReq = false;       ///< show request
    bool m_titleReq = false;      ///< title request
    bool m_attachReq = false;     ///< deferred-attach request
    bool m_holdReq = false;       ///< hold flag: title, focus and resolution wait for the deferred attach
    bool m_focusReq = false;      ///< menu-focus request
    bool m_resolutionReq = false; ///< resolution refresh request
    bool m_resetReq = false;      ///< node-reset request
    double m_nextPollMs = 0.0;    ///< next port poll, on the window's stopwatch
    bool m_flashMode = false;     ///< firmware is being flashed
    bool m_windowActive = false;  ///< the window is the active window
    QString m_forcedPort;         ///< port list forced from the command line
};

class MainTickDispatcher {
public:
    /// What the ticks call. Each member does one piece of work; the dispatcher
    /// decides when and in which order.
    class Services {
    public:
        virtual ~Services() = default;
        /// The network object is set (TimerTick does nothing otherwise).
        virtual bool hasNetwork() const = 0;

        // TimerTick
        /// The hot-key dispatcher's HotKeyTick, when it exists and the window is the main form.
        virtual void hotKeyPoll() = 0;
        virtual void CheckPorts() = 0;
        virtual void ProcessTreeClick() = 0;
        virtual void driveStateRefresh() = 0;
        virtual void accessLevelRefresh() = 0;
        /// Number of nodes in the network object's Nodes.
        virtual int nodeCount() const = 0;
        /// Stops the current node's live acquisition when it is running.
        virtual void stopLiveAcquisition() = 0;
        virtual void AttachNodeProc() = 0;
        /// TreeState := 1 for the node whose NodeIndex is index, 0 for every other node.
        virtual void setTreeStates(int index) = 0;
        /// An error ended TimerTick: log and trace it.
        virtual void timerTickFailed(const QString& description) = 0;

        // BackgroundTick
        virtual void showWindow() = 0;
        virtual void UpdateFormCaption() = 0;
        /// Network row captions and the brake state of the current network.
        virtual void refreshNetworkRows() = 0;
        /// The window's stopwatch.
        virtual double elapsedMs() const = 0;
        /// One detector pass over the hubs of both product ids (DalvorPIDclearAll,
        /// DalvorPIDadd for each id, PollForExar).
        virtual void pollPortDetector() = 0;
        /// The supervisor's PortText.
        virtual QString supervisorPortText() const = 0;
        /// PortsOpen := False, PortList := ports, PortsOpen := True.
        virtual void openForcedPorts(const QString& ports) = 0;
        virtual void UpdateFocus(bool enable) = 0;
        virtual void UpdateResProc() = 0;
        /// ResetNode of the current node, when there is one.
        virtual void resetCurrentNode() = 0;
        /// A background step failed and was skipped.
        virtual void backgroundStepFailed(const QString& step, const QString& description) = 0;
    };

    MainTickDispatcher(MainLoopState& state, Services& services) : m_state(state), m_services(services) {}

    /// Port polling interval of the background tick.
    static constexpr double kPortPollMs = 300.0;

    void TimerTick();
    void BackgroundTick();

    /// True while AttachNodeProc runs from a tick (a nested tick does not start it again).
    bool attachRunning() const { return m_inAttach; }

private:
    void servePendingNode();
    template <class Fn> void backgroundStep(const char* name, Fn&& fn);

    MainLoopState& m_state;
    Services& m_services;
    bool m_inCheckPorts = false;
    bool m_inTreeClick = false;
    bool m_inAccess = false;
    bool m_inAttach = false;
};
