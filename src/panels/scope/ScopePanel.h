#pragma once
// What the main window asks of the scope panel it hosts below the node panel.

#include "panels/scope/ScopePanelEvents.h"

#include <QtCore/QString>

class QWidget;

namespace uitools {
class UIuserControl;
}

namespace panels {

class ScopePanel {
public:
    virtual ~ScopePanel() = default;
    /// The panel as a widget of the host window.
    virtual QWidget* panelWidget() = 0;
    /// The panel's attach protocol.
    virtual uitools::UIuserControl* UIRef() = 0;
    /// Where the panel's events go.
    virtual void setEvents(const ScopePanelEvents& events) = 0;

    /// The network is being searched or tested (the panel shows it is waiting).
    virtual void setInitializing(bool on) = 0;
    /// A port with the maker's hub was found.
    virtual void setFoundExar(bool on) = 0;
    /// Redraws the drive state before the node is attached.
    virtual void UpdateDriveStateEarly() = 0;
    /// The text in the panel's frame (firmware notices).
    virtual void setFrameText(const QString& text) = 0;
    /// Why the last move was refused.
    virtual void setMoveProblem(const QString& text) = 0;
    /// Clears the node's alerts.
    virtual void ClearAlerts() = 0;
    /// Enables or disables the panel's controls.
    virtual void setPanelEnabled(bool on) = 0;
    /// Attached to a network (from AttachControl to ReleaseControl); released, the panel
    /// shows its motor status only.
    virtual bool isAttached() const = 0;
    /// The height (twips, as ScopeHeightChanged gives it) the panel takes once attached: with
    /// the sections the user chose last.
    virtual int attachedHeight() const = 0;
    /// The height (pixels) the host has for the panel. Where it is less than the panel asked for
    /// (a small screen), the panel fits its sections into it so that every control stays inside;
    /// the height it asks for (ScopeHeightChanged) does not change. A panel of one fixed size
    /// ignores it.
    virtual void setRoom(int /*pixels*/) {}
};

} // namespace panels
