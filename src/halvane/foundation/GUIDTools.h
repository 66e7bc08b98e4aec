#pragma once
// Finds the folder of a registered type library's 32-bit file from its GUID, by
// reading the type-library registration under HKEY_LOCAL_MACHINE with the
// registry functions (platform/RegistryHive.h); and the start-up check of the
// window-hook control's two files that uses it.
//
// The window-hook control of this program is an application event filter inside
// the program (WinHook). Its two "files" are small marker files that the program
// installs itself the first time it starts: RegisterWindowHookControl writes
// "dwshk80.ocx" and "dwshengine80.dll" into the folder "WinHook" beside the
// registry hive files and registers the type library under HKEY_LOCAL_MACHINE
// ("SOFTWARE\Classes\Typelib\{4E966778-58D0-4B7A-9DB4-843621C9EB0D}\1.0\0\win32",
// default value: the marker "dwshk80.ocx" with its full path). Registry paths use
// "\" as separator; the file-system path is converted both ways. When a marker
// is deleted later, the check fails and start-up reports it; deleting the machine
// hive file (registry-machine.json) makes the next start install them again.

#include "platform/RegistryHive.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <functional>

namespace halvane::GUIDTools {

/// Identifier of the window-hook control's type library.
inline const QString WindowHookTypeLib = QStringLiteral("{4E966778-58D0-4B7A-9DB4-843621C9EB0D}");
/// The window-hook control's two files.
inline const QStringList WindowHookFiles = {QStringLiteral("dwshk80.ocx"),
                                            QStringLiteral("dwshengine80.dll")};

/// How a fatal lookup failure ends the program (the program: std::exit(1)).
using EndProgram = std::function<void()>;

/// Puts into path the folder (ending with a backslash) of the 32-bit file of the
/// type library guid (braces included), and into length the size the registry
/// returned. Failures show a message; some of them end the program by endProgram.
void GetPathnameForGUID(const QString& guid, QString& path, std::int32_t& length, const EndProgram& endProgram);
/// The version subkey of an open type-library key with the highest major version
/// (hexadecimal, digits 0-9, A and B, at most three); throws netlib::OutsideError
/// number -1 when none qualifies.
void HighestVersionKey(platform::winreg::HKEY key, QString& name);

/// Installs the window-hook control: the two marker files and the registration, each written on
/// the file worker while the GUI thread serves its events (platform::FileWorker::runWaiting).
/// Returns false when a file or the registration could not be written.
bool RegisterWindowHookControl();
/// Whether the window-hook control is registered under HKEY_LOCAL_MACHINE.
bool WindowHookControlRegistered();
/// The start-up check: installs the control when it was never registered, then
/// looks up its folder (a fatal failure ends the program by endProgram) and
/// returns true when both files are in it.
bool WindowHookFilesPresent(const EndProgram& endProgram);
/// The folder the marker files are installed in.
QString WindowHookFolder();

} // namespace halvane::GUIDTools
