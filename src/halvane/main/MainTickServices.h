#pragma once
// What the main loop's two ticks ask of the main window: its own widgets and
// objects (the hot-key dispatcher, show, title, menu focus, the stopwatch) and
// its error reports. Each member does one piece of work; the tick dispatcher
// decides when and in which order. The work of the other parts (the networks
// and ports, the tree, the node menus, the attach) and the session's network
// come to the dispatcher as those parts (MainTickDispatcher::Parts). The main
// window implements it; tests give a recording one.

#include <QtCore/QString>

namespace halvane {

class MainTickServices {
public:
    virtual ~MainTickServices() = default;

    // TimerTick
    /// The hot-key dispatcher's HotKeyTick, when it exists and the window is the main form.
    virtual void hotKeyPoll() = 0;
    /// An error ended TimerTick: log and trace it.
    virtual void timerTickFailed(const QString& description) = 0;

    // BackgroundTick
    virtual void showWindow() = 0;
    virtual void UpdateFormCaption() = 0;
    /// The window's stopwatch.
    virtual double elapsedMs() const = 0;
    virtual void UpdateFocus(bool enable) = 0;
    /// A background step failed and was skipped.
    virtual void backgroundStepFailed(const QString& step, const QString& description) = 0;
};

} // namespace halvane
