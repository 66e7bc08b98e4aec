#pragma once
// The motor's model as the configuration report and the About box name it: the model
// name of its drive information, a blank and its model number ("Vyq Servo
// VYQ-B23M-48V-A"); where the model number begins with the model name (the name is the
// number's first parts, "VYQ-B23M" of "VYQ-B23M-48V-A"), the number alone, so that the
// model is not written twice.

#include <QtCore/QString>

namespace halvane {

QString modelText(const QString& modelName, const QString& modelNumber);

} // namespace halvane
