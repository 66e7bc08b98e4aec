/*
 * Joins model name and number into one caption text without repeating a shared beginning.
 */
#include "halvane/foundation/ModelText.h"

namespace halvane {

QString modelText(const QString& modelName, const QString& modelNumber) {
    // The dash makes the match end at a whole part: "VYQ-B2" is not taken as the start of
    // "VYQ-B23M-48V-A".
    if (modelName.isEmpty() || modelNumber == modelName || modelNumber.startsWith(modelName + u'-'))
        return modelNumber;
    return modelName + u' ' + modelNumber;
}

} // namespace halvane
