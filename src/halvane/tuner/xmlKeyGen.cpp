/*
 * Builds the key from the split model number: JOVYOX with ABCDE after it gives PwrOpt_YOXE, while
 * a part 2 under five characters adds nothing.
 */
#include "halvane/tuner/xmlKeyGen.h"

namespace halvane::xmlKeyGen {

QString BuildPwrOptKey(const QStringList& parts, bool isPowerPlatform) {
    if (parts.size() < 4 || !isPowerPlatform) return {};
    QString key = QStringLiteral("PwrOpt_");
    if (parts[1] == QLatin1String("JOVYOX") || parts[1] == QLatin1String("VYQYOX"))
        key += QStringLiteral("YOX");
    if (parts[2].size() >= 5) key += parts[2].at(4);
    return key;
}

} // namespace halvane::xmlKeyGen
