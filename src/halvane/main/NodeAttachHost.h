#pragma once
// What attaching a node asks of the main window: its title, and the developer
// mode worked out again with the window's hot keys.

namespace halvane {

class NodeAttachHost {
public:
    virtual ~NodeAttachHost() = default;
    virtual void UpdateFormCaption() = 0;
    /// Developer mode worked out again for the new node, and its menus.
    virtual void nodeAttachedModes() = 0;
};

} // namespace halvane
