#pragma once
// The program's entry procedure and the module-wide state it sets up for the
// rest of the program.

#include <QtCore/QString>
#include <cstdint>

namespace netlib {
class NetLib;
}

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

/// Starts the program: checks the outside libraries, refuses a second copy,
/// opens the settings store, creates the network object, reads commandLine
/// (the text after the program's name) and creates and shows the main window.
/// Returns true when the main window runs; false when the program ends.
bool Main(const QString& commandLine);

/// Releases what Main created, after the main window has gone (end of the program).
void Shutdown();

/// The network object Main created (null before Main or after Shutdown).
netlib::NetLib* NetworkObject();

} // namespace PROJECT
