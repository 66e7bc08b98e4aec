#pragma once
// Menu entries of the main window switched by their design names.

#include <QtCore/QString>

#include <initializer_list>

namespace halvane {

class MenuSwitches {
public:
    virtual ~MenuSwitches() = default;
    virtual void setMenuEnabled(const char* name, bool enabled) = 0;
    /// The same for each of names, in one go.
    virtual void setMenusEnabled(std::initializer_list<const char*> names, bool enabled) {
        for (const char* name : names)
            setMenuEnabled(name, enabled);
    }
    virtual void setMenuCaption(const char* name, const QString& caption) = 0;
    virtual void setMenuVisible(const char* name, bool visible) = 0;
    /// Enables or disables every recent-file entry.
    virtual void setMruEnabled(bool enabled) = 0;
};

} // namespace halvane
