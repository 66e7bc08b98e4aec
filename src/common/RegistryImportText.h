#pragma once
// Registry-editor text, version 5 layout: reading it for CRegistry::LoadRegistry
// and writing its value lines for CRegistry::SaveRegistry.
//
// The text is read completely before anything is written: parse() either
// returns every key header and value line in order, or raises the first
// format error (netlib::OutsideError, source "CRegistry::LoadRegistry") naming
// the line (counted from 0) and quoting it. Lines end with CR LF. After the
// signature line:
//   - empty lines, lines of blanks and tabs, and comments (";" first) are skipped;
//   - "[" root "\" path "]" opens (creating) a key under its own root,
//     "[-" root "\" path "]" deletes a key with everything below it (a root key
//     itself is never deleted: "[-HKEY_CURRENT_USER\]" is refused);
//   - a value line is a name, "=" and the data. The name is "@" (the key's
//     default value) or a quoted text; the data is one of
//         "text"               a text value (REG_SZ)
//         dword:0000002a       a 32-bit number, 1 to 8 hex digits (REG_DWORD)
//         hex:01,ff,...        bytes (REG_BINARY)
//         hex(n):01,ff,...     bytes of type n, n in hex (hex(2) REG_EXPAND_SZ,
//                              hex(7) REG_MULTI_SZ, hex(b) a 64-bit number, ...)
//         -                    delete the value
//     In quoted texts "\\" stands for a backslash and "\"" for a quote; any
//     other backslash is a format error. A byte list may go on over further
//     lines: a line ending in "\" continues on the next, whose leading blanks
//     are skipped. Texts of the types 1, 2 and 7 in a byte list are UTF-16 LE,
//     as the registry editor writes them; they are kept in the registry's
//     ANSI code page (platform/RegistryHive.h).
// Leading blanks and tabs of a line are skipped, trailing ones after a header
// or a value ignored. Each header names its own root, as registry-editor files
// do: one of the seven names of rootName(), in capitals as there. Any other name
// ("HKCU", "hkey_current_user") stands for the root of the importing key; when
// that has none (it never opened a key) the text is refused naming the line and
// the root as written. A key the program may not write (HKEY_LOCAL_MACHINE) ends
// the import with an error naming the line and the root.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace common::RegistryImportText {

inline const QString Signature = QStringLiteral("Windows Registry Editor Version 5.00");

/// Error numbers of the import (object-error base + code).
inline constexpr std::int32_t ErrTooShort = static_cast<std::int32_t>(0x80040003u);
inline constexpr std::int32_t ErrSignature = static_cast<std::int32_t>(0x80040004u);
inline constexpr std::int32_t ErrNoEqualSign = static_cast<std::int32_t>(0x80040005u);
inline constexpr std::int32_t ErrSection = static_cast<std::int32_t>(0x80040006u);
inline constexpr std::int32_t ErrValueFormat = static_cast<std::int32_t>(0x80040007u);
inline constexpr std::int32_t ErrUnknownLine = static_cast<std::int32_t>(0x80040008u);
inline constexpr std::int32_t ErrDeleteRoot = static_cast<std::int32_t>(0x80040009u);
inline constexpr std::int32_t ErrEncoding = static_cast<std::int32_t>(0x8004000Au);
inline constexpr std::int32_t ErrKeyNotWritable = static_cast<std::int32_t>(0x8004000Bu);
inline constexpr std::int32_t ErrUnknownRoot = static_cast<std::int32_t>(0x8004000Cu);

/// Registry value types the text names by themselves.
inline constexpr std::uint32_t TypeText = 1;      // REG_SZ
inline constexpr std::uint32_t TypeExpand = 2;    // REG_EXPAND_SZ
inline constexpr std::uint32_t TypeBinary = 3;    // REG_BINARY
inline constexpr std::uint32_t TypeNumber = 4;    // REG_DWORD
inline constexpr std::uint32_t TypeMultiText = 7; // REG_MULTI_SZ

struct Entry {
    enum Kind { Key, DeleteKey, Value, DeleteValue } kind = Key;
    int line = 0;           ///< line number counted from 0 (a value's first line)
    QString lineText;       ///< Key, DeleteKey: the header line as written
    QString rootText;       ///< Key, DeleteKey: the root name as written
    std::uint32_t root = 0; ///< Key, DeleteKey: the root number
    QString path;           ///< Key, DeleteKey: path below the root, "\" separated, no leading backslash
    QString name;           ///< Value, DeleteValue: value name ("" the default value)
    bool isText = true;     ///< Value: a quoted text (in text); otherwise type and data
    QString text;           ///< Value, quoted: the text with its escapes resolved
    std::uint32_t type = TypeText; ///< Value, not quoted: the registry type
    QByteArray data;               ///< Value, not quoted: the bytes as the registry keeps them
};

/// The import's error for a header whose key the program may not open or create
/// (source "CRegistry::LoadRegistry", ErrKeyNotWritable, naming the root, the line and the header).
[[noreturn]] void failKeyNotWritable(const Entry& header);

/// Parses a whole text; ownRoot is the root taken for an unrecognised root name
/// (ErrUnknownRoot when it is none of the predefined roots).
/// A byte-order mark at the start is skipped. Throws netlib::OutsideError on the
/// first format error.
std::vector<Entry> parse(const QString& image, std::uint32_t ownRoot);

/// The text of a registry-editor file's bytes: UTF-16 LE with its byte-order mark
/// (as the registry editor writes it), or UTF-8 with or without one. Throws
/// netlib::OutsideError (ErrEncoding, naming the line) for bytes that are
/// neither.
QString decode(const QByteArray& fileBytes);

/// The value line (or lines, for a long byte list) of one value, each ended by
/// CR LF: text values that read back unchanged as quoted texts, 4-byte numbers
/// as dword, everything else as a byte list of its type.
QString valueLines(const QString& name, std::uint32_t type, const QByteArray& data);

/// The name of a predefined root, or the number in decimal.
QString rootName(std::uint32_t root);
/// The number of a predefined root's name (letter case as written).
std::optional<std::uint32_t> rootNumber(const QString& name);

/// A path as CRegistry::OpenKey uses it: one leading backslash removed, "/" made "\".
QString normalisedPath(QString path);

} // namespace common::RegistryImportText
