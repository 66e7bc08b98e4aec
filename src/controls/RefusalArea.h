#pragma once
// A window with a message area of its own in which a refused user edit is shown (a setup
// dialog's note under its controls). controls::UserWrite finds it among a control's parents;
// a control in a window without one gets a message after the edit instead.

#include <QtCore/QString>
#include <functional>

namespace controls {

class RefusalArea {
public:
    virtual ~RefusalArea() = default;
    /// Asks again why the edit is refused (netlib::EditGuard::Recheck): the reason as it stands
    /// now, empty once the edit would be made.
    using Recheck = std::function<QString()>;
    /// Shows why the user's last edit was not made (empty: the last edit was made; the area
    /// shows no refusal any more). With recheck the area keeps the reason only while it holds:
    /// once the procedure has ended and its values are back, the reason goes. False when the
    /// window has no place for it: the caller shows a message instead.
    virtual bool showRefusal(const QString& reason, const Recheck& recheck) = 0;
};

} // namespace controls
