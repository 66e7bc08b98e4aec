#pragma once
// The program's own second host interface: a window that a host shows as a
// sub-panel of itself implements it beside its QWidget base (the firmware-update
// window does). The interface's own bodies do nothing and return false, 0 or
// null, so an implementer overrides only what it uses.
//
// What the hosts rely on: AttachFrame is called once before the sub-panel is
// shown (the host reads its node back from theNode afterwards, and the sub-panel
// may throw when it cannot use the objects it is given); after the modal show the
// host calls ReleaseFrame, after which the sub-panel holds no reference to the
// host's objects; the hot-key dispatcher asks ParentForm for the host whose keys
// apply inside the sub-panel (null: only the keys registered for all windows).

#include <cstdint>

class QObject;
class QWidget;

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace uitools {

class UIsubForm {
public:
    virtual ~UIsubForm() = default;

    virtual void setFormFocus(bool newState);
    virtual bool FormFocus() const;
    virtual std::int32_t hWndForm() const;
    virtual QObject* FrameRef() const;
    virtual void ClearIOlabels();
    /// Binds the sub-panel to the network object and node; theParent is the host
    /// window, theAppObj null in this program. All by reference, as the host reads
    /// theNode back after the call.
    virtual void AttachFrame(netlib::NetLib*& theNet, netlib::PhysDriveObj*& theNode, QWidget*& theParent,
                             QObject*& theAppObj);
    virtual void ReleaseFrame();
    /// The host window whose shortcut keys work inside the sub-panel, or null.
    virtual QWidget* ParentForm() const;
    virtual void Resize(float theTop, float theLeft, float theWidth, float theHeight, float fullWidth);
};

} // namespace uitools
