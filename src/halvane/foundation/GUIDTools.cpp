/*
 * Looks up the folder of a type library's 32-bit file in the machine registry, and installs and
 * checks the window-hook marker files, which are registered the same way. The start-up check first
 * installs the control if its 1.0 key is missing, then runs the general lookup, then tests for
 * each file in the folder found. The lookup walks from the GUID key through the highest version
 * and "0" to "win32". Its failures reach the user as message boxes; a missing "0" or "win32" key,
 * or an error thrown by the version search, also calls endProgram.
 */
#include "halvane/foundation/GUIDTools.h"

#include "netlib/api/OutsideError.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace platform::winreg;

namespace halvane::GUIDTools {

namespace {

constexpr REGSAM ReadAccess = 0x20019;
const QString TypelibKey = QStringLiteral("SOFTWARE\\Classes\\Typelib\\");
const QString WindowHookVersion = QStringLiteral("1.0");

void show(const QString& text) {
    platform::Dialogs::instance().msgBox(text, platform::Msg::OKOnly);
}

// Run-time errors of the lookup carry the program's name as their source.
[[noreturn]] void runtimeError(std::int32_t number, const QString& text) {
    throw netlib::OutsideError(number, platform::Folders::programName(), text);
}

// An empty part passes, so the caller must test for it. Three digits up to B cap the value at
// 0xBBB, or 3003, so the conversion cannot overflow.
bool versionDigits(const QString& part) {
    for (QChar c : part)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('A') ||
              c == QLatin1Char('B')))
            return false;
    return part.size() <= 3;
}

QString toRegistryPath(const QString& filePath) {
    return QDir::cleanPath(filePath).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

QString toFilePath(QString registryPath) {
    return registryPath.replace(QLatin1Char('\\'), QLatin1Char('/'));
}

// Fixed at version 1.0, whereas GetPathnameForGUID follows whichever version is highest.
QString win32Key(const QString& guid) {
    return TypelibKey + guid + QStringLiteral("\\") + WindowHookVersion + QStringLiteral("\\0\\win32");
}

} // namespace

