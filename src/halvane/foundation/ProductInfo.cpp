/*
 * Supplies the product name and the tuning-support code, which a stored setting can override.
 */
#include "halvane/foundation/ProductInfo.h"

#include "halvane/foundation/XmlRegShimware.h"

#include <QtCore/QString>

namespace halvane {

namespace PROJECT {

QString ProductName() { return QStringLiteral("Halvane"); }

std::int32_t TechSupportAccessCode() {
    // Without an open store the default is returned, so the code can be asked for early.
    if (!XmlRegShimware::HasSettingsStore())
        return kDefaultTechSupportCode;
    return XmlRegShimware::XmlGetSettingLng(QString::fromLatin1(kTechSupportCodeKey), kDefaultTechSupportCode);
}

} // namespace PROJECT

} // namespace halvane
