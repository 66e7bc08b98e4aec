#pragma once
// Reading of registry-editor text (version 5 layout) for CRegistry::LoadRegistry.
//
// The text is read completely before anything is written: parse() either
// returns every key header and value line in order, or raises the first
// format error (netlib::OutsideError, source "CRegistry::LoadRegistry").
// Lines end with CR LF. Accepted lines after the signature:
//   - line 1 and any other line: empty;
//   - a key header "[" root name "\" key path "]";
//   - a value line "name"="text" (backslashes in the text doubled).
// Anything else is refused. Every key header must lie in the tree of the first
// one (the same key or below it), so a text cannot reach other parts of the registry.

#include <QtCore/QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace RegistryImportText {

inline const QString Signature = QStringLiteral("Windows Registry Editor Version 5.00");

/// Error numbers of the import (object-error base + code).
inline constexpr std::int32_t ErrTooShort = static_cast<std::int32_t>(0x80040003u);
inline constexpr std::int32_t ErrSignature = static_cast<std::int32_t>(0x80040004u);
inline constexpr std::int32_t ErrNoEqualSign = static_cast<std::int32_t>(0x80040005u);
inline constexpr std::int32_t ErrSection = static_cast<std::int32_t>(0x80040006u);
inline constexpr std::int32_t ErrValueFormat = static_cast<std::int32_t>(0x80040007u);
inline constexpr std::int32_t ErrUnknownLine = static_cast<std::int32_t>(0x80040008u);
inline constexpr std::int32_t ErrOutsideTree = static_cast<std::int32_t>(0x80040009u);

struct Entry {
    enum Kind { Key, Value } kind = Key;
    int line = 0;           ///< line number counted from 0
    std::uint32_t root = 0; ///< Key: the root number
    QString path;           ///< Key: path below the root, "\" separated, no leading backslash
    QString name;           ///< Value: value name
    QString text;           ///< Value: value text with doubled backslashes made single
};

/// Parses a whole text; ownRoot is the root taken for an unrecognised root name.
/// Throws netlib::OutsideError on the first format error.
std::vector<Entry> parse(const QString& image, std::uint32_t ownRoot);

/// The name of a predefined root, or the number in decimal.
QString rootName(std::uint32_t root);
/// The number of a predefined root's name (letter case as written).
std::optional<std::uint32_t> rootNumber(const QString& name);

/// A path as CRegistry::OpenKey uses it: one leading backslash removed, "/" made "\".
QString normalisedPath(QString path);

} // namespace RegistryImportText
