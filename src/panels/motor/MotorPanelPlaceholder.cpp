#include "panels/motor/MotorPanelPlaceholder.h"

MotorPanelPlaceholder::MotorPanelPlaceholder(QWidget* parent)
    : uitools::UnavailableNotice(QStringLiteral("The motor panel is not available in this version."),
                                 parent) {
}
