#include "uitools/HotKeyObj.h"

#include <QtWidgets/QWidget>

namespace uitools {

HotKeyObj::HotKeyObj(QObject* parent) : QObject(parent) {}

QWidget* HotKeyObj::OwnerForm() const { return m_owner.data(); }

void HotKeyObj::setOwnerForm(QWidget* owner) {
    m_owner = owner;
    m_hadOwner = owner != nullptr;
    m_ownerId = reinterpret_cast<quintptr>(owner);
}

QString HotKeyObj::KeyId() const {
    // The owner is identified by the address it had when it was set, so a key
    // keeps its identity (and can be unregistered) after its window is gone.
    return QStringLiteral("%1:%2:%3")
        .arg(m_keyCode)
        .arg(m_shiftState)
        .arg(m_hadOwner ? QString::number(m_ownerId, 16) : QStringLiteral("*"));
}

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
    if ((keyCode >= '0' && keyCode <= '9') || (keyCode >= 'A' && keyCode <= 'Z'))
        return QString(QChar(keyCode));
    if (keyCode >= 112 && keyCode <= 135)
        return QStringLiteral("F%1").arg(keyCode - 111);
    return QStringLiteral("Key%1").arg(keyCode);
}

} // namespace uitools
