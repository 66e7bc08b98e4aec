#pragma once

#include <vector>
// A thin object over the registry (platform/RegistryHive.h): one open key at a
// time under one of the predefined roots; text and 32-bit values; deleting,
// listing, key information; export and import of a key tree as registry-editor
// text.
//
// Errors are netlib::OutsideError with number 0x80040002 (import: 0x80040003 to
// 0x8004000A), source "CRegistry:<member>" and a fixed text. Reads never raise
// for a missing key or value: they return the caller's default.
// The enumerations fill QStringLists whose element i - 1 is entry i.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace platform {
class SaveGate;
}

namespace common {

class CRegistry {
public:
    /// Predefined roots by their numbers.
    enum Root : std::uint32_t {
        HKEY_CLASSES_ROOT = 0x80000000u,
        HKEY_CURRENT_USER = 0x80000001u,
        HKEY_LOCAL_MACHINE = 0x80000002u,
        HKEY_USERS = 0x80000003u,
        HKEY_PERFORMANCE_DATA = 0x80000004u,
        HKEY_CURRENT_CONFIG = 0x80000005u,
        HKEY_DYN_DATA = 0x80000006u,
    };
    static constexpr std::int32_t ErrorNumber = static_cast<std::int32_t>(0x80040002u);
    static constexpr std::int32_t EnumerateSectionsErrorNumber = static_cast<std::int32_t>(0x800469AAu);
    /// Size of the buffer a text value is read into.
    static constexpr int ValueBufferSize = 9999;

    CRegistry() = default;
    ~CRegistry();
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;

    /// Opens keyStr under Section (closing any open key); keyStr is cleaned in
    /// place (one leading backslash removed, "/" made "\"). With blnCreateNew a
    /// missing key is created. A failure leaves the object closed, silently.
    void OpenKey(std::uint32_t Section, QString& keyStr, bool blnCreateNew = false);
    void OpenKey(std::uint32_t Section, const QString& keyStr, bool blnCreateNew = false);
    /// Closes the key and deletes it; every failure (subkeys present...) is ignored.
    void DeleteKey();
    void CloseKey();

    QString ReadValue(const QString& strValueName = {}, const QString& strDefault = {});
    std::int32_t ReadDWORD(const QString& strValueName = {}, std::int32_t lngDefault = 0);
    void WriteValue(const QString& strValueName, const QString& strNewValue);
    void WriteDWORD(const QString& strValueName, std::int32_t strDWORD);
    void DeleteValue(const QString& strValueName);

    QString CurrentKey() const { return m_keyPath; }
    QString KeyClass();
    QDateTime LastWriteTime();
    std::int32_t NumOfSubKeys();
    std::int32_t MaxSubkeyNameLength();
    std::int32_t MaxClassNameLength();
    std::int32_t NumOfValues();
    std::int32_t MaxValueNameLength();
    std::int32_t MaxValueLength();
    std::int32_t SecurityDescriptor();

    bool EnumerateValues(QStringList& names, QStringList& values, std::int32_t& count);
    bool EnumerateSections(QStringList& names, std::int32_t& count);

    /// The open key and everything below it as registry-editor text.
    QString SaveRegistry();
    /// Writes the keys and values of registry-editor text into the registry
    /// (common/RegistryImportText.h), the file written once at the end. The text
    /// is read completely first; a text with an error changes nothing, and a
    /// failure while writing puts the registry back as it was.
    void LoadRegistry(QString& registryImage);
    void LoadRegistry(const QString& registryImage);
    /// Asked before an import's write replaces the registry file (null: none; not owned).
    void setSaveGate(platform::SaveGate* gate) { m_saveGate = gate; }

    bool isOpen() const { return m_open; }
    std::uint32_t root() const { return m_root; }

private:
    void RefreshKeyInfo();
    QString SaveRegistryKey();
    /// This key's header line and value lines.
    QString SaveRegistryKeyValues();
    /// Stores a value of any registry type (for LoadRegistry).
    void writeTyped(const QString& strValueName, std::uint32_t type, const QByteArray& data);
    // Stores a value of the open key; returns the system's result code.
    std::int32_t storeValue(const QString& name, std::uint32_t type, const QByteArray& data) const;
    /// Appends the paths of this key's subkeys, last subkey first.
    void appendSubkeyPaths(std::vector<QString>& pending);
    // Reads a value into the 9,999-byte buffer; returns the system's result code.
    std::int32_t queryText(const QByteArray& name, QString& text) const;

    bool m_open = false;
    platform::SaveGate* m_saveGate = nullptr;
    std::uint32_t m_key = 0;
    std::uint32_t m_root = 0;
    QString m_keyPath;
    QString m_className;
    std::int32_t m_subKeys = 0;
    std::int32_t m_maxSubKeyLen = 0;
    std::int32_t m_maxClassLen = 0;
    std::int32_t m_values = 0;
    std::int32_t m_maxValueNameLen = 0;
    std::int32_t m_maxValueLen = 0;
    std::int32_t m_securityDescriptor = 0;
    std::uint64_t m_lastWriteTime = 0;
};

} // namespace common
