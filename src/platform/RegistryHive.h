#pragma once
// The registry of this program: a hive of keys with typed values under the
// predefined roots, reached through the classic Reg* functions so that code
// written against them runs unchanged.
//
// Storage
//   HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS and HKEY_CURRENT_CONFIG
//   live in "registry-user.json" in the hive folder; every change is written
//   whole (platform::writeWhole) before the call returns, except inside a
//   RegistryHive::Transaction, which writes once when it commits, and inside a
//   RegistryHive::WriteBehind, which hands the write to a thread of its own. A
//   write that fails (a full disk, a read-only folder) leaves the file as it was
//   and is told to the user once (platform::SettingsNotice): a change made at once
//   is undone and fails with ERROR_CANTWRITE; a change written behind stays in the
//   hive and is written with the next change or by flush(). HKEY_LOCAL_MACHINE is read
//   from "registry-machine.json" beside it and is read-only for the program:
//   opening it for writing, creating keys and storing values there fail with
//   ERROR_ACCESS_DENIED. Only the installer step (RegistryHive::installMachineValue)
//   writes that file. HKEY_PERFORMANCE_DATA and HKEY_DYN_DATA are empty and
//   read-only. The hive folder is "<user configuration folder>/Halvane"
//   (platform::Folders) unless a test points it elsewhere (RegistryHive::setFolder).
//
//   A damaged user file is renamed to "registry-user.json.damaged" and the hive
//   starts empty (with a warning on the debug output); a damaged machine file
//   is only ignored.
//
// Texts
//   Names and string data are byte strings in the ANSI code page, which is
//   Latin-1 here (characters outside it become "?"). Key and value names are
//   compared without regard to letter case; subkeys enumerate in the order of
//   their names (letter case ignored), values in the order they were created.
//
// Limits
//   A key name has 1 to 255 characters and no backslash; a path has at most 512
//   levels; a value name has at most 16,383 characters; value data at most 1 MiB.
//   Paths may use "\" only (callers convert "/"); one trailing backslash is
//   ignored, other empty levels are refused with ERROR_INVALID_PARAMETER.
//
// Handles are 32-bit numbers: the predefined roots have their fixed numbers,
// opened keys get numbers from 0x100 upwards. A handle keeps the access it was
// opened with; a call that needs more fails with ERROR_ACCESS_DENIED. A handle
// of a key that was deleted meanwhile fails with ERROR_KEY_DELETED. The hive
// keeps no security descriptors (their reported size is 0).

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class SaveGate;
}

namespace platform::winreg {

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using BYTE = std::uint8_t;
using REGSAM = DWORD;
using HKEY = std::uint32_t;

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;
inline constexpr HKEY HKEY_PERFORMANCE_DATA = 0x80000004u;
inline constexpr HKEY HKEY_CURRENT_CONFIG = 0x80000005u;
inline constexpr HKEY HKEY_DYN_DATA = 0x80000006u;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_ACCESS_DENIED = 5;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;
inline constexpr LONG ERROR_NO_MORE_ITEMS = 259;
inline constexpr LONG ERROR_KEY_DELETED = 1018;
inline constexpr LONG ERROR_CANTWRITE = 1013;

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_MULTI_SZ = 7;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM DELETE_ACCESS = 0x00010000;
inline constexpr REGSAM READ_CONTROL = 0x00020000;
inline constexpr REGSAM WRITE_DAC = 0x00040000;
inline constexpr REGSAM WRITE_OWNER = 0x00080000;
inline constexpr REGSAM KEY_READ = 0x00020019;
inline constexpr REGSAM KEY_WRITE = 0x00020006;
inline constexpr REGSAM KEY_ALL_ACCESS = 0x000F003F;
inline constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
inline constexpr REGSAM GENERIC_ALL = 0x10000000;
inline constexpr REGSAM GENERIC_WRITE = 0x40000000;
inline constexpr REGSAM GENERIC_READ = 0x80000000;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_OPTION_VOLATILE = 1;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

inline constexpr int MaxKeyNameLength = 255;
inline constexpr int MaxValueNameLength = 16383;
inline constexpr int MaxKeyDepth = 512;
inline constexpr int MaxValueDataSize = 1 << 20;

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult);
LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, const char* lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void* lpSecurityAttributes, HKEY* phkResult,
                     DWORD* lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData);
