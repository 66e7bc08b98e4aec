/*
 * Passes toggled on as Click, so switching between two grouped buttons raises it on both.
 */
#include "controls/SSOption.h"

namespace controls {

SSOption::SSOption(QWidget* parent) : SSOption(QString(), 0, parent) {
}

SSOption::SSOption(const QString& caption, int index, QWidget* parent) : QRadioButton(caption, parent), m_index(index) {
    connect(this, &QRadioButton::toggled, this, [this](bool on) { emit Click(m_index, on ? 1 : 0); });
}

void SSOption::setValue(int value) {
    // Any nonzero value selects: -1 later reads back as 1.
    setChecked(value != 0);
}

} // namespace controls
