/*
 * Converts twips rectangles to pixels and paints the template panel's background, a diagonal
 * blue-grey gradient.
 */
#include "panels/template/TemplatePanelSupport.h"

#include "common/Twips.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

namespace panels::templatepanel {

QRect twipsRect(int left, int top, int width, int height) {
    return common::Twips::toPixelsRect(left, top, width, height);
}

QPixmap panelPicture(const QSize& size) {
    // An empty or invalid size becomes 1 by 1, because QPainter cannot paint on a null pixmap.
    QPixmap pm(size.isValid() && !size.isEmpty() ? size : QSize(1, 1));
    QPainter p(&pm);
    QLinearGradient g(0, 0, pm.width(), pm.height());
    g.setColorAt(0.0, QColor(236, 240, 246));
    g.setColorAt(1.0, QColor(206, 214, 228));
    p.fillRect(pm.rect(), g);
    return pm;
}

} // namespace panels::templatepanel
