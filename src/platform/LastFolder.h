#pragma once
// Where the file choosers start: the folder of the last file the user chose, kept by whoever
// keeps the program's settings (platform::Dialogs asks it; nothing kept: the user's documents).

#include <QtCore/QString>

namespace platform {

class LastFolder {
public:
    virtual ~LastFolder() = default;
    /// The folder kept (empty: none).
    virtual QString folder() const = 0;
    /// Keeps folder, the folder of a file the user chose.
    virtual void setFolder(const QString& folder) = 0;
};

} // namespace platform
