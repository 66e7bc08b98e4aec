#pragma once
// What the node setting menus ask of the main window beyond the session's
// state: the developer menus and the auto-tune wizard.

namespace halvane {

class NodeSettingMenusHost {
public:
    virtual ~NodeSettingMenusHost() = default;
    /// Visibility of the expert and developer menus from the two modes.
    virtual void UpdateDevMenus() = 0;
    /// Finds the open auto-tune wizard or creates one, attaches it to the current
    /// node, gives it the tuner, centres it over the main window and shows it:
    /// modelessly when modeless, else modally. Throws on failure.
    virtual void openAutotuneWizard(bool modeless) = 0;
};

} // namespace halvane
