/*
 * Converts between registry-editor text and a list of entries. On the way in, decode turns file
 * bytes into text, and parse splits it at CR LF and gives header lines to readHeader and value
 * lines to readValue, keeping the order of the text. On the way out, valueLines writes one value
 * in a form that readValue accepts. A format error is thrown as netlib::OutsideError, so parse
 * returns a complete list or none. Value entries are not given their key here: a caller must walk
 * the list in order and remember the last header.
 */
#include "common/RegistryImportText.h"

#include "netlib/api/OutsideError.h"
#include "platform/RegistryHive.h"

#include <QtCore/QStringDecoder>
#include <QtCore/QStringList>
#include <array>

namespace common::RegistryImportText {

namespace {

const QString Source = QStringLiteral("CRegistry::LoadRegistry");
const QString Crlf = QStringLiteral("\r\n");

// The position is the number: entry i stands for FirstRoot + i, and both rootName and rootNumber
// rely on it. Reordering the names would send keys to another root.
constexpr std::array<const char*, 7> RootNames = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
constexpr std::uint32_t FirstRoot = 0x80000000u;
constexpr int MaxKeyName = 255;
constexpr int MaxDepth = 512;
// Where a byte list is broken onto the next line (the registry editor's width).
constexpr int WrapAfter = 76;

[[noreturn]] void fail(std::int32_t number, const QString& what, int line, const QString& text) {
    throw netlib::OutsideError(number, Source,
                               QStringLiteral("Format Error: ") + what + QStringLiteral(" ") +
                                   QStringLiteral(" Line ") + QString::number(line) + QStringLiteral("=>'") +
                                   text + QStringLiteral("'"));
}

// "HKEY_CLASSES_ROOT, ... and HKEY_DYN_DATA"
QString rootNameList() {
    QString list;
    for (std::size_t i = 0; i < RootNames.size(); ++i) {
        // The last name is joined with "and", the ones between with a comma.
        if (i > 0) list += i + 1 == RootNames.size() ? QStringLiteral(" and ") : QStringLiteral(", ");
        list += QLatin1String(RootNames[i]);
    }
    return list;
}

bool isPredefinedRoot(std::uint32_t root) {
    // Accepts 0x80000000 to 0x80000006, the range in which root - FirstRoot is a valid index into
    // RootNames.
    return root >= FirstRoot && root < FirstRoot + RootNames.size();
}

[[noreturn]] void failSection(int line, const QString& text) {
    fail(ErrSection, QStringLiteral("registry section formatting."), line, text);
}
[[noreturn]] void failValue(int line, const QString& text) {
    fail(ErrValueFormat, QStringLiteral("value formatting."), line, text);
}

bool isBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// The result is a view into the caller's text, which must outlive it. Only spaces and tabs count
// as blanks; a stray CR or LF stays and makes the later checks fail.
QStringView trimBlanks(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QStringView trimLeadingBlanks(QStringView s) {
    qsizetype b = 0;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    return s.mid(b);
}

// A path is usable when its levels are 1 to 255 characters without control
// characters (one trailing backslash aside) and there are at most 512 of them.
bool validPath(const QString& path) {
    // An empty path means the root itself.
    if (path.isEmpty()) return true;
    QString p = path;
    if (p.endsWith(QLatin1Char('\\'))) p.chop(1);
    // Empty levels are kept by the split, so a doubled backslash, as in "A\\B", yields an empty
    // name and is refused below.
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

// Reads a quoted text starting at s[pos] == '"'; on success pos is just past the
// closing quote. False for a text that is not closed or holds a lone backslash.
bool readQuoted(QStringView s, qsizetype& pos, QString& out) {
    // On failure pos keeps its old value, while out may hold the part read so far.
    out.clear();
    for (qsizetype i = pos + 1; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return true;
        }
        if (c == QLatin1Char('\\')) {
            if (i + 1 >= s.size()) return false;
            const QChar next = s[i + 1];
            // Only a backslash or a quote may follow a backslash, which is exactly what quoted()
            // writes. Anything else, "\n" included, makes the text invalid.
            if (next != QLatin1Char('\\') && next != QLatin1Char('"')) return false;
            out.append(next);
            ++i;
            continue;
        }
        out.append(c);
    }
    return false;
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// 1 to maxDigits hex digits as a number; nullopt otherwise.
std::optional<std::uint32_t> hexNumber(QStringView s, int maxDigits) {
    // The length limit also prevents overflow: callers pass 2 or 8, and 8 digits just fill the 32
    // bits.
    if (s.isEmpty() || s.size() > maxDigits) return std::nullopt;
    std::uint32_t v = 0;
    for (QChar c : s) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        v = (v << 4) | static_cast<std::uint32_t>(d);
    }
    return v;
}

bool startsWithWord(QStringView s, const char* word) {
    // Ignores case, so "DWORD:" and "HEX:" are read as well.
    return s.startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// Whether the registry type keeps text, which the registry editor writes as UTF-16 LE.
bool isTextType(std::uint32_t type) {
    return type == TypeText || type == TypeExpand || type == TypeMultiText;
}

QByteArray ansiFromUtf16(const QByteArray& bytes) {
    QString text;
    text.reserve(bytes.size() / 2 + 1);
    for (qsizetype i = 0; i < bytes.size(); i += 2) {
        const auto lo = static_cast<unsigned char>(bytes[i]);
        // An odd last byte is taken as a character with a zero high byte. Otherwise the low byte
        // comes first: 41 00 is U+0041.
        const auto hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0u;
        text.append(QChar(static_cast<char16_t>(lo | (hi << 8))));
    }
    return platform::winreg::toAnsi(text);
}

QByteArray utf16FromAnsi(const QByteArray& bytes) {
    QByteArray out;
    out.reserve(bytes.size() * 2);
    // Each byte becomes a low byte followed by a zero, so the text "A" with its closing NUL, 41
    // 00, grows to 41 00 00 00.
    for (char b : bytes) {
        out.append(b);
        out.append('\0');
    }
    return out;
}

// Reads the byte list that begins at s (after "hex:" or "hex(n):") on line n,
// following continuation lines; n ends on the list's last line.
QByteArray readByteList(const QStringList& lines, int& n, QStringView s) {
    QByteArray bytes;
    bool commaPending = false; // the list so far ends with a comma
    for (;;) {
        // The backslash is looked for after trimming, so blanks behind it do no harm. For
        // "01,02,\" followed by "  03" the first round stores 01 and 02 and leaves commaPending
        // set, and the second adds 03.
        QStringView seg = trimBlanks(s);
        const bool more = seg.endsWith(QLatin1Char('\\'));
        if (more) seg = trimBlanks(seg.chopped(1));
        if (!seg.isEmpty()) {
            // A continuation must be separated by a comma from the bytes before it: "01\" followed
            // by "02" is an error, not a longer list.
            if (!bytes.isEmpty() && !commaPending) failValue(n, lines[n]);
            const auto tokens = seg.split(QLatin1Char(','));
            for (qsizetype t = 0; t < tokens.size(); ++t) {
                const QStringView token = trimBlanks(tokens[t]);
                // Only the empty token after a final comma is passed over. An empty one elsewhere,
                // as in "01,,02", reaches hexNumber and fails.
                if (token.isEmpty() && t + 1 == tokens.size() && t > 0) break; // "...,ff,"
                const auto byte = hexNumber(token, 2);
                if (!byte) failValue(n, lines[n]);
                bytes.append(static_cast<char>(*byte));
            }
            commaPending = seg.endsWith(QLatin1Char(','));
        }
        if (!more) break;
        // A continuation mark on the last line of the text has nothing to follow it.
        if (n + 1 >= lines.size()) failValue(n, lines[n]);
        ++n;
        s = lines[n];
    }
    // A comma with no byte after it is refused at the end of the whole list. An empty list, "hex:"
    // alone, is valid and gives no bytes.
    if (commaPending) failValue(n, lines[n]);
    return bytes;
}

// One key header (the line without its leading blanks).
Entry readHeader(const QString& line, QStringView t, int n, std::uint32_t ownRoot) {
    const QStringView h = trimBlanks(t);
    // The length is tested because a lone "[" or "]" cannot hold both brackets, and h.size() - 2
    // must not become negative.
    if (h.size() < 2 || !h.endsWith(QLatin1Char(']'))) failSection(n, line);
    QStringView inner = h.mid(1, h.size() - 2);
    Entry e;
    e.kind = Entry::Key;
    e.line = n;
    if (inner.startsWith(QLatin1Char('-'))) {
        e.kind = Entry::DeleteKey;
        inner = inner.mid(1);
    }
    const qsizetype slash = inner.indexOf(QLatin1Char('\\'));
    // The root text needs at least two characters. "[AB\x]" has its backslash at index 2 and
    // passes with 3; "[A\x]" gives 2 and fails, as does a header without a backslash.
    if (slash + 1 < 3) failSection(n, line); // position counted from 1; not found counts as 0
    e.rootText = inner.left(slash).toString();
    // The comparison is exact, so "hkey_users" in small letters is not a root name and is treated
    // as any other unknown name.
    const std::optional<std::uint32_t> named = rootNumber(e.rootText);
    // Another name stands for the importing key's root; without one it names nothing.
    if (!named && !isPredefinedRoot(ownRoot))
        fail(ErrUnknownRoot,
             QStringLiteral("unknown root %1; the root names are %2, written in capitals.").arg(e.rootText, rootNameList()),
             n, line);
    // The root used may differ from the one written; rootText keeps the written name so that
    // failKeyNotWritable can explain the substitution.
    e.root = named.value_or(ownRoot);
    e.path = normalisedPath(inner.mid(slash + 1).toString());
    e.lineText = line;
    if (!validPath(e.path)) failSection(n, line);
    // "[-HKEY_CURRENT_USER\]" would empty a whole hive.
    if (e.kind == Entry::DeleteKey && trimmedPath(e.path).isEmpty())
        fail(ErrDeleteRoot, QStringLiteral("a root key cannot be deleted (%1).").arg(rootName(e.root)), n, line);
    return e;
}

// One value line (t: the line without its leading blanks); n ends on its last line.
Entry readValue(const QStringList& lines, int& n, QStringView t) {
    // Bound to the first line of the value. It stays there when readByteList moves n on, while
    // that function reports its errors with the line it has reached.
    const QString& line = lines[n];
    Entry e;
    e.kind = Entry::Value;
    e.line = n;
    qsizetype pos = 0;
    // "@" is the key's default value, whose name stays empty.
    if (t[0] == QLatin1Char('@')) {
        pos = 1;
    } else if (!readQuoted(t, pos, e.name)) {
        if (!t.contains(QLatin1Char('='))) fail(ErrNoEqualSign, QStringLiteral("no equal signs."), n, line);
        failValue(n, line);
    }
    // The equal sign must follow the name directly. With a blank in between, the value format
    // error is raised; the missing-sign error is kept for lines with no equal sign after the name.
    if (pos >= t.size() || t[pos] != QLatin1Char('=')) {
        if (!t.mid(pos).contains(QLatin1Char('=')))
            fail(ErrNoEqualSign, QStringLiteral("no equal signs."), n, line);
        failValue(n, line);
    }
    const QStringView data = t.mid(pos + 1);
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype end = 0;
        // Nothing but blanks may follow the closing quote. The text goes into e.text, and e.data
        // is left as it was.
        if (!readQuoted(data, end, e.text) || !trimBlanks(data.mid(end)).isEmpty()) failValue(n, line);
        return e;
    }
    // From here on the content is raw bytes in e.data, or a deletion.
    e.isText = false;
    if (trimBlanks(data) == QLatin1String("-")) {
        e.kind = Entry::DeleteValue;
        return e;
    }
    if (startsWithWord(data, "dword:")) {
        const auto v = hexNumber(trimBlanks(data.mid(6)), 8);
        if (!v) failValue(n, line);
        e.type = TypeNumber;
        // Stored low byte first: "dword:0000000a" gives 0A 00 00 00.
        e.data.resize(4);
        for (int i = 0; i < 4; ++i)
            e.data[i] = static_cast<char>((*v >> (8 * i)) & 0xFF);
        return e;
    }
    if (!startsWithWord(data, "hex")) failValue(n, line);
    QStringView rest = data.mid(3);
    e.type = TypeBinary;
    if (rest.startsWith(QLatin1Char('('))) {
        const qsizetype close = rest.indexOf(QLatin1Char(')'));
        // The type in parentheses is hexadecimal, 1 to 8 digits; "hex()" and a missing bracket
        // both end as no type and fail.
        const auto type = close > 0 ? hexNumber(rest.mid(1, close - 1), 8) : std::nullopt;
        if (!type) failValue(n, line);
        e.type = *type;
        rest = rest.mid(close + 1);
    }
    if (!rest.startsWith(QLatin1Char(':'))) failValue(n, line);
    e.data = readByteList(lines, n, rest.mid(1));
    // Text types arrive as UTF-16 bytes but are kept as ANSI bytes; other types stay exactly as
    // listed.
    if (isTextType(e.type)) e.data = ansiFromUtf16(e.data);
    return e;
}

QString quoted(const QString& text) {
    QString out;
    out.reserve(text.size() + 2);
    out.append(QLatin1Char('"'));
    for (QChar c : text) {
        // The counterpart of readQuoted: C:\a is written as "C:\\a".
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) out.append(QLatin1Char('\\'));
        out.append(c);
    }
    out.append(QLatin1Char('"'));
    return out;
}

QString hexByte(unsigned char b) {
    return QString::number(b, 16).rightJustified(2, QLatin1Char('0'));
}

} // namespace

void failKeyNotWritable(const Entry& header) {
    const QString root = rootName(header.root);
    // A name that is no root's stands for the importing key's root: say which one.
    const QString why = header.rootText == root
                            ? QStringLiteral("%1 is read-only for this program.").arg(root)
                            : QStringLiteral("%1 is not a root name, so it stands for the importing key's root %2, "
                                             "which is read-only for this program; the root names are %3.")
                                  .arg(header.rootText, root, rootNameList());
    throw netlib::OutsideError(ErrKeyNotWritable, Source,
                               QStringLiteral("The key %1\\%2 cannot be written: %3  Line %4=>'%5'")
                                   .arg(header.rootText, header.path, why)
                                   .arg(header.line)
                                   .arg(header.lineText));
}

QString rootName(std::uint32_t root) {
    if (isPredefinedRoot(root))
        return QString::fromLatin1(RootNames[root - FirstRoot]);
    // A number outside the predefined range is shown in decimal rather than used as an index.
    return QString::number(root);
}

std::optional<std::uint32_t> rootNumber(const QString& name) {
    for (std::size_t i = 0; i < RootNames.size(); ++i)
        if (name == QLatin1String(RootNames[i])) return FirstRoot + static_cast<std::uint32_t>(i);
    return std::nullopt;
}

QString normalisedPath(QString path) {
    // The leading backslash goes before the slashes are converted, so "\a/b" becomes "a\b", while
    // "/a" becomes "\a", which validPath then refuses for its empty first level.
    if (path.startsWith(QLatin1Char('\\'))) path.remove(0, 1);
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

QString decode(const QByteArray& bytes) {
    // The mark FF FE selects UTF-16 with the low byte first; without it the bytes must be UTF-8.
    if (bytes.startsWith("\xFF\xFE")) {
        QString text;
        text.reserve(bytes.size() / 2);
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            text.append(QChar(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                                    (static_cast<unsigned char>(bytes[i + 1]) << 8))));
        // Checked after the conversion so that the message can show the last line as far as it was
        // readable.
        if (bytes.size() % 2 != 0) {
            const QStringList lines = text.split(Crlf);
            fail(ErrEncoding, QStringLiteral("text encoding, UTF-16 ends in half a character."),
                 static_cast<int>(lines.size() - 1), lines.last());
        }
        return text;
    }
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    // Stateless makes a character cut off at the end count as an error instead of waiting for more
    // input.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder converts only when its result is turned into a QString, so this has to happen
    // before hasError is asked.
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    // Name the first line that is not UTF-8.
    const QList<QByteArray> lines = body.split('\n');
    qsizetype crlfLine = 0;
    for (const QByteArray& l : lines) {
        QStringDecoder check(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString shown = check.decode(l);
        if (check.hasError()) {
            QString line = shown;
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            fail(ErrEncoding, QStringLiteral("text encoding, neither UTF-16 nor UTF-8."),
                 static_cast<int>(crlfLine), line);
        }
        // Only CR LF advances the count, because parse splits there; a lone LF would otherwise
        // shift the reported line.
        if (l.endsWith('\r')) ++crlfLine;
    }
    fail(ErrEncoding, QStringLiteral("text encoding, neither UTF-16 nor UTF-8."), 0, QString());
}

std::vector<Entry> parse(const QString& image, std::uint32_t ownRoot) {
    // Drops a byte order mark that is still in the text, which would make the signature comparison
    // fail.
    const QStringView body = image.startsWith(QChar(0xFEFF)) ? QStringView(image).mid(1) : QStringView(image);
    const QStringList lines = body.toString().split(Crlf);
    // The signature, CR LF and one more line end already give three elements, the last one empty.
    if (lines.size() < 3)
        throw netlib::OutsideError(ErrTooShort, Source, QStringLiteral("Format Error: too short"));
    if (lines[0] != Signature)
        throw netlib::OutsideError(ErrSignature, Source, QStringLiteral("Format Error: signature missing"));

    std::vector<Entry> entries;
    for (int n = 1; n < lines.size(); ++n) {
        const QString& line = lines[n];
        const QStringView t = trimLeadingBlanks(line);
        if (t.isEmpty() || t[0] == QLatin1Char(';')) continue;
        if (t[0] == QLatin1Char('[')) {
            entries.push_back(readHeader(line, t, n, ownRoot));
        } else if (t[0] == QLatin1Char('"') || t[0] == QLatin1Char('@')) {
            // readValue moves n to the last line of a wrapped byte list, so the loop goes on after
            // it and never sees a continuation as a line of its own.
            entries.push_back(readValue(lines, n, t));
        } else {
            fail(ErrUnknownLine, QStringLiteral("unrecognised line."), n, line);
        }
    }
    return entries;
}

QString valueLines(const QString& name, std::uint32_t type, const QByteArray& data) {
    QString line = name.isEmpty() ? QStringLiteral("@=") : quoted(name) + QLatin1Char('=');
    if (type == TypeText) {
        // A text that reads back unchanged: one trailing NUL is dropped when
        // reading (CRegistry::ReadValue); a NUL or line break inside cannot stand
        // in a quoted text.
        const QByteArray body = data.size() >= 2 && data.endsWith('\0') ? data.chopped(1) : data;
        if (!body.contains('\0') && !body.contains('\r') && !body.contains('\n'))
            return line + quoted(platform::winreg::fromAnsi(body)) + Crlf;
    }
    // A number of another length cannot be shown as dword and falls through to the byte list,
    // which keeps its bytes.
    if (type == TypeNumber && data.size() == 4) {
        std::uint32_t v = 0;
        // Built from the last byte down, as the low byte is stored first: 0A 00 00 00 is written
        // as 0000000a.
        for (int i = 3; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(data[i]);
        return line + QStringLiteral("dword:") + QString::number(v, 16).rightJustified(8, QLatin1Char('0')) +
               Crlf;
    }
    line += type == TypeBinary ? QStringLiteral("hex:")
                               : QStringLiteral("hex(") + QString::number(type, 16) + QStringLiteral("):");
    // Widened because readValue narrows the text types again after reading the list.
    const QByteArray bytes = isTextType(type) ? utf16FromAnsi(data) : data;
    QString out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        line += hexByte(static_cast<unsigned char>(bytes[i]));
        if (i + 1 < bytes.size()) {
            line += QLatin1Char(',');
            // Breaks only behind a comma and only when another byte follows, as readByteList
            // requires. A continuation line starts with 2 blanks and gains 3 characters per byte,
            // so it breaks after 25 bytes, at 77.
            if (line.size() > WrapAfter) {
                out += line + QStringLiteral("\\") + Crlf;
                line = QStringLiteral("  ");
            }
        }
    }
    return out + line + Crlf;
}

} // namespace common::RegistryImportText
