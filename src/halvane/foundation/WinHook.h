#pragma once
// The window-hook control of the main window: an application-wide event
// filter that watches the keyboard of the UI thread and the activation of the
// program's windows.
//
// Keyboard: while the hook mode has the keyboard bit (4) set, every key press
// or release whose combination (virtual key code and shift mask) is among the
// watched codes is reported through KeyboardEvent with the key code, the
// key-state word and the shift mask; a handler that sets the consumed flag
// swallows the key, so the focused widget never sees it. Esc (without Shift,
// Ctrl or Alt) is the exception: it is reported first and then still reaches
// the widget, so it closes a menu or dialog and cancels an edit as usual.
// Each key event is reported once, at its first delivery, whatever widget or
// window receives it: the focus widget, a widget of a window the platform has not
// made active yet, a popup. The same event handed on (up the parent chain when no
// widget accepts it, or by a widget to another one) is not reported again.
//
// The shift mask is that of the event's modifiers; a modifier key alone (Shift,
// Ctrl, Alt) carries its own bit on its press and on its release alike (X11 reports
// Ctrl among the modifiers of its press but not of its release), so one key object
// registered for Ctrl with both actions sees the press and the release.
//
// A release is also reported, whatever modifiers are down with it, when it is
// the release of a modifier key (Shift, Ctrl, Alt) or of a key watched under any
// shift mask: it may end a combination that was pressed (the dispatcher decides).
//
// The key-state word follows the keyboard-message convention the dispatcher
// expects: bit 31 set (negative) on release, bit 30 set when the key was
// already down (an auto-repeat), repeat count 1 in the low word. Auto-repeat
// releases (which some platforms send between repeated presses) are dropped,
// so a held key reports one press, repeats with bit 30 and one release. A press
// with the time stamp of its key's last release is the second half of an
// auto-repeat pair the platform did not mark: it is a repeat (bit 30), so a
// chord still held when a window gets the keyboard back starts nothing.
//
// Stop keys (the stop codes: watched combinations of keys that stop motors) are seen where the
// window system hands the program its keys (platform::WindowSystemKeys), before Qt's delivery:
// Qt drops a key for a window that a modal window blocks before any event filter, and a modal
// window blocks the window below it the moment it opens, while the display server still sends
// the keyboard there (the second key of a burst whose first opened a dialog, a key pressed as the
// program opens a message box). Such a key is reported there, by the same rules (the repeat rule
// above, the consumed flag, Esc passed on); when Qt then delivers it, the filter knows it as the
// key already reported and only swallows it or passes it on as the report decided. Every other
// key, and a key event sent by code, is reported at its first delivery as before.
//
// Window activation: while the mode is not 0, the activation and deactivation
// of every top-level window is reported through WindowActivated, and as the
// window message WM_ACTIVATE (6, wParam 1 active / 0 inactive) addressed to
// that window through WindowMessage.
//
// Members keep the numbering by which the old control was reached:
//   21 ThreadId, 22 Mode, 24 AddCode (write), 25 CodeCount (read), 28 RemoveCode.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/Qt>

#include "platform/gui/WindowSystemKeys.h"

class QWidget;
class QKeyEvent;

namespace halvane {

class WinHook : public QObject, private platform::WindowSystemKeys::Watcher {
    Q_OBJECT
public:
    /// Mode bit that switches the keyboard watch on.
    static constexpr int KeyboardMode = 4;

    /// container: the window that holds the control (its Name is traced by the dispatcher).
    explicit WinHook(QWidget* container, QObject* parent = nullptr);
    ~WinHook() override;

    QWidget* container() const { return m_container.data(); }

    /// 21: the thread whose keyboard the hook watches.
    qint64 ThreadId() const { return m_threadId; }
    void setThreadId(qint64 id) { m_threadId = id; }
    /// The id of the calling thread, in the form ThreadId takes.
    static qint64 currentThreadId();

    /// 22: hook mode; 0 off, bit 4 keyboard watch; any non-zero value reports window activation.
    int Mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }

