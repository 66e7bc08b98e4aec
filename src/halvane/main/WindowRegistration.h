#pragma once
// What a subsystem folder says of each of its windows when it registers it: the
// menu entry that opens it, how it is shown, its factory, its set-up around the
// attach, the events it raises to the shell, and what it does when the node
// changes or goes. The shell (ToolWindows) runs what the registrations say and
// names none of these windows.

#include "uitools/ToolWindow.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <vector>

class QWidget;

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class AutoTuner;
class MainSession;
class MotorJournals;

/// What a window's registration may use of the shell (ToolWindows implements it).
class WindowContext {
public:
    virtual ~WindowContext() = default;
    virtual MainSession& session() const = 0;
    netlib::NetLib* network() const;
    netlib::PhysDriveObj* currentNode() const;
    virtual AutoTuner& tuner() const = 0;
    /// The program's journals of the motors' temporary changes.
    virtual MotorJournals& journals() const = 0;
    /// The object that owns the connections a registration makes to its window's events.
    virtual QObject& receiver() = 0;
    /// Opens a registered window as its registration says; caller: 0 a menu, 1 the dialog that asked.
    virtual void open(const QString& type, int caller) = 0;
    /// The open window of that type, or null.
    virtual uitools::ToolWindow* find(const QString& type) const = 0;
    /// A new window of that type in the list of open windows (null when none can be made).
    virtual uitools::ToolWindow* make(const QString& type) = 0;
    /// The open window of that type, else a new one as make does.
    virtual uitools::ToolWindow* findOrMake(const QString& type) = 0;
    /// Closes the window (a kept one keeps its object).
    virtual void unload(uitools::ToolWindow* w) = 0;
    /// Attaches the window to the current node with the main window's attach arguments.
    virtual void attach(uitools::ToolWindow& w) = 0;
    virtual void centerOverMain(QWidget* w) = 0;
    /// Runs fn for an event of w only while w is the instance the shell keeps (or, for a
    /// type that is not kept, an open one); a failure of fn is skipped.
    virtual void answer(uitools::ToolWindow& w, const std::function<void()>& fn) = 0;
    /// The kept window of that type, which the shell forgets (null when none).
    virtual uitools::ToolWindow* takeKept(const QString& type) = 0;
    /// The scope panel clears the node's alerts.
    virtual void clearAlerts() = 0;
    /// The firmware-update window begins to write firmware into a node.
    virtual void flashingStarted() = 0;
    virtual void trace(const QString& text) const = 0;
};

/// The window as the contract W of its own folder that a set-up hands its values
/// to; a window without it (another version's) raises the late-bound "member not
/// supported" error for member.
template <class W> W& windowAs(uitools::ToolWindow& w, const char* member) {
    if (auto* typed = dynamic_cast<W*>(&w)) return *typed;
    w.notSupported(member);
}

/// An event of the window that the shell answers.
struct WindowEvent {
    /// The event's name (its signal's).
    QString name;
    /// Connects the window's signal to fire (on receiver).
    std::function<void(uitools::ToolWindow& w, QObject& receiver, std::function<void()> fire)> connect;
    /// What the shell does when the event comes.
    std::function<void(WindowContext&)> answer;

    /// The signal of the window's own class W.
    template <class W>
    static WindowEvent of(const char* name, void (W::*signal)(), std::function<void(WindowContext&)> answer) {
        WindowEvent e;
        e.name = QString::fromLatin1(name);
        e.connect = [name, signal](uitools::ToolWindow& w, QObject& receiver, std::function<void()> fire) {
            QObject::connect(&windowAs<W>(w, name), signal, &receiver, std::move(fire));
        };
        e.answer = std::move(answer);
        return e;
    }
    /// The event opens another registered window, with caller 1 when the window is
    /// the caller of the dialog it asks for (0 otherwise).
    template <class W>
    static WindowEvent opens(const char* name, void (W::*signal)(), const char* type, int caller) {
        return of(name, signal,
                  [type, caller](WindowContext& c) { c.open(QString::fromLatin1(type), caller); });
    }
};

/// What a window is to the shell's own procedures (the prompts of a node's connect,
/// the wizard, the firmware window, the legends the scope panel asks for, the
/// windows of the hot keys); one window a role.
enum class ShellRole {
    None,
    ConnectPrompt,
    LoadChoicePrompt,
    MotorIdentity,
    TuningWizard,
    FirmwareUpdate,
    ScopeLegend,
    StatusLegend,
    TuningSetup,
    TechSupport,
};

// The steps of a node change, in the order they run: the one place the order is
// written down. A registration names the step of its window (follows, onReattach,
// onRelease); the shell runs its own steps (scope panel, alerts, status legend, node,
// motor panel, mode menu) at theirs. Every window step needs the steps above it
// done: on a re-attach the new node attached, the scope panel bound to it and the
// status legend made; on a release the node dropped. Among themselves the windows
// keep the program's fixed order; where a step needs more than its place, its line
// says what. A window that needs no place of its own takes AnyWindow (windows of
// one step run in the order they were registered).

/// The steps of a re-attach (another node attached; ToolWindows::ReattachToolWindows).
enum class ReattachStep {
    None = 0, ///< not on a re-attach
    Scope,    ///< shell: the scope panel, enabled while the main window is active, attached first
    Alerts,   ///< shell: the node's alert summary in the message log (needs the node set)
    TechSupport,
    StatusLegend, ///< shell: made hidden when missing, then attached (the scope panel talks to it)
    Filtering,
    EstopDecelSetup,
    HomingSetup,
    NodeStopSetup,
    InputSetup,
    TrqLimitSetup,
    SoftInputs,
    TuningSetup,
    FineTuning,
    HVMonitor,
    RegenSetup,
    LimitSwitchSetup,
    HomingAction,
    OpMode,
    SoftLimSetup,
    Shutdowns,       ///< binds through MyApp
    AutoTuneMonitor, ///< binds through NetRefs with the tuner
    AccEnhMonitor,
    AnyWindow,        ///< a window that needs only the node, the scope panel and the legend
    HVMonitorRebuild, ///< after every window's attach: the input-power window closed and opened anew
};

