/*
 * Shows a message centred and word-wrapped in a sunken frame, with the label as the text's only
 * store.
 */
#include "uitools/UnavailableNotice.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace uitools {

UnavailableNotice::UnavailableNotice(const QString& text, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    // The frame, as Qt parent, deletes the label.
    m_label = new QLabel(text, this);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
}

QString UnavailableNotice::text() const {
    return m_label->text();
}

} // namespace uitools
