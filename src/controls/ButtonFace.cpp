/*
 * Gives a button a palette derived from its present one, with only the face and shade roles
 * replaced.
 */
#include "controls/ButtonFace.h"

#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>

namespace controls {

void setButtonFace(QAbstractButton* button, const QColor& colour) {
    if (!colour.isValid()) {
        if (button->testAttribute(Qt::WA_SetPalette)) button->setPalette(QPalette());
        return;
    }
    QPalette pal = button->palette();
    for (QPalette::ColorRole role : {QPalette::Button, QPalette::Window, QPalette::Base}) pal.setColor(role, colour);
    pal.setColor(QPalette::Light, colour.lighter(115));
    pal.setColor(QPalette::Midlight, colour.lighter(107));
    pal.setColor(QPalette::Dark, colour.darker(150));
    pal.setColor(QPalette::Shadow, colour.darker(300));
    // The attribute counts too: a button that merely inherits an equal palette still gets one of
    // its own, which later parent changes leave alone.
    if (button->testAttribute(Qt::WA_SetPalette) && pal == button->palette()) return;
    button->setPalette(pal);
}

} // namespace controls