/// The steps of a release (the node goes; ToolWindows::ReleaseToolWindows).
enum class ReleaseStep {
    None = 0, ///< not on a release
    Node,     ///< shell: the current node and motor, the tuner's node and the attach's bindings dropped first
    TechSupport,
    StatusLegend, ///< shell: an existing legend lets go (none is made)
    Filtering,
    EstopDecelSetup,
    HomingSetup,
    NodeStopSetup,
    InputSetup,
    TrqLimitSetup,
    RegenSetup,
    SoftInputs,
    TuningSetup,
    Shutdowns,       ///< unbinds through MyApp
    AutoTuneMonitor, ///< unbinds through NetRefs
    AccEnhMonitor,
    FineTuning,
    HVMonitor,
    LimitSwitchSetup,
    OpMode,
    AnyWindow,  ///< a window that needs only the node dropped
    Scope,      ///< shell: the scope panel after every window
    MotorPanel, ///< shell
    ModeMenu,   ///< shell: the operating-mode menu cleared last
};

/// One step of a node change: its place among the steps and what it does.
struct NodeStep {
    int place = 0;
    /// With the open window of the type (for a kept type: the kept one, which a
    /// re-attach takes anew from the open windows); empty: attach on a re-attach,
    /// ReleaseControl on a release.
    std::function<void(uitools::ToolWindow&, WindowContext&)> withWindow;
    /// Instead, the whole step, run whether a window is open or not.
    std::function<void(WindowContext&)> whole;
    /// The step's name in the trace of a failure (empty: the type name).
    QString label;

    /// The plain step: attach, or ReleaseControl.
    static NodeStep at(ReattachStep place) { return atPlace(static_cast<int>(place)); }
    static NodeStep at(ReleaseStep place) { return atPlace(static_cast<int>(place)); }
    template <class Place>
    static NodeStep withOpen(Place place, std::function<void(uitools::ToolWindow&, WindowContext&)> fn,
                             const QString& label = {}) {
        NodeStep s = at(place);
        s.withWindow = std::move(fn);
        s.label = label;
        return s;
    }
    template <class Place> static NodeStep wholeStep(Place place, std::function<void(WindowContext&)> fn) {
        NodeStep s = at(place);
        s.whole = std::move(fn);
        return s;
    }

private:
    static NodeStep atPlace(int place) {
        NodeStep s;
        s.place = place;
        return s;
    }
};

struct WindowRegistration {
    QString type;
    /// The entry of resources/menus/MainMenuBar.tsv that opens it (empty: none).
    QString menu;
    bool modal = false;
    /// The hourglass while it is made and attached.
    bool hourglass = false;
    /// The shell keeps the window between shows (made anew after its object went);
    /// only the kept instance's events are answered.
    bool kept = false;
    /// Opened only with a network object.
    bool networkTest = true;
    /// False: the first failing step ends the show and reaches the caller.
    bool ignoreErrors = true;
    ShellRole role = ShellRole::None;
    /// Empty: the window does not exist in this version (its entry is disabled).
    std::function<uitools::ToolWindow*()> factory;

    /// False: nothing is shown (the step may close what the refusal ends).
    std::function<bool(WindowContext&)> mayOpen;
    /// Before the attach.
    std::function<void(uitools::ToolWindow&, WindowContext&, int caller)> before;
    /// Instead of the attach.
    std::function<void(uitools::ToolWindow&, WindowContext&)> bind;
    /// After the attach, before the show.
    std::function<void(uitools::ToolWindow&, WindowContext&, int caller)> after;
    /// A procedure of its own, run instead of the general show.
    std::function<void(WindowContext&)> open;
    /// The window's events the shell answers (only those of the instance it keeps, for a kept window).
    std::vector<WindowEvent> events;

    /// What it does when another node is attached, and when the node goes.
    std::vector<NodeStep> onReattach;
    std::vector<NodeStep> onRelease;

    /// A window of the current node that its menu entry opens (menu "": none), shown modally or not.
    static WindowRegistration of(const char* type, const char* menu, bool modal,
                                 std::function<uitools::ToolWindow*()> factory) {
        WindowRegistration r;
        r.type = QString::fromLatin1(type);
        r.menu = QString::fromLatin1(menu);
        r.modal = modal;
        r.factory = std::move(factory);
        return r;
    }
    /// A window opened whatever the network (also without one), whose errors reach its caller.
    static WindowRegistration anyNetwork(const char* type, const char* menu, bool modal,
                                         std::function<uitools::ToolWindow*()> factory) {
        WindowRegistration r = of(type, menu, modal, std::move(factory));
        r.networkTest = false;
        r.ignoreErrors = false;
        return r;
    }
    /// It follows node changes: attached again at its re-attach step, released at its
    /// release step (None: not on that change).
    WindowRegistration& follows(ReattachStep reattach, ReleaseStep release) {
        if (reattach != ReattachStep::None) onReattach.push_back(NodeStep::at(reattach));
        if (release != ReleaseStep::None) onRelease.push_back(NodeStep::at(release));
        return *this;
    }
};

} // namespace halvane
