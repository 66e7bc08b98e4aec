/*
 * Gives the motor panels their drawn shapes and one way to set and read the enabled and tab-stop
 * state of a control. For a parameter editor, the setters reach through to the inner field, which
 * is where the keyboard focus goes.
 */
#include "panels/shared/PanelControls.h"

#include "common/Twips.h"
#include "controls/ParamEditor.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"
#include "uitools/DeliberateControl.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLineEdit>

namespace panels {

ShapeBox::ShapeBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void ShapeBox::setBorderColor(const QColor& c) {
    m_border = c;
    update();
}

void ShapeBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(m_border, 2));
    p.setBrush(Qt::NoBrush);
    // The pen is 2 wide and centred on the path, so the inset of 1 keeps the whole border inside
    // the widget.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

ImageBox::ImageBox(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
}

QPixmap warningTrianglePicture(const QSize& size) {
    // A painter needs a pixmap that is not null, hence 16 by 16 for an empty size.
    QPixmap pm(size.isEmpty() ? QSize(16, 16) : size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = pm.width(), h = pm.height();
    QPainterPath tri;
    tri.moveTo(w / 2, 0.5);
    tri.lineTo(w - 0.5, h - 0.5);
    tri.lineTo(0.5, h - 0.5);
    tri.closeSubpath();
    p.setPen(QPen(QColor(120, 90, 0), 1));
    p.setBrush(QColor(255, 210, 0));
    p.drawPath(tri);
    p.setPen(QPen(Qt::black, qMax<qreal>(1.5, w / 8)));
    p.drawLine(QPointF(w / 2, h * 0.32), QPointF(w / 2, h * 0.66));
    p.drawPoint(QPointF(w / 2, h * 0.82));
    return pm;
}

QRect twipsRect(int left, int top, int width, int height) {
    return common::Twips::toPixelsRect(left, top, width, height);
}

bool ctlEnabled(const QWidget* w) {
    // WA_ForceDisabled marks a widget disabled by its own setEnabled(false); isEnabled() would
    // also be false under a disabled parent.
    return w && !w->testAttribute(Qt::WA_ForceDisabled);
}

void setCtlEnabled(QWidget* w, bool on) {
    if (!w) return;
    w->setEnabled(on);
    if (auto* pe = qobject_cast<controls::ParamEditor*>(w)) pe->setEditorEnabled(on);
}

void setTabStop(QWidget* w, bool on) {
    if (!w) return;
    QWidget* target = w;
    if (auto* pe = qobject_cast<controls::ParamEditor*>(w)) target = pe->editor();
    // A control whose action clears an E-stop or starts motion never becomes a tab stop.
    target->setFocusPolicy(on && !uitools::isDeliberate(target) ? Qt::StrongFocus : Qt::NoFocus);
}

bool tabStop(const QWidget* w) {
    if (!w) return false;
    const QWidget* target = w;
    if (auto* pe = qobject_cast<const controls::ParamEditor*>(w)) target = pe->editor();
    // StrongFocus contains the TabFocus bit, so this reads back what setTabStop set; a click-only
    // policy gives false.
    return (target->focusPolicy() & Qt::TabFocus) != 0;
}

} // namespace panels
