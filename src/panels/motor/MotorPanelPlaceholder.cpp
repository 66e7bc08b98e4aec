/*
 * Passes a fixed text to the notice base class and adds no behaviour of its own.
 */
#include "panels/motor/MotorPanelPlaceholder.h"

namespace panels {

MotorPanelPlaceholder::MotorPanelPlaceholder(QWidget* parent)
    : uitools::UnavailableNotice(QStringLiteral("The motor panel is not available in this version."),
                                 parent) {
}

} // namespace panels
