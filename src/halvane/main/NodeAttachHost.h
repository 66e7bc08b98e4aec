#pragma once
// What attaching a node asks of the main window: the refreshes of the menus and
// the title that follow a new node, and the menu procedures the on-connect
// prompts and the tuner's events lead to.

namespace halvane {

class NodeAttachHost {
public:
    virtual ~NodeAttachHost() = default;
    virtual void UpdateFormCaption() = 0;
    virtual void UpdateResProc() = 0;
    virtual void UpdateUnitsProc() = 0;
    virtual void UpdateACSrcProc() = 0;
    virtual void accessLevelRefresh() = 0;
    /// Brake menus; errors of the network library reach the caller.
    virtual void UpdateBrakeInfoProc() = 0;
    /// Input-filtering entry; a missing field raises.
    virtual void UpdateFilterMenu() = 0;
    /// Developer mode worked out again for the new node, and its menus.
    virtual void nodeAttachedModes() = 0;
    /// The torque-limit entry follows the node's model option.
    virtual void updateTorqueLimitCaption() = 0;
    /// The alert register changed.
    virtual void alertRegisterChanged() = 0;
    /// File > Open; true when a motor file was loaded.
    virtual bool openMotorFile() = 0;
    /// Setup > Auto-tune.
    virtual void startAutotune() = 0;
    /// File > Export XML.
    virtual void exportXml() = 0;
};

} // namespace halvane
