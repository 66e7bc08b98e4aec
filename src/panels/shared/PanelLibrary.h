#pragma once
// What the small panel libraries (motor, tuning-mode, template) do alike: the
// state each library shares across all its panels, the registration of a
// panel's hot keys, and the rule by which a panel's enclosing frame follows the
// control's size. Header only: each library keeps its own state.

#include "netlib/api/NetLib.h"
#include "netlib/api/ValNumObj.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

namespace panels {

/// Held once per library, not per panel: a list item whose SharedFlag is True
/// while a panel of the library is attached, and the regName/regSect of the last
/// attach. The panels themselves read none of it.
struct PanelLibraryState {
    netlib::ValNumObj sharedItem;
    QString regName;
    QString regSect;

    void attached(const QString& name, const QString& section) {
        sharedItem.setSharedFlag(true);
        regName = name;
        regSect = section;
    }
    void released() { sharedItem.setSharedFlag(false); }
};

/// Registers each hot key of a panel with the network object (none without one).
inline void registerHotKeys(netlib::NetLib* net, const QList<uitools::HotKeyObj*>& keys) {
    if (!net) return;
    for (uitools::HotKeyObj* hk : keys)
        net->RegisterHotKey(hk);
}

/// The enclosing frame takes the control's width and height, each only when it is
/// larger than 200 twips (given in pixels as minWidth/minHeight).
inline void fitFrameToControl(QWidget* frame, const QWidget* control, int minWidth, int minHeight) {
    QRect r = frame->geometry();
    if (control->width() > minWidth) r.setWidth(control->width());
    if (control->height() > minHeight) r.setHeight(control->height());
    frame->setGeometry(r);
}

} // namespace panels
