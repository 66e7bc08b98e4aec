/*
 * Routes Qt's toggled signal into Click, so user ticks and setValue share one path.
 */
#include "controls/SSCheck.h"

namespace controls {

SSCheck::SSCheck(QWidget* parent) : SSCheck(QString(), 0, parent) {
}

SSCheck::SSCheck(const QString& caption, int index, QWidget* parent) : QCheckBox(caption, parent), m_index(index) {
    // Reads m_index when emitting, so a later setIndex applies.
    connect(this, &QCheckBox::toggled, this, [this](bool on) { emit Click(m_index, on ? 1 : 0); });
}

void SSCheck::setValue(int value) {
    setChecked(value != 0);
}

} // namespace controls
