#pragma once
// Controls whose action clears an E-stop or can start motion (enable, move, jog, home,
// run a procedure or a script) are set off only by a deliberate act: a click, or the
// keyboard shortcut the window gives that action. Such a control takes no keyboard focus
// (no Tab stop, none after its click) and is never a dialog's default or auto-default
// button, so a stray Space, Return, Enter or Select that follows an E-stop cannot press it.
// It also swallows those keys itself, so none presses it even where later code gives it a
// focus policy or a default state again; code that sets tab stops (panels::setTabStop) leaves
// it without one. Every window marks them where it makes them, with makeDeliberate().
//
// A held control (press and hold to move) ends its action when the button is released,
// and also when it is disabled, hidden or its window loses the keyboard while it is down:
// none of these gives the button a mouse-up (the motor panel's jogs, the tuning wizard's moves and
// jogs). A window that installs its own key filter on such a button after the mark sees a held
// Space first (the motor panel's jogs and the wizard's moves and jogs move on it while the button
// has the keyboard, which the mark keeps off it).

#include <QtCore/Qt>
#include <functional>
#include <initializer_list>

class QAbstractButton;
class QWidget;

namespace uitools {

/// Marks control as one whose action clears an E-stop or can start motion (see above).
void makeDeliberate(QAbstractButton* control);
void makeDeliberate(std::initializer_list<QAbstractButton*> controls);
/// A control whose action clears an E-stop or can start motion only in some states (the tuning
/// wizard's Next, which is Re-start or Resume on "Motor Shutdown"): deliberate, as makeDeliberate
/// makes it, while on; otherwise an ordinary control again, taking the keyboard by whenOff.
void setDeliberate(QAbstractButton* control, bool on, Qt::FocusPolicy whenOff = Qt::StrongFocus);
/// True for a control made deliberate.
bool isDeliberate(const QWidget* control);
/// control is held to act: end runs on its release, and on its disable, hide or window
/// deactivation while it is down (then it is let go, once). It is made deliberate too.
void endsWhenLetGo(QAbstractButton* control, std::function<void()> end);

} // namespace uitools
