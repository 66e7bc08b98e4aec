#pragma once
// What the main loop's two ticks ask of the main window. Each member does one
// piece of work; the tick dispatcher decides when and in which order. The work
// of the other parts (port check, tree, node menus, attach) and the session's
// network come to the dispatcher as those parts (MainTickDispatcher::Parts). The main window
// implements it; tests give a recording one.

#include <QtCore/QString>

namespace halvane {

class MainTickServices {
public:
    virtual ~MainTickServices() = default;

    // TimerTick
    /// The hot-key dispatcher's HotKeyTick, when it exists and the window is the main form.
    virtual void hotKeyPoll() = 0;
    /// Stops the current node's live acquisition when it is running.
    virtual void stopLiveAcquisition() = 0;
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
    /// PortsOpen := False, PortList := ports, PortsOpen := True.
    virtual void openForcedPorts(const QString& ports) = 0;
    virtual void UpdateFocus(bool enable) = 0;
    /// A background step failed and was skipped.
    virtual void backgroundStepFailed(const QString& step, const QString& description) = 0;
};

} // namespace halvane
