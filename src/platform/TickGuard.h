#pragma once
// Nothing that waits for the user, and no long work, runs inside the network's tick. A timer
// does not fire again while its own callback runs, so a modal dialog opened from the work of a
// tick (or a hot key the tick dispatches) holds every motor's tick, the hot-key poll (Esc
// included) and the background tick until it is answered. The ticks mark themselves with a
// TickGuard::Scope; the dialog layer, every modal show and long work (a whole report) report
// through opening() what they are about to start; such work goes through afterTick(), which runs
// it once the tick has returned.
//
// The test mains set a handler that fails the test in which a dialog opens while a tick is on the
// stack; the program's handler traces it.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>

class QObject;

namespace platform {

class TickGuard {
public:
    /// A network tick (or the hot-key dispatch inside it) is on the stack for the object's
    /// lifetime; scopes nest.
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    /// True while a tick is on the stack.
    static bool inTick();

    /// A modal dialog or long work (what names it) is about to start; inside a tick the handler
    /// hears of it. The dialog still opens, the work still runs.
    static void opening(const QString& what);

    /// Who hears of a dialog opened inside a tick (nullptr: a line on the debugger output).
    static void setHandler(std::function<void(const QString&)> handler);

    /// Runs fn once the tick on the stack has returned: a one-shot of the program's clock,
    /// dropped when context is gone by then. Outside a tick fn runs at once.
    static void afterTick(QObject* context, std::function<void()> fn);
};

} // namespace platform
