/*
 * Keeps the box's number in m_value and shows it formatted in the line edit. Typing sets Qt's
 * modified flag; confirm() acts only on that flag, and showValue() clears it, so values set by the
 * program raise no Change.
 */
#include "controls/nTextBox.h"

#include "controls/EntryCheck.h"
#include "netlib/api/NumberFormat.h"

#include <QtGui/QKeyEvent>

namespace controls {

nTextBox::nTextBox(QWidget* parent) : QLineEdit(parent) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    connect(this, &QLineEdit::editingFinished, this, &nTextBox::confirm);
    showValue();
}

void nTextBox::setDisplayedValue(double value) {
    m_value = value;
    showValue();
}

void nTextBox::setDisplayFormat(const QString& format) {
    m_format = format;
    showValue();
}

void nTextBox::setToolTipText(const QString& text) {
    m_toolTip = text;
    setToolTip(text);
}

void nTextBox::setLimits(double min, double max) {
    m_min = min;
    m_max = max;
}

void nTextBox::showValue() {
    setText(netlib::NumberFormat::FormatNumber(m_value, m_format));
    setModified(false);
}

void nTextBox::confirm() {
    if (!isModified()) return;
    // Enter and the later loss of focus both end editing; with the flag cleared, the second finds
    // nothing to confirm.
    setModified(false);
    const Entry entry = checkEntry(text(), m_min, m_max);
    if (!entry.ok) {
        showValue();
        setToolTip(entry.reason);
        return;
    }
    setToolTip(m_toolTip);
    m_value = entry.value;
    showValue();
    emit Change();
}

void nTextBox::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        // Clears the modified flag too, so leaving the box afterwards confirms nothing.
        showValue();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

} // namespace controls
