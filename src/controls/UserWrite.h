#pragma once
// A write of a node value that a window's control makes because the user changed it (a check
// box, a list, a slider, an editor's entry): the user's write, marked as such (the write is given a
// netlib::UserEdit), so that a setting a procedure holds refuses it. On such a refusal the control goes back to the
// motor's value and the reason is shown: in the message area of the control's window
// (controls::RefusalArea) when it has one, otherwise in a message after the edit (never inside
// the network's tick, a hot key's handler or a slider's drag). Other failures of the write go to
// the caller as they came.

#include <QtCore/QString>
#include <functional>

class QWidget;

namespace netlib {
class UserEdit;
}

namespace controls {

class UserWrite {
public:
    /// Runs write, which passes the mark it is given to its write calls: the user's write from
    /// control. Refused: restore() shows the motor's value in the control again, the reason is
    /// shown and returned. Made: a refusal the window's area still shows goes away and an empty
    /// text is returned.
    static QString attempt(QWidget* control, const std::function<void(const netlib::UserEdit&)>& write,
                           const std::function<void()>& restore);

    /// Shows reason as control's window shows a refused edit (see above); recheck asks again
    /// why the edit is refused, so that the window's area drops the reason once it no longer
    /// holds (netlib::EditGuard::recheck).
    static void showRefusal(QWidget* control, const QString& reason, const std::function<QString()>& recheck = {});
    /// The text of the message a window without a message area shows for a refusal.
    static QString messageText(const QString& reason);
};

} // namespace controls
