#pragma once
// What the small panel libraries (motor, tuning-mode, template) do alike: the
// state each library shares across all its panels, the registration of a
// panel's hot keys, and the rule by which a panel's enclosing frame follows the
// control's size. Header only: each library keeps its own state.

#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/ValNumObj.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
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

    /// A panel of the library attached under regName, in its own section below regSect.
    void attached(const QString& name, const QString& section, const QString& panelType) {
        sharedItem.setSharedFlag(true);
        regName = name;
        regSect = section + QStringLiteral("/") + panelType;
    }
    void released() { sharedItem.setSharedFlag(false); }
};

/// The network's event objects a panel follows while it is attached.
struct PanelEventSources {
    QPointer<netlib::AppEvents>& appEvents;
    QPointer<netlib::DrvEvents>& drvEvents;
    QPointer<netlib::NetSupervisor>& netSupervisor;

    /// Lets go of what panel followed (every connection to it) and takes net's event
    /// objects (none without a network); the panel then connects the events it wants.
    void take(QObject* panel, netlib::NetLib* net) {
        drop(panel);
        if (!net) return;
        appEvents = net->AppEvents();
        drvEvents = net->DrvEvents();
        netSupervisor = net->NetSupervisor();
    }
    /// Lets go of them at the release.
    void drop(QObject* panel) {
        for (QObject* source : {static_cast<QObject*>(appEvents), static_cast<QObject*>(drvEvents),
                                static_cast<QObject*>(netSupervisor)})
            if (source) QObject::disconnect(source, nullptr, panel, nullptr);
        appEvents = nullptr;
        drvEvents = nullptr;
        netSupervisor = nullptr;
    }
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