/// The default value of the subkey (of the key itself when lpSubKey is empty)
/// as text; an unset default value reads as an empty text.
LONG RegQueryValueA(HKEY hKey, const char* lpSubKey, char* lpData, LONG* lpcbData);
LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);
/// Deletes a subkey that has no subkeys of its own (ERROR_ACCESS_DENIED otherwise).
LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);
/// Deletes a subkey with all its subkeys and values; with no subkey (null or ""),
/// the subkeys and values of hKey itself, which stays.
LONG RegDeleteTreeA(HKEY hKey, const char* lpSubKey);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD* lpReserved, char* lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
LONG RegEnumKeyA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD cchName);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD* lpReserved,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData);
LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime);

/// File time (100 ns steps since 1601-01-01 UTC) and back.
FILETIME fileTimeFromDateTime(const QDateTime& utc);
QDateTime dateTimeFromFileTime(const FILETIME& ft);

/// The ANSI code page of the registry functions (Latin-1; "?" for other characters).
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

/// Management of the hive behind the Reg* functions.
class RegistryHive {
public:
    /// The folder of the two hive files. Setting it drops every open handle and
    /// loads the hive from the new folder on next use (tests use a temporary folder).
    static QString folder();
    static void setFolder(const QString& folder);
    static QString userFile();
    static QString machineFile();
    /// What the user is told of the user file, found damaged when the hive was loaded (loaded
    /// now if it was not) and kept aside (DamagedFile) while the hive starts empty; empty when the
    /// file was read or has been told of already.
    static QString takeDamagedMessage();
    /// Forgets the loaded hive and every open handle; the next call reads the files again.
    static void reload();
    /// Number of open (non-predefined) handles.
    static int openHandles();

    /// The installer's step: stores a value under HKEY_LOCAL_MACHINE (creating the
    /// keys on its path) and writes the machine file atomically, on the file worker while the
    /// GUI thread serves its events (FileWorker::runWaiting). keyPath uses "\".
    /// Returns false when the path is invalid or the file cannot be written
    /// (the hive is then unchanged).
    static bool installMachineValue(const QByteArray& keyPath, const QByteArray& valueName, DWORD type,
                                    const QByteArray& data);
    /// Removes what saves of the two hive files by a copy that was killed left beside them
    /// (InterruptedSaves::removeFor), on the hive's writer: every write of the files handed over
    /// or made after this call comes after it. Call it once the program holds its single-instance
    /// lock.
    static void removeInterruptedSaves();
    /// Whether a key exists under HKEY_LOCAL_MACHINE.
    static bool machineKeyExists(const QByteArray& keyPath);

    /// Waits until every change made in write-behind is on disk; one whose write failed is
    /// written again now.
    static void flush();

    /// While one lives (on the UI thread), a change of the user store is made in the hive at
    /// once, so every later read sees it, and the file write goes to the hive's writer
    /// thread: the caller (a network tick) never waits for the disk. The writes land in
    /// the order of the changes, a few times a second at most (changes that come faster are
    /// written together, the last once the gap has passed); a failed one is traced, the
    /// change stays in the hive and the next write carries it. A change that must report a
    /// failed write is made outside.
    /// Writes that wait are done before a write made outside, a reload, a change of the
    /// folder, flush() and the end of the program.
    class WriteBehind {
    public:
        WriteBehind();
        ~WriteBehind();
        WriteBehind(const WriteBehind&) = delete;
        WriteBehind& operator=(const WriteBehind&) = delete;
    };

    /// Groups several changes: inside it nothing is written to the file; commit()
    /// writes once; a transaction destroyed without commit (or whose commit fails)
    /// puts the hive back as it was when the transaction began. Handles stay valid.
    /// gate (null: none) is asked before the commit's write replaces the file.
    class Transaction {
    public:
        explicit Transaction(SaveGate* gate = nullptr);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        /// Writes the changes; false (and the hive restored) when the file cannot be written.
        bool commit();

    private:
        struct Saved;
        std::unique_ptr<Saved> m_saved;
    };
};

} // namespace platform::winreg
