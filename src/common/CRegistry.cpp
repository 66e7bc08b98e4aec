/*
 * Wraps one open registry key at a time for reading, writing, listing, exporting and importing,
 * and turns failed registry calls into OutsideError exceptions. OpenKey sets the handle, path and
 * root that the other methods work on, and reports failure only through the open flag. Names and
 * texts are converted to ANSI bytes on the way in and back on the way out. Export walks a key's
 * subtree and builds registry-editor text; import parses such text completely, then replays its
 * entries through a second CRegistry inside a transaction.
 */
#include "common/CRegistry.h"

#include "common/RegistryImportText.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"
#include "platform/RegistryHive.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QTimeZone>
#include <cstring>
#include <vector>

using namespace platform::winreg;

namespace common {

namespace {

// OpenKey asks for this access under HKEY_LOCAL_MACHINE and for FullAccess under every other root;
// CreateAccess serves only when it has to create the key.
constexpr REGSAM ReadAccess = 0x20019;
constexpr REGSAM FullAccess = 0x100F003F;
constexpr REGSAM CreateAccess = 0xF003F;

// The member name is plain text chosen by the caller and becomes part of the error source. It need
// not match the calling function: ReadDWORD reports ReadValue, and WriteDWORD reports WriteValue.
[[noreturn]] void raise(const char* member, const QString& text) {
    throw netlib::OutsideError(CRegistry::ErrorNumber, QStringLiteral("CRegistry:") + QLatin1String(member),
                               text);
}

const QString NoKeyOpen = QStringLiteral("No key is currently open.");

// The application path is only available once a QCoreApplication exists, so a process without one
// gets the fixed name.
QString exeName() {
    if (QCoreApplication::instance())
        return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    return QStringLiteral("Halvane");
}

// The text of a value's bytes: one trailing NUL dropped when there are two
// bytes or more; a single byte is kept as it is.
QString valueText(const QByteArray& data) {
    // The three bytes "ab" plus NUL give "ab", while "ab" stored without a NUL is also read whole.
    // WriteValue relies on this rule.
    if (data.size() >= 2 && data.endsWith('\0')) return fromAnsi(data.left(data.size() - 1));
    return fromAnsi(data);
}

} // namespace

// Releases a key that was not closed explicitly, which also covers the local CRegistry objects of
// export and import when an exception leaves those methods.
CRegistry::~CRegistry() {
    if (m_key > 0) RegCloseKey(m_key);
}

// Works on a copy because the other overload writes the normalised path back into its argument.
void CRegistry::OpenKey(std::uint32_t Section, const QString& keyStr, bool blnCreateNew) {
    QString copy = keyStr;
    OpenKey(Section, copy, blnCreateNew);
}

// Leaves the object closed, without an exception, when the key can't be opened, so callers must
// test isOpen(). A key that was open before is closed even then, and keyStr comes back normalised
// in either case.
void CRegistry::OpenKey(std::uint32_t Section, QString& keyStr, bool blnCreateNew) {
    if (m_open) CloseKey();
    keyStr = RegistryImportText::normalisedPath(keyStr);
    const QByteArray path = toAnsi(keyStr);
    const REGSAM access = Section == HKEY_LOCAL_MACHINE ? ReadAccess : FullAccess;
    HKEY key = 0;
    LONG rc = RegOpenKeyExA(Section, path.constData(), 0, access, &key);
    // Any failed open leads to the create attempt, not just a missing key; rc then holds the
    // result of the creation.
    if (rc != ERROR_SUCCESS && blnCreateNew)
        rc = RegCreateKeyExA(Section, path.constData(), 0, nullptr, REG_OPTION_NON_VOLATILE, CreateAccess,
                             nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return;
    // The members change only after success, so the handle, path and root describe the same key
    // while m_open is true.
    m_open = true;
    m_key = key;
    m_keyPath = keyStr;
    m_root = Section;
}

// May be called repeatedly, since a zero handle is skipped. m_root is deliberately not part of the
// reset here: DeleteKey still needs it after closing.
void CRegistry::CloseKey() {
    if (m_key != 0) {
        RegCloseKey(m_key);
        m_open = false;
        m_keyPath.clear();
        m_key = 0;
    }
}

void CRegistry::DeleteKey() {
    // The path has to be copied first, because CloseKey clears m_keyPath.
    const QByteArray path = toAnsi(m_keyPath);
    CloseKey();
    RegDeleteKeyA(m_root, path.constData());
}

// Returns the registry's result code instead of throwing, so each caller decides what a failure
// means. The text is assigned only on success, and the value's type is not examined: bytes of any
// type are read as ANSI text. A value larger than ValueBufferSize gives ERROR_MORE_DATA.
std::int32_t CRegistry::queryText(const QByteArray& name, QString& text) const {
    std::vector<BYTE> buffer(ValueBufferSize);
    DWORD size = ValueBufferSize;
    DWORD type = 0;
    const LONG rc = RegQueryValueExA(m_key, name.constData(), nullptr, &type, buffer.data(), &size);
    if (rc == ERROR_SUCCESS)
        text =
            valueText(QByteArray(reinterpret_cast<const char*>(buffer.data()), static_cast<qsizetype>(size)));
    return rc;
}

// A closed key or a failed read gives the default, except that a value too large for the buffer
// throws. A value that exists but is empty gives an empty text, not the default.
QString CRegistry::ReadValue(const QString& strValueName, const QString& strDefault) {
    if (!m_open) return strDefault;
    QString text;
    const LONG rc = queryText(toAnsi(strValueName), text);
    if (rc == ERROR_MORE_DATA)
        raise("ReadValue", QStringLiteral("Failed to read value ") + strValueName +
                               QStringLiteral(" from Registry. Buffer too small."));
    return rc == ERROR_SUCCESS ? text : strDefault;
}

std::int32_t CRegistry::ReadDWORD(const QString& strValueName, std::int32_t lngDefault) {
    if (!m_open) return lngDefault;
    // The zeros matter for values shorter than four bytes: a single byte 05 reads as 5. A longer
    // value doesn't fit and ends in the exception below.
    BYTE bytes[4] = {0, 0, 0, 0};
    DWORD size = 4;
    DWORD type = 0;
    const QByteArray name = toAnsi(strValueName);
    const LONG rc = RegQueryValueExA(m_key, name.constData(), nullptr, &type, bytes, &size);
    if (rc == ERROR_MORE_DATA)
        raise("ReadValue", QStringLiteral("Failed to read DWORD value '") + strValueName +
                               QStringLiteral("' from Registry. Buffer too small."));
    if (rc != ERROR_SUCCESS) return lngDefault;
    // The lowest byte comes first, whatever the host's byte order: 10 27 00 00 gives 0x2710, which
    // is 10000. Widening to unsigned before shifting keeps the top byte out of a signed int's sign
    // bit; the final cast turns FF FF FF FF into -1.
    const std::uint32_t v =
        static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
        (static_cast<std::uint32_t>(bytes[2]) << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
    return static_cast<std::int32_t>(v);
}

void CRegistry::WriteValue(const QString& strValueName, const QString& strNewValue) {
    if (!m_open) raise("WriteValue", NoKeyOpen);
    // The data normally goes in without a terminating NUL, so "abc" is stored as three bytes;
    // valueText accepts both forms.
    QByteArray data = toAnsi(strNewValue);
    // A text that itself ends with a NUL keeps a terminating NUL, so that reading
    // it back (which drops one trailing NUL) returns it unchanged.
    if (data.size() >= 2 && data.endsWith('\0')) data.append('\0');
    writeTyped(strValueName, REG_SZ, data);
}

void CRegistry::WriteDWORD(const QString& strValueName, std::int32_t strDWORD) {
    if (!m_open) raise("WriteValue", NoKeyOpen);
    const auto v = static_cast<std::uint32_t>(strDWORD);
    // The same byte order ReadDWORD expects: -2 is stored as FE FF FF FF.
    const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    if (storeValue(strValueName, REG_DWORD, QByteArray(bytes, 4)) != ERROR_SUCCESS)
        raise("WriteValue", QStringLiteral("Failed to write new DWORD value to key '") + strValueName +
                                QStringLiteral("' from Registry."));
}

// Stores the bytes exactly as given, with no NUL handling. Import uses it for values that aren't
// plain text, and WriteValue ends here after preparing its bytes.
void CRegistry::writeTyped(const QString& strValueName, std::uint32_t type, const QByteArray& data) {
    if (!m_open) raise("WriteValue", NoKeyOpen);
    if (storeValue(strValueName, type, data) != ERROR_SUCCESS)
        raise("WriteValue", QStringLiteral("Failed to write new value to ") + strValueName +
                                QStringLiteral(" from Registry."));
}

// Only passes on the result code; the open check and the exception belong to the callers.
std::int32_t CRegistry::storeValue(const QString& name, std::uint32_t type, const QByteArray& data) const {
    const QByteArray ansiName = toAnsi(name);
    return RegSetValueExA(m_key, ansiName.constData(), 0, type,
                          reinterpret_cast<const BYTE*>(data.constData()), static_cast<DWORD>(data.size()));
}

void CRegistry::DeleteValue(const QString& strValueName) {
    if (!m_open) raise("DeleteValue", NoKeyOpen);
    const QByteArray name = toAnsi(strValueName);
    const LONG rc = RegDeleteValueA(m_key, name.constData());
    // A value that is already absent counts as deleted, so an import may delete a value that was
    // never there.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
        raise("DeleteValue",
              QStringLiteral("Failed to delete value ") + strValueName + QStringLiteral(" from Registry."));
}

// Reads all the key's properties in one query. It throws before assigning any member, so a failed
// query leaves the earlier values in place. The getters below call it each time, so they report
// the key's present state rather than a cached one.
void CRegistry::RefreshKeyInfo() {
    char cls[255];
    // Goes in as the buffer's capacity and comes back as the length of the class name.
    DWORD clsLen = 255;
    DWORD subKeys = 0, maxSub = 0, maxClass = 0, values = 0, maxName = 0, maxData = 0, sec = 0;
    FILETIME written;
    const LONG rc = RegQueryInfoKeyA(m_key, cls, &clsLen, nullptr, &subKeys, &maxSub, &maxClass, &values,
                                     &maxName, &maxData, &sec, &written);
    if (rc != ERROR_SUCCESS) raise("RefreshKeyInfo", QStringLiteral("Failed to retrieve key information."));
    m_className = fromAnsi(QByteArray(cls, static_cast<qsizetype>(clsLen)));
    m_subKeys = static_cast<std::int32_t>(subKeys);
    m_maxSubKeyLen = static_cast<std::int32_t>(maxSub);
    m_maxClassLen = static_cast<std::int32_t>(maxClass);
    m_values = static_cast<std::int32_t>(values);
    m_maxValueNameLen = static_cast<std::int32_t>(maxName);
    m_maxValueLen = static_cast<std::int32_t>(maxData);
    m_securityDescriptor = static_cast<std::int32_t>(sec);
    // The two 32-bit halves are joined into one number; LastWriteTime splits them again.
    m_lastWriteTime = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
}

QString CRegistry::KeyClass() {
    RefreshKeyInfo();
    return m_className;
}

QDateTime CRegistry::LastWriteTime() {
    // If the query fails, m_lastWriteTime still holds what the last successful one stored, and the
    // conversion uses that.
    netlib::skipFailure([this] { RefreshKeyInfo(); });
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(m_lastWriteTime & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(m_lastWriteTime >> 32);
    const QDateTime local = dateTimeFromFileTime(ft).toLocalTime();
    const QTime t = local.time();
    // Rebuilding the time from hour, minute and second drops the fraction: 10:15:30.987 becomes
    // 10:15:30.
    return QDateTime(local.date(), QTime(t.hour(), t.minute(), t.second()));
}

std::int32_t CRegistry::NumOfSubKeys() {
    RefreshKeyInfo();
    return m_subKeys;
}
std::int32_t CRegistry::MaxSubkeyNameLength() {
    RefreshKeyInfo();
    return m_maxSubKeyLen;
}
std::int32_t CRegistry::MaxClassNameLength() {
    RefreshKeyInfo();
    return m_maxClassLen;
}
std::int32_t CRegistry::NumOfValues() {
    RefreshKeyInfo();
    return m_values;
}
std::int32_t CRegistry::MaxValueNameLength() {
    RefreshKeyInfo();
    return m_maxValueNameLen;
}
std::int32_t CRegistry::MaxValueLength() {
    RefreshKeyInfo();
    return m_maxValueLen;
}
std::int32_t CRegistry::SecurityDescriptor() {
    RefreshKeyInfo();
    return m_securityDescriptor;
}

// Throws only when no key is open. If the key's information can't be queried, it still returns
// true, with empty lists and a count of 0.
bool CRegistry::EnumerateValues(QStringList& names, QStringList& values, std::int32_t& count) {
    if (!m_open) raise("EnumerateValues", NoKeyOpen);
    count = 0;
    names.clear();
    values.clear();
    DWORD maxName = 0;
    if (RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return true;
    // The longest name length excludes the terminating NUL, hence the extra byte.
    std::vector<char> nameBuffer(maxName + 1);
    for (DWORD index = 0;; ++index) {
        // Must be set again on each pass, because the call replaces the capacity with the length
        // of the name found.
        DWORD len = maxName + 1;
        if (RegEnumValueA(m_key, index, nameBuffer.data(), &len, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS)
            break;
        const QByteArray name(nameBuffer.data(), static_cast<qsizetype>(len));
        QString text;
        const LONG rc = queryText(name, text);
        names.append(fromAnsi(name));
        values.append(rc == ERROR_SUCCESS ? text : QString());
        ++count;
        // A value that can't be read, for example one larger than the buffer, is still listed and
        // counted with an empty text, but the listing ends there. The two lists therefore keep
        // equal lengths.
        if (rc != ERROR_SUCCESS) break;
    }
    return true;
}

bool CRegistry::EnumerateSections(QStringList& names, std::int32_t& count) {
    try {
        count = 0;
        names.clear();
        // Raised inside the try block, so a closed key is reported with the same error number and
        // source as any other failure here.
        if (!m_open) raise("EnumerateSections", NoKeyOpen);
        // Room for the longest key name (255 characters) and its NUL.
        char buffer[256];
        for (DWORD index = 0;; ++index) {
            // This call doesn't return the name's length, so it is found below by searching for
            // the NUL.
            if (RegEnumKeyA(m_key, index, buffer, sizeof buffer) != ERROR_SUCCESS) break;
            const void* nul = std::memchr(buffer, '\0', sizeof buffer);
            const auto len = nul ? static_cast<qsizetype>(static_cast<const char*>(nul) - buffer) : 255;
            names.append(fromAnsi(QByteArray(buffer, len)));
            ++count;
        }
        return true;
    } catch (const netlib::OutsideError& e) {
        // A failure also closes the key; the caller has to open it again before going on.
        if (m_key != 0) CloseKey();
        throw netlib::OutsideError(EnumerateSectionsErrorNumber, exeName() + QStringLiteral(".cRegistry"),
                                   e.description());
    }
}

QString CRegistry::SaveRegistry() {
    return RegistryImportText::Signature + QStringLiteral("\r\n") + SaveRegistryKey();
}

// Writes this key's header and its values, not its subkeys. The block begins with a line break,
// which puts an empty line before each header. If the key's information can't be queried, the
// header stands alone.
QString CRegistry::SaveRegistryKeyValues() {
    const QString crlf = QStringLiteral("\r\n");
    if (!m_open) raise("EnumerateValues", NoKeyOpen);
    QString block = crlf + QStringLiteral("[") + RegistryImportText::rootName(m_root) + QStringLiteral("\\") +
                    m_keyPath + QStringLiteral("]") + crlf;
    DWORD maxName = 0;
    if (RegQueryInfoKeyA(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return block;
    std::vector<char> nameBuffer(maxName + 1);
    std::vector<BYTE> dataBuffer(ValueBufferSize);
    for (DWORD index = 0;; ++index) {
        DWORD len = maxName + 1;
        DWORD type = REG_NONE;
        DWORD size = ValueBufferSize;
        const LONG rc =
            RegEnumValueA(m_key, index, nameBuffer.data(), &len, nullptr, &type, dataBuffer.data(), &size);
        // Tested before the name is built, because at the end of the list the name buffer holds no
        // new entry.
        if (rc == ERROR_NO_MORE_ITEMS) break;
        const QString name = fromAnsi(QByteArray(nameBuffer.data(), static_cast<qsizetype>(len)));
        // Throws rather than leaving the value out, so the exported text is never silently short
        // of an oversized value.
        if (rc == ERROR_MORE_DATA)
            raise("SaveRegistry", QStringLiteral("Failed to export value ") + name +
                                      QStringLiteral(" of key ") + m_keyPath +
                                      QStringLiteral(". The value is too large."));
        if (rc != ERROR_SUCCESS) break;
        // A line break inside a name would split the line and read back as
        // other keys or values: such a key cannot be exported faithfully.
        if (name.contains(crlf))
            raise("SaveRegistry", QStringLiteral("Failed to export value ") + name +
                                      QStringLiteral(" of key ") + m_keyPath +
                                      QStringLiteral(". The name holds a line break."));
        block += RegistryImportText::valueLines(
            name, type,
            QByteArray(reinterpret_cast<const char*>(dataBuffer.data()), static_cast<qsizetype>(size)));
    }
    return block;
}

void CRegistry::appendSubkeyPaths(std::vector<QString>& pending) {
    QStringList subkeys;
    std::int32_t subCount = 0;
    EnumerateSections(subkeys, subCount);
    const QString crlf = QStringLiteral("\r\n");
    // Runs backwards because the list is taken from its end: subkeys A, B, C are pushed as C, B,
    // A, so A is written first. A's own subkeys then land above B and are written before it.
    for (int i = subCount - 1; i >= 0; --i) {
        if (subkeys[i].contains(crlf))
            raise("SaveRegistry", QStringLiteral("Failed to export key ") + m_keyPath + QStringLiteral("\\") +
                                      subkeys[i] + QStringLiteral(". The name holds a line break."));
        // A name that reads back empty would name this key again and never end the walk.
        if (subkeys[i].isEmpty())
            raise("SaveRegistry", QStringLiteral("Failed to export a subkey of ") + m_keyPath +
                                      QStringLiteral(". Its name cannot be read."));
        pending.push_back(m_keyPath + QStringLiteral("\\") + subkeys[i]);
    }
}

QString CRegistry::SaveRegistryKey() {
    // Each key before its subkeys, in enumeration order. Keys nest up to 512
    // deep, so the walk keeps its own list of keys still to write instead of
    // recursing once per level.
    QString block = SaveRegistryKeyValues();
    // Holds paths, not handles, so only one subkey is open at a time besides this object's own
    // key.
    std::vector<QString> pending; // the next key to write is last
    appendSubkeyPaths(pending);
    while (!pending.empty()) {
        const QString path = pending.back();
        pending.pop_back();
        // A separate object leaves this one's open key and path untouched. A subkey that can't be
        // opened makes SaveRegistryKeyValues throw, which ends the export.
        CRegistry sub;
        sub.OpenKey(m_root, path);
        block += sub.SaveRegistryKeyValues();
        sub.appendSubkeyPaths(pending);
        sub.CloseKey();
    }
    return block;
}

void CRegistry::LoadRegistry(const QString& registryImage) {
    QString copy = registryImage;
    LoadRegistry(copy);
}

// Applies the entries in text order; values belong to the key header most recently opened. The
// writer is a separate object, so the key open in this one stays open.
void CRegistry::LoadRegistry(QString& registryImage) {
    using RegistryImportText::Entry;
    // The whole text is parsed before the transaction begins, so a text the parser refuses changes
    // nothing.
    const std::vector<Entry> entries = RegistryImportText::parse(registryImage, m_root);
    // Any exception below leaves without a commit. The writer is declared later and thus destroyed
    // first, so its handle is closed before the transaction ends.
    RegistryHive::Transaction transaction(m_saveGate);
    CRegistry writer;
    for (const auto& e : entries) {
        switch (e.kind) {
        case Entry::Key: {
            QString path = e.path;
            writer.OpenKey(e.root, path, true);
            // A key the program may not open (HKEY_LOCAL_MACHINE, a root it does not
            // have): its values would fail as "No key is currently open.".
            if (!writer.isOpen()) RegistryImportText::failKeyNotWritable(e);
            break;
        }
        case Entry::DeleteKey: {
            // With no key open afterwards, a value entry directly following a deleted key throws
            // instead of landing in an earlier key.
            writer.CloseKey();
            const LONG rc = RegDeleteTreeA(e.root, toAnsi(e.path).constData());
            // Deleting a key that doesn't exist is no error.
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                throw netlib::OutsideError(ErrorNumber, QStringLiteral("CRegistry::LoadRegistry"),
                                           QStringLiteral("Failed to delete key %1\\%2 from Registry.  Line %3=>'%4'")
                                               .arg(e.rootText, e.path)
                                               .arg(e.line)
                                               .arg(e.lineText));
            break;
        }
        case Entry::Value:
            if (e.isText)
                writer.WriteValue(e.name, e.text);
            else
                writer.writeTyped(e.name, e.type, e.data);
            break;
        case Entry::DeleteValue:
            writer.DeleteValue(e.name);
            break;
        }
    }
    writer.CloseKey();
    if (!transaction.commit())
        throw netlib::OutsideError(ErrorNumber, QStringLiteral("CRegistry::LoadRegistry"),
                                   QStringLiteral("Failed to save the imported keys to the registry."));
}

} // namespace common
