#pragma once
// What the port check and the answer to a port error show on the main window:
// the offline panel's message, the scope panel's port and initialising states,
// the port label and the window's trace.

#include <QtCore/QString>

namespace halvane {

class PortViews {
public:
    virtual ~PortViews() = default;
    /// The offline panel's message.
    virtual void setOfflineMessage(const QString& text) = 0;
    /// The scope panel's FoundExar.
    virtual void setFoundExar(bool on) = 0;
    /// The scope panel's Initializing.
    virtual void setInitializing(bool on) = 0;
    /// The scope panel's UpdateDriveStateEarly.
    virtual void updateDriveStateEarly() = 0;
    /// The caption of the port label.
    virtual void setPortLabel(const QString& text) = 0;
    /// The window's trace.
    virtual void TraceLine(const QString& text, int mask) = 0;
};

} // namespace halvane
