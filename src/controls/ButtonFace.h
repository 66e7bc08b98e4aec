#pragma once
// A push button's face in a colour of its own, given through the button's palette.
//
// The palette holds what a style sheet "background-color: <colour>;" gives a button that keeps
// the style's frame: the face, the window and the base in the colour and the frame's shades
// (light, midlight, dark, shadow) made from it, in every state; the text and the font stay as
// they were, and the button is drawn the same. Not a style sheet: under one, every paint hands
// the style a palette made anew, and the style caches each face it draws under its palette's
// key in the application's pixmap cache. A button repainted often (the scope's reference
// buttons, with the sweeps) filled that cache up to its limit with faces never drawn again.

#include <QtGui/QColor>

class QAbstractButton;

namespace controls {

/// The face of button in colour; an invalid colour gives the button its parent's palette back.
/// The same colour again changes nothing.
void setButtonFace(QAbstractButton* button, const QColor& colour);

} // namespace controls