    /// 24: adds a code to the watched codes (a code is watched once however often it is added).
    void setAddCode(int hookCode) { m_codes.insert(hookCode); }
    /// 25: the number of watched codes.
    int CodeCount() const { return static_cast<int>(m_codes.size()); }
    /// 28: removes a code from the watched codes.
    void RemoveCode(int hookCode) { m_codes.remove(hookCode); }
    bool isWatched(int hookCode) const { return m_codes.contains(hookCode); }

    /// Marks a watched code as a stop key's: its keys are reported as the window system hands
    /// them over, before Qt's delivery can drop them.
    void addStopCode(int hookCode) { m_stopCodes.insert(hookCode); }
    void removeStopCode(int hookCode) { m_stopCodes.remove(hookCode); }
    bool isStopCode(int hookCode) const { return m_stopCodes.contains(hookCode) && isWatched(hookCode); }

    /// The code under which a combination is watched (the same rule as HotKeyObj::HookCode).
    static int hookCodeOf(int keyCode, int shiftMask) { return (shiftMask << 16) | (keyCode & 0xFFFF); }
    /// Window message number of an activation change.
    static constexpr int WM_ACTIVATE = 6;

    /// Virtual key code of a Qt key (0 when the key has none).
    static int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    /// Shift mask of Qt modifiers: 1 Shift, 2 Ctrl, 4 Alt.
    static int shiftMaskOf(Qt::KeyboardModifiers modifiers);
    /// True for the keys that still reach the widget after a subscriber consumed them (Esc).
    static bool passesOn(int keyCode, int shiftMask) { return keyCode == 27 && shiftMask == 0; }
    /// The key-state word of a press or release.
    static int keyStateWord(bool release, bool autoRepeat);

    /// Reports one key event to the subscribers when the hook watches it;
    /// returns whether a subscriber consumed it.
    bool reportKey(int keyCode, int keyState, int shiftMask);

Q_SIGNALS:
    /// Keyboard event: key code and key state by reference, shift mask, consumed flag by reference.
    void KeyboardEvent(int& keyCode, int& keyState, qint16 shift, bool& consumed);
    /// A top-level window became active (true) or inactive (false).
    void WindowActivated(QWidget* window, bool active);
    /// A window message addressed to window (only WM_ACTIVATE is produced here).
    void WindowMessage(QWidget* window, int msg, qintptr wParam);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keyArrives(const platform::WindowSystemKey& key) override;
    void keyDelivered(const platform::WindowSystemKey& key) override;
    bool handleKey(QObject* receiver, QKeyEvent* event);
    /// The hook's rules for one key event, wherever it is seen: the repeat rule, the report, Esc
    /// passed on. Returns true when the focus widget must not get the key.
    bool takeKey(bool release, int qtKey, Qt::KeyboardModifiers modifiers, quint64 timestamp,
                 bool autoRepeat);
    /// True when event is the key event last seen, handed on to another widget.
    bool isRedelivery(const QWidget* receiver, const QKeyEvent* event) const;
    /// A release of keyCode may end a watched combination.
    bool endsAChord(int keyCode) const;

    QPointer<QWidget> m_container;
    qint64 m_threadId = 0;
    int m_mode = 0;
    QSet<int> m_codes;
    QSet<int> m_stopCodes;
    QHash<int, quint64> m_lastRelease; ///< the time stamp of each key code's last release
    /// The key event last seen and the widget that last received it.
    struct SeenKey {
        const QKeyEvent* event = nullptr;
        int type = 0;
        int key = 0;
        Qt::KeyboardModifiers modifiers;
        quint64 timestamp = 0;
        bool autoRepeat = false;
        QPointer<QWidget> receiver;
    };
    SeenKey m_last;
    /// The window system's keys being delivered, the innermost last, and what the hook made of
    /// each stop key among them when it arrived.
    struct ArrivedKey {
        const platform::WindowSystemKey* key = nullptr;
        bool taken = false;   ///< a stop key: reported on arrival
        bool swallow = false; ///< the focus widget must not get it
    };
    QList<ArrivedKey> m_arrived;
};

} // namespace halvane
