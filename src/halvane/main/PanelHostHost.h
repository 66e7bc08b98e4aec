#pragma once
// What the panel host asks of the main window: releasing the tool windows (the
// menus it switches go through MenuSwitches).

namespace halvane {

class PanelHostHost {
public:
    virtual ~PanelHostHost() = default;
    virtual void ReleaseToolWindows() = 0;
};

} // namespace halvane
