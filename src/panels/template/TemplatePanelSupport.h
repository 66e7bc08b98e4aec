#pragma once
// Drawing helpers of the template panel: geometry in twips and the stored picture.

#include <QtCore/QRect>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QPixmap>

class QWidget;

namespace panels::templatepanel {

/// Pixels of a rectangle in twips (common/Twips).
QRect twipsRect(int left, int top, int width, int height);

/// The panel's stored picture, drawn at the given size.
QPixmap panelPicture(const QSize& size);

} // namespace panels::templatepanel
