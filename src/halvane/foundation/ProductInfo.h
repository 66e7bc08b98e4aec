#pragma once
// Program-wide constants: the product name hosts pass to what they attach, the
// firmware version bound and the tuning-support access code.

#include <cstdint>

class QString;

namespace halvane {

namespace PROJECT {

/// The product name every host passes when it attaches a panel or dialog.
QString ProductName();
/// Highest firmware version the firmware update accepts.
inline constexpr std::uint32_t FirmwareVersionBound = 0x0107FFFF;

/// The access code that unlocks the network library's tuning-support switch.
/// Kept in the setting "VadezOro\TechSupCode" (default 70861) rather than in the code.
std::int32_t TechSupportAccessCode();
inline constexpr const char* kTechSupportCodeKey = "VadezOro\\TechSupCode";
inline constexpr std::int32_t kDefaultTechSupportCode = 70861;

} // namespace PROJECT

} // namespace halvane
