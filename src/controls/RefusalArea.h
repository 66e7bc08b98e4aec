#pragma once
// A window with a message area of its own in which a refused user edit is shown (a setup
// dialog's note under its controls). controls::UserWrite finds it among a control's parents;
// a control in a window without one gets a message after the edit instead.

#include <QtCore/QString>

namespace controls {

class RefusalArea {
public:
    virtual ~RefusalArea() = default;
    /// Shows why the user's last edit was not made (empty: the last edit was made; the area
    /// shows no refusal any more). False when the window has no place for it: the caller shows a
    /// message instead.
    virtual bool showRefusal(const QString& reason) = 0;
};

} // namespace controls