void HighestVersionKey(HKEY key, QString& name) {
    std::int32_t best = -1;
    for (DWORD index = 0;; ++index) {
        char buffer[255];
        // The call overwrites len with the length of the name, so the full capacity is set again
        // for each subkey.
        DWORD len = sizeof buffer;
        if (RegEnumKeyExA(key, index, buffer, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        const QString subkey = fromAnsi(QByteArray(buffer, static_cast<qsizetype>(len)));
        const QString major = subkey.section(QLatin1Char('.'), 0, 0);
        if (!versionDigits(major)) continue;
        if (major.isEmpty())
            runtimeError(static_cast<std::int32_t>(0x800A000Du), QStringLiteral("Type mismatch"));
        // Read as hexadecimal, so "A.0" counts as 10 and beats "9.0"; on a tie the subkey
        // enumerated first stays.
        const std::int32_t number = major.toInt(nullptr, 16);
        if (number > best) {
            best = number;
            name = subkey;
        }
    }
    if (best == -1) runtimeError(-1, QStringLiteral("Failed to enumerate any viable subkeys."));
}

void GetPathnameForGUID(const QString& guid, QString& path, std::int32_t& length, const EndProgram& endProgram) {
    HKEY libKey = 0, versionKey = 0, zeroKey = 0;
    // Handles that are 0 are skipped, so a second call does nothing; a failed open resets its
    // handle to 0 to be skipped too.
    auto closeAll = [&] {
        for (HKEY* k : {&zeroKey, &versionKey, &libKey})
            if (*k) {
                RegCloseKey(*k);
                *k = 0;
            }
    };
    try {
        const QString libPath = TypelibKey + guid;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, toAnsi(libPath).constData(), 0, ReadAccess, &libKey) !=
            ERROR_SUCCESS) {
            libKey = 0;
            show(QStringLiteral("Unable to open reg key: ") + libPath);
            return;
        }
        DWORD subKeys = 0;
        if (RegQueryInfoKeyA(libKey, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            closeAll();
            show(QStringLiteral("Unable to query reg key"));
            return;
        }
        if (subKeys >= 2)
            show(QStringLiteral("Warning! There are multiple objects registered for this GUID: ") + guid);
        QString version;
        HighestVersionKey(libKey, version);
        if (RegOpenKeyExA(libKey, toAnsi(version).constData(), 0, ReadAccess, &versionKey) != ERROR_SUCCESS) {
            versionKey = 0;
            closeAll();
            show(QStringLiteral("Unable to open subkey: ") + version);
            return;
        }
        // A failure from here on leaves these fillers in the caller's variables, while the earlier
        // exits leave both untouched.
        path = QString(255, QChar(0));
        length = 255;
        const QString zeroPath = libPath + QStringLiteral("\\") + version + QStringLiteral("\\0");
        if (RegOpenKeyExA(versionKey, "0", 0, ReadAccess, &zeroKey) != ERROR_SUCCESS) {
            zeroKey = 0;
            // The keys are closed before endProgram, which need not return.
            closeAll();
            show(QStringLiteral("Unable to open key ") + zeroPath);
            endProgram();
            return;
        }
        QByteArray buffer(255, '\0');
        LONG size = 255;
        if (RegQueryValueA(zeroKey, "win32", buffer.data(), &size) != ERROR_SUCCESS) {
            closeAll();
            show(QStringLiteral("Unable to open key ") + zeroPath + QStringLiteral("\\win32"));
            endProgram();
            return;
        }
        length = size;
        path = fromAnsi(buffer.left(size));
        // Keeps the last backslash: "C:\Hook\dwshk80.ocx" becomes "C:\Hook\". The cut also drops a
        // terminating null counted in size. Without a backslash lastIndexOf gives -1, and the path
        // becomes empty.
        path = path.left(path.lastIndexOf(QLatin1Char('\\')) + 1);
        closeAll();
    } catch (const netlib::OutsideError& e) {
        closeAll();
        show(QStringLiteral("GetPathnameForGUID =") + e.description() + QStringLiteral(", src=") +
             e.source());
        endProgram();
    }
}

QString WindowHookFolder() {
    return QDir(RegistryHive::folder()).filePath(QStringLiteral("WinHook"));
}

bool WindowHookControlRegistered() {
    return RegistryHive::machineKeyExists(toAnsi(win32Key(WindowHookTypeLib)));
}

bool RegisterWindowHookControl() {
    const QString folder = WindowHookFolder();
    // The folder and its files are made on the file worker while the GUI thread serves its events;
    // the start goes on once they are there (or not).
    bool written = false;
    platform::FileWorker::runWaiting([&] {
        int error = 0;
        QString why;
        written = platform::makeFolder(folder, error, why);
        // After the first failure && skips the remaining writes, so written is true only when the
        // folder and both files succeeded.
        for (const QString& name : WindowHookFiles)
            written = written && platform::writeWhole(QDir(folder).filePath(name),
                                                      "Marker of the window-hook control of Halvane (an "
                                                      "application event filter in the program).\n",
                                                      error, why, {.userFile = true});
    });
    // The registration comes last because its presence makes later starts skip the install;
    // written after a failed file, it would block another try.
    if (!written) return false;
    const QByteArray file = toAnsi(toRegistryPath(QDir(folder).filePath(WindowHookFiles[0]))) + '\0';
    return RegistryHive::installMachineValue(toAnsi(win32Key(WindowHookTypeLib)), QByteArray(), REG_SZ, file);
}

bool WindowHookFilesPresent(const EndProgram& endProgram) {
    if (!WindowHookControlRegistered()) RegisterWindowHookControl();
    // If the lookup returns without a path, these blanks remain and the file test below fails.
    QString path(255, QLatin1Char(' '));
    std::int32_t length = 255;
    GetPathnameForGUID(WindowHookTypeLib, path, length, endProgram);
    const QString folder = toFilePath(path);
    for (const QString& name : WindowHookFiles)
        if (!QFileInfo(folder + name).isFile()) return false;
    return true;
}

} // namespace halvane::GUIDTools
