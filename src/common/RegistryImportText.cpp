#include "common/RegistryImportText.h"

#include "netlib/api/OutsideError.h"

#include <QtCore/QStringList>
#include <array>

namespace RegistryImportText {

namespace {

const QString Source = QStringLiteral("CRegistry::LoadRegistry");

constexpr std::array<const char*, 7> RootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
constexpr std::uint32_t FirstRoot = 0x80000000u;
constexpr int MaxKeyName = 255;
constexpr int MaxDepth = 512;

[[noreturn]] void fail(std::int32_t number, const QString& what, int line, const QString& text) {
    throw netlib::OutsideError(number, Source,
                               QStringLiteral("Format Error: ") + what + QStringLiteral(" ") +
                                   QStringLiteral(" Line ") + QString::number(line) + QStringLiteral("=>'") +
                                   text + QStringLiteral("'"));
}

// A path is usable when its levels are 1 to 255 characters without control
// characters (one trailing backslash aside) and there are at most 512 of them.
bool validPath(const QString& path) {
    if (path.isEmpty()) return true;
    QString p = path;
    if (p.endsWith(QLatin1Char('\\'))) p.chop(1);
    const QStringList parts = p.split(QLatin1Char('\\'));
    if (parts.size() > MaxDepth) return false;
    for (const QString& n : parts) {
        if (n.isEmpty() || n.size() > MaxKeyName) return false;
        for (QChar c : n)
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    }
    return true;
}

QString trimmedPath(QString p) {
    if (p.endsWith(QLatin1Char('\\'))) p.chop(1);
    return p;
}

bool withinTree(const Entry& top, const Entry& key) {
    if (key.root != top.root) return false;
    const QString base = trimmedPath(top.path);
    const QString path = trimmedPath(key.path);
    if (base.isEmpty()) return true;
    return path.compare(base, Qt::CaseInsensitive) == 0 ||
           path.startsWith(base + QLatin1Char('\\'), Qt::CaseInsensitive);
}

// The value text of a value line: doubled backslashes made single; false when
// a backslash stands alone (the export doubles every one).
bool unescape(const QString& raw, QString& out) {
    out.clear();
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == QLatin1Char('\\')) {
            if (i + 1 >= raw.size() || raw[i + 1] != QLatin1Char('\\')) return false;
            ++i;
        }
        out.append(raw[i]);
    }
    return true;
}

} // namespace

QString rootName(std::uint32_t root) {
    if (root >= FirstRoot && root < FirstRoot + RootNames.size())
        return QString::fromLatin1(RootNames[root - FirstRoot]);
    return QString::number(root);
}

std::optional<std::uint32_t> rootNumber(const QString& name) {
    for (std::size_t i = 0; i < RootNames.size(); ++i)
        if (name == QLatin1String(RootNames[i])) return FirstRoot + static_cast<std::uint32_t>(i);
    return std::nullopt;
}

QString normalisedPath(QString path) {
    if (path.startsWith(QLatin1Char('\\'))) path.remove(0, 1);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

std::vector<Entry> parse(const QString& image, std::uint32_t ownRoot) {
    const QStringList lines = image.split(QStringLiteral("\r\n"));
    if (lines.size() < 3)
        throw netlib::OutsideError(ErrTooShort, Source, QStringLiteral("Format Error: too short"));
    if (lines[0] != Signature)
        throw netlib::OutsideError(ErrSignature, Source, QStringLiteral("Format Error: signature missing"));
    if (!lines[1].isEmpty()) fail(ErrUnknownLine, QStringLiteral("unrecognised line."), 1, lines[1]);

    std::vector<Entry> entries;
    std::optional<Entry> top;
    for (int n = 2; n < lines.size(); ++n) {
        const QString& line = lines[n];
        if (line.isEmpty()) continue;
        if (line[0] == QLatin1Char('[')) {
            if (line.size() < 2 || !line.endsWith(QLatin1Char(']')))
                fail(ErrSection, QStringLiteral("registry section formatting."), n, line);
            const QString inner = line.mid(1, line.size() - 2);
            const qsizetype slash = inner.indexOf(QLatin1Char('\\'));
            if (slash + 1 < 3) // position counted from 1; not found counts as 0
                fail(ErrSection, QStringLiteral("registry section formatting."), n, line);
            Entry e;
            e.kind = Entry::Key;
            e.line = n;
            e.root = rootNumber(inner.left(slash)).value_or(ownRoot);
            e.path = normalisedPath(inner.mid(slash + 1));
            if (!validPath(e.path)) fail(ErrSection, QStringLiteral("registry section formatting."), n, line);
            if (!top)
                top = e;
            else if (!withinTree(*top, e))
                fail(ErrOutsideTree, QStringLiteral("key outside the imported tree."), n, line);
            entries.push_back(std::move(e));
        } else if (line[0] == QLatin1Char('"')) {
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq + 1 < 4) fail(ErrNoEqualSign, QStringLiteral("no equal signs."), n, line);
            // "name"="text": quotes around the equal sign and at the end of the line.
            if (line[eq - 1] != QLatin1Char('"') || eq + 1 >= line.size() ||
                line[eq + 1] != QLatin1Char('"') || line.size() < eq + 3 || !line.endsWith(QLatin1Char('"')))
                fail(ErrValueFormat, QStringLiteral("value formatting."), n, line);
            Entry e;
            e.kind = Entry::Value;
            e.line = n;
            e.name = line.mid(1, eq - 2);
            if (!unescape(line.mid(eq + 2, line.size() - eq - 3), e.text))
                fail(ErrValueFormat, QStringLiteral("value formatting."), n, line);
            entries.push_back(std::move(e));
        } else {
            fail(ErrUnknownLine, QStringLiteral("unrecognised line."), n, line);
        }
    }
    return entries;
}

} // namespace RegistryImportText
