/*
 * Translates Qt key events into Windows virtual key codes and shift bits, and gives a shortcut its
 * identity and readable text. A shortcut and a key event meet in the same two numbers:
 * virtualKeyOf() yields the key code and shiftMaskOfKey() the bits that KeyCode() and ShiftState()
 * hold. The code has to come first, because shiftMaskOfKey() takes the virtual code and not the Qt
 * key. The free functions keep no state.
 */
#include "uitools/HotKeyObj.h"

#include <QtWidgets/QWidget>

namespace uitools {

HotKeyObj::HotKeyObj(QObject* parent) : QObject(parent) {}

QWidget* HotKeyObj::OwnerForm() const { return m_owner.data(); }

// The pointer clears itself when the window is destroyed; the flag and the address do not. KeyId()
// reads those two, so a key whose window is gone does not turn into a key of all windows.
void HotKeyObj::setOwnerForm(QWidget* owner) {
    m_owner = owner;
    m_hadOwner = owner != nullptr;
    m_ownerId = reinterpret_cast<quintptr>(owner);
}

// Key 80 with shift state 3 and no owner gives "80:3:*"; with an owner, the last part is its
// address in hexadecimal.
QString HotKeyObj::KeyId() const {
    // The owner is identified by the address it had when it was set, so a key
    // keeps its identity (and can be unregistered) after its window is gone.
    return QStringLiteral("%1:%2:%3")
        .arg(m_keyCode)
        .arg(m_shiftState)
        .arg(m_hadOwner ? QString::number(m_ownerId, 16) : QStringLiteral("*"));
}

// The modifier order is fixed whatever the bits: state 6 with key 116 reads "Ctrl+Alt+F5".
QString HotKeyObj::KeyText() const {
    QString text;
    if (m_shiftState & CtrlKey)
        text += QStringLiteral("Ctrl+");
    if (m_shiftState & AltKey)
        text += QStringLiteral("Alt+");
    if (m_shiftState & ShiftKey)
        text += QStringLiteral("Shift+");
    return text + virtualKeyText(m_keyCode);
}

QString virtualKeyText(int keyCode) {
    switch (keyCode) {
    case 8:
        return QStringLiteral("Backspace");
    case 9:
        return QStringLiteral("Tab");
    case 13:
        return QStringLiteral("Enter");
    case 19:
        return QStringLiteral("Pause");
    case 27:
        return QStringLiteral("Esc");
    case 32:
        return QStringLiteral("Space");
    case 33:
        return QStringLiteral("PageUp");
    case 34:
        return QStringLiteral("PageDown");
    case 35:
        return QStringLiteral("End");
    case 36:
        return QStringLiteral("Home");
    case 37:
        return QStringLiteral("Left");
    case 38:
        return QStringLiteral("Up");
    case 39:
        return QStringLiteral("Right");
    case 40:
        return QStringLiteral("Down");
    case 45:
        return QStringLiteral("Insert");
    case 46:
        return QStringLiteral("Delete");
    default:
        break;
    }
    if (keyCode == 107) return QStringLiteral("NumKey(+)");
    if (keyCode == 109) return QStringLiteral("NumKey(-)");
    // For digits and capital letters the virtual code equals the character code, so 71 reads "G".
    if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z'))
        return QString(QChar(keyCode));
    if (keyCode >= 112 && keyCode <= 135)
        return QStringLiteral("F%1").arg(keyCode - 111);
    // Codes without a name land here, among them the keypad digits: 96 reads "Key96".
    return QStringLiteral("Key%1").arg(keyCode);
}

int virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    // The 5 key gives 53 on the main keyboard and 101 on the keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (modifiers & Qt::KeypadModifier) ? 96 + (qtKey - Qt::Key_0) : 48 + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 65 + (qtKey - Qt::Key_A);
    // The keypad's plus and minus have codes of their own; the main keyboard's have none here.
    if (modifiers & Qt::KeypadModifier) {
        if (qtKey == Qt::Key_Plus) return 107;
        if (qtKey == Qt::Key_Minus) return 109;
    }
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return 112 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Backspace:
        return 8;
    // Qt reports Shift+Tab as Backtab; both are the same key here, and Shift shows only in the
    // mask.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Shift:
        return 16;
    case Qt::Key_Control:
        return 17;
    case Qt::Key_Alt:
        return 18;
    case Qt::Key_Pause:
        return 19;
    case Qt::Key_CapsLock:
        return 20;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    case Qt::Key_PageUp:
        return 33;
    case Qt::Key_PageDown:
        return 34;
    case Qt::Key_End:
        return 35;
    case Qt::Key_Home:
        return 36;
    case Qt::Key_Left:
        return 37;
    case Qt::Key_Up:
        return 38;
    case Qt::Key_Right:
        return 39;
    case Qt::Key_Down:
        return 40;
    case Qt::Key_Print:
        return 44;
    case Qt::Key_Insert:
        return 45;
    case Qt::Key_Delete:
        return 46;
    case Qt::Key_Menu:
        return 93;
    case Qt::Key_NumLock:
        return 144;
    case Qt::Key_ScrollLock:
        return 145;
    // 0 means no virtual code, so callers must not take it for a key.
    default:
        return 0;
    }
}

// The bits match HotKeyObj::Shift; other modifiers, such as Meta and the keypad flag, are dropped.
int shiftMaskOf(Qt::KeyboardModifiers modifiers) {
    int mask = 0;
    if (modifiers & Qt::ShiftModifier) mask |= 1;
    if (modifiers & Qt::ControlModifier) mask |= 2;
    if (modifiers & Qt::AltModifier) mask |= 4;
    return mask;
}

// For Ctrl (17) released with no modifiers reported, the mask goes from 0 to 2.
int shiftMaskOfKey(int keyCode, Qt::KeyboardModifiers modifiers) {
    int mask = shiftMaskOf(modifiers);
    // A modifier key pressed or released alone counts as held on both events, so its
    // press and its release carry the same combination whatever the platform reports.
    if (keyCode == 16) mask |= 1;
    if (keyCode == 17) mask |= 2;
    if (keyCode == 18) mask |= 4;
    return mask;
}

} // namespace uitools
