#pragma once
// What attaching a node asks of the main window: its title. The hot keys follow
// an attach through the session (MainSession::nodeAttached).

namespace halvane {

class NodeAttachHost {
public:
    virtual ~NodeAttachHost() = default;
    virtual void UpdateFormCaption() = 0;
};

} // namespace halvane
