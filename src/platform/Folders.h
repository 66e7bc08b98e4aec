#pragma once
// The folders the program keeps its files in. On Linux:
//  - user configuration folder: QStandardPaths::GenericConfigLocation (~/.config),
//  - common application-data folder: QStandardPaths::GenericDataLocation (~/.local/share),
//  - temporary folder: QDir::tempPath(),
//  - program folder: the folder of the running executable.
// The environment variables HALVANE_CONFIG_DIR and HALVANE_APPDATA_DIR replace the
// first two (tests point them at a folder of their own).

#include <QtCore/QString>

namespace platform::Folders {

/// The user's configuration folder, without a trailing separator.
QString userConfigFolder();
/// The common application-data folder, without a trailing separator.
QString commonAppDataFolder();
/// The temporary folder, without a trailing separator.
QString tempFolder();
/// The folder of the running executable.
QString programFolder();
/// The executable's file name without its extension (".exe" only; other dots stay).
QString programName();
/// How the file system compares file names: letter case counts on Linux, not on
/// Windows or macOS.
Qt::CaseSensitivity fileNameCase();

} // namespace platform::Folders
