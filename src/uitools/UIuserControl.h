#pragma once
// The attach protocol of every panel, dialog and tool window: a host binds the
// window to the network object and a node, shows it, and releases it before
// attaching another node, when the network goes offline and when it unloads.

#include <QtCore/QString>

class QObject;
class QWidget;

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace uitools {

/// The text every host passes as regSect.
inline constexpr const char* kAttachSection = "V1.0";

class UIuserControl {
public:
    virtual ~UIuserControl() = default;

    /// Drops the node, the event sources and every bound value.
    virtual void ReleaseControl() = 0;
    /// Binds the window to theNet and theNode (which may be null) and shows its values.
    /// theAppObj is the host window; regName the product name; regSect "V1.0".
    virtual void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                               const QString& regName, const QString& regSect) = 0;
    /// Colour of the window's bar, as a BGR Long.
    virtual int BarColor() const { return 0; }
    /// "maj.min.rev" CR LF folder\file for panels; empty for dialogs and tool windows.
    virtual QString VersionStr() const { return {}; }
    /// Always null in this program.
    virtual QObject* ControlVersionList() const { return nullptr; }
};

/// The window as its attach interface, or null when it does not implement it.
UIuserControl* UIRef(QObject* window);

} // namespace uitools
