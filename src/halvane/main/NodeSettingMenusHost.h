#pragma once
// What the node setting menus ask of the main window beyond the session's
// state: the developer menus. The auto-tune wizard is the tool windows'
// (a WizardOpener given at composition).

namespace halvane {

class NodeSettingMenusHost {
public:
    virtual ~NodeSettingMenusHost() = default;
    /// Visibility of the expert and developer menus from the two modes.
    virtual void UpdateDevMenus() = 0;
};

} // namespace halvane
