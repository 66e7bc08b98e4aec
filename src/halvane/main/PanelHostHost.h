#pragma once
// What the panel host asks of the main window: releasing the tool windows and
// switching menu entries by name.

class PanelHostHost {
public:
    virtual ~PanelHostHost() = default;
    virtual void ReleaseToolWindows() = 0;
    /// Enables or disables a menu entry by its design name.
    virtual void setMenuEnabled(const char* name, bool enabled) = 0;
    /// Enables or disables every recent-file entry.
    virtual void setMruEnabled(bool enabled) = 0;
};
