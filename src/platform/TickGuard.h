#pragma once
// Nothing that waits for the user, and no long work, runs inside the network's tick. A timer
// does not fire again while its own callback runs, so a modal dialog opened from the work of a
// tick (or a hot key the tick dispatches) would hold every motor's tick, the hot-key poll (Esc
// included) and the background tick until it is answered. The ticks mark themselves with a
// TickGuard::Scope; such work goes through afterTick(), which runs it once the tick has returned.
//
// What the dialog layer does with a dialog asked for inside a tick (platform::Dialogs): a message
// with nothing to answer (OK only) is deferred past the tick (deferred() traces it) and shown
// then; a question, an input box or a file chooser does not open: opening() reports it and the
// caller gets the answer of a cancelled dialog. Any other modal window shown inside a tick (the
// program's ModalShowWatch) is reported through opening() too.
//
// opening() goes to the handler when one is set: the test mains set one that fails the test in
// which it happens. Without a handler (the program) it is a line on the debugger output, and in a
// debug build the program stops there (qFatal) with that line, so a new caller is found at once.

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

    /// A modal dialog or long work (what names it) was asked for; inside a tick the handler hears
    /// of it (without one: a trace line, and in a debug build the program stops). Returns true
    /// inside a tick: the dialog layer then does not open it.
    static bool opening(const QString& what);

    /// A message (what names it) asked for inside a tick is shown after it: traced.
    static void deferred(const QString& what);

    /// Who hears of a dialog opened inside a tick (nullptr: a line on the debugger output).
    static void setHandler(std::function<void(const QString&)> handler);

    /// Runs fn once the tick on the stack has returned: a one-shot of the program's clock,
    /// dropped when context is gone by then. Outside a tick fn runs at once.
    static void afterTick(QObject* context, std::function<void()> fn);
};

/// One call once the network's tick has returned, however often it is asked for inside that tick
/// (the display's work for all of a tick's changes); outside a tick it runs at once. A member of
/// the context object it is asked with: the call is dropped when that object is gone.
class AfterTickOnce {
public:
    void request(QObject* context, std::function<void()> fn);

private:
    bool m_armed = false; ///< a call waits for the network's tick to return
};

} // namespace platform
