#pragma once
// The keys the window system hands the program, seen before Qt delivers them.
//
// Qt drops a key whose window is blocked by a modal window in its own key processing, before
// any event filter or widget sees it. A modal window blocks the windows below it the moment it
// opens, while the display server goes on sending the keyboard to the window that had it until
// it has moved the focus to the new one: a key pressed just after the key that opened a dialog,
// or while the program opens a message box of its own, is lost to every filter.
//
// Here every key event of every window of the program, blocked or not, is shown to the watchers
// as the window system's queue hands it over (in the GUI thread, in the order of the keys), and
// then goes on to Qt's delivery as ever, which delivers it or drops it. A watcher hears
// keyArrives before the delivery and keyDelivered after it: after everything the delivery ran
// (a modal window's exec() that the key opened returns first; keys that came meanwhile arrive
// and are delivered inside it). Between the two, the QKeyEvent Qt makes of the key (sent to its
// window, handed on to the focus widget) is the one for which WindowSystemKey::madeThis holds.
//
// On X11 Qt drops, before that queue, a key the X server sent to a window Qt no longer has (a
// popup menu just closed by its Return, a message box just answered); XcbKeys puts such a key in
// the queue all the same, in its place among the others, marked so that the watchers see it and Qt
// never delivers it (queueUndelivered).
//
// Only the window system's own keys pass here: a key event sent by code (QTest's key clicks, a
// QKeyEvent sent to a widget) or given to Qt for immediate delivery does not; it reaches the event
// filters as it always did.

#include <QtCore/QEvent>
#include <QtCore/Qt>

class QKeyEvent;
class QWindow;

namespace platform {

/// One key event of the window system.
struct WindowSystemKey {
    QWindow* window = nullptr; ///< the window it is for (null: the window with the keyboard)
    bool release = false;
    int key = 0; ///< a Qt::Key
    Qt::KeyboardModifiers modifiers;
    quint64 timestamp = 0;
    bool autoRepeat = false;

    /// True when event is the key event Qt makes of this key (or a copy of it).
    bool madeThis(const QKeyEvent& event) const;
};

class WindowSystemKeys {
public:
    class Watcher {
    public:
        virtual ~Watcher() = default;
        /// key has come from the window system; Qt has not delivered it yet.
        virtual void keyArrives(const WindowSystemKey& key) = 0;
        /// Qt has delivered key (or dropped it).
        virtual void keyDelivered(const WindowSystemKey& key) = 0;
    };

    /// Adds a watcher; the first one installs the catch in front of Qt's processing of the window
    /// system's events. False (with a line on the debugger output) when they cannot be seen: no
    /// GUI application, or another handler holds the one place Qt has for it.
    static bool addWatcher(Watcher* watcher);
    /// Removes a watcher; with the last one the catch goes.
    static void removeWatcher(Watcher* watcher);
    /// True while the catch is installed.
    static bool installed();
    /// Queues a key of the window system that Qt drops before its queue, behind the keys queued so
    /// far: the watchers see it there (keyArrives, then keyDelivered at once) and Qt never delivers it.
    static void queueUndelivered(const WindowSystemKey& key);
};

} // namespace platform
