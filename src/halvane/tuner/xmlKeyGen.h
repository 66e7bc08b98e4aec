#pragma once
// The key of a motor's power-option entry in the tuning document.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace halvane::xmlKeyGen {

/// "PwrOpt_", then "YOX" when part 1 of the model number is "JOVYOX" or "VYQYOX",
/// then the fifth character of part 2; empty with fewer than four parts or when the
/// motor is not on the power platform.
QString BuildPwrOptKey(const QStringList& parts, bool isPowerPlatform);

} // namespace halvane::xmlKeyGen
