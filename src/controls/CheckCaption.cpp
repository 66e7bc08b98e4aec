#include "controls/CheckCaption.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>

namespace controls {

CheckCaption::CheckCaption(QCheckBox* box, QWidget* parent) : QLabel(parent), m_box(box), m_boxObject(box) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!box) return;
    setObjectName(box->objectName() + QStringLiteral("Caption"));
    setText(box->text());
    box->setAccessibleName(box->text());
    box->setText(QString());
    setBuddy(box);
    setEnabled(box->isEnabled());
    box->installEventFilter(this);
}

void CheckCaption::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_box && m_box->isEnabled() &&
        rect().contains(e->position().toPoint())) {
        m_box->setFocus(Qt::MouseFocusReason);
        // A click on the caption is a click on the box (its clicked signal included).
        m_box->click();
    }
    QLabel::mouseReleaseEvent(e);
}

bool CheckCaption::eventFilter(QObject* watched, QEvent* event) {
    // The box is compared by address only: it may be half destroyed when its last
    // events reach this filter, and then it is no longer a check box.
    if (watched == m_boxObject && event->type() == QEvent::EnabledChange && m_box) setEnabled(m_box->isEnabled());
    return QLabel::eventFilter(watched, event);
}

} // namespace controls
