#pragma once
// One shortcut key: a window creates one object per key, sets its key code,
// shift state, action and owner, and registers it with the network object;
// the hot-key dispatcher raises Hit / HitUp on the UI thread.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

class QWidget;

namespace uitools {

class HotKeyObj : public QObject {
    Q_OBJECT
public:
    /// Shift-state bits.
    enum Shift : int { ShiftKey = 1, CtrlKey = 2, AltKey = 4 };
    /// When the key fires.
    enum ActionCode : int { FireOnPress = 0, FireOnRelease = 1, FireOnBoth = 2 };

    explicit HotKeyObj(QObject* parent = nullptr);

    /// Virtual key code (27 Esc, 48 "0", 71 "G", 80 "P", 19 Pause, 112-123 F1-F12, 32 space,
    /// 17 Ctrl, 107 and 109 the keypad's plus and minus).
    int KeyCode() const { return m_keyCode; }
    void setKeyCode(int code) { m_keyCode = code; }
    /// 1 Shift, 2 Ctrl, 4 Alt, and their sums.
    int ShiftState() const { return m_shiftState; }
    void setShiftState(int state) { m_shiftState = state; }
    /// Key-state word of the last event: negative on release; bit 30 set on auto-repeat.
    int KeyState() const { return m_keyState; }
    void setKeyState(int state) { m_keyState = state; }
    /// 0 fire Hit on press, 1 HitUp on release, 2 both.
    int Action() const { return m_action; }
    void setAction(int action) { m_action = action; }
    int ActionCode() const { return m_action; }
    /// A key that stops motors (the E-stop keys): the dispatcher serves its press before
    /// anything else queued, and drops the presses queued with it; its keys are seen before a
    /// modal window can make Qt drop them. Set before the key is registered.
    bool StopKey() const { return m_stopKey; }
    void setStopKey(bool on) { m_stopKey = on; }

    /// The owning window; null makes it a key of all windows.
    QWidget* OwnerForm() const;
    void setOwnerForm(QWidget* owner);

    /// Identity of (key code, shift state, owner): equal for equal triples.
    QString KeyId() const;
    /// The code under which the hook watches this combination (key code and shift state).
    int HookCode() const { return (m_shiftState << 16) | (m_keyCode & 0xFFFF); }
    /// Readable text for traces, e.g. "Ctrl+Shift+P".
    QString KeyText() const;

    void FireHit() { Q_EMIT Hit(); }
    void FireHitUp() { Q_EMIT HitUp(); }

    /// Type name as the code tests it.
    static QString typeName() { return QStringLiteral("HotKeyObj"); }

Q_SIGNALS:
    void Hit();
    void HitUp();

private:
    int m_keyCode = 0;
    int m_shiftState = 0;
    int m_keyState = 0;
    int m_action = FireOnPress;
    bool m_stopKey = false;
    QPointer<QWidget> m_owner;
    bool m_hadOwner = false;
    quintptr m_ownerId = 0;
};

/// Text of a virtual key code ("Esc", "F5", "G", "Pause"...).
QString virtualKeyText(int keyCode);
/// The virtual key code of a Qt key (0 when it has none); keypad digits 96-105, keypad
/// plus 107 and minus 109.
int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers = {});
/// Shift-state bits (1 Shift, 2 Ctrl, 4 Alt) of Qt modifiers.
int shiftMaskOf(Qt::KeyboardModifiers modifiers);
/// The shift-state bits of a key event: those of its modifiers, and for a modifier key
/// itself (16 Shift, 17 Ctrl, 18 Alt) its own bit too, on its press and on its release.
int shiftMaskOfKey(int keyCode, Qt::KeyboardModifiers modifiers);

} // namespace uitools
