/*
 * Keeps texts by number, read from lines of an id, a TAB and a text. instance() returns the table
 * given to setInstance or else one built on first use from the resource :/strings.tsv, whose load
 * problems go to the debug output. A missing id is nullopt from find(), while LoadResString
 * reports it and returns an empty text.
 */
#include "common/StringTable.h"

#include "platform/DebugOutput.h"

#include <QtCore/QFile>

// Stands outside any namespace because Q_INIT_RESOURCE requires it; the call keeps the resource
// available when it is linked in from a static library.
static void initStringResource() {
    Q_INIT_RESOURCE(resources);
}

namespace {
common::StringTable*& installed() {
    static common::StringTable* table = nullptr;
    return table;
}

// Each pair is consumed whole, so "\\n" gives a backslash and an "n", not a line break. An unknown
// pair or a final backslash stays as written.
QString unescape(QStringView raw) {
    QString out;
    out.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
            const QChar n = raw[i + 1];
            if (n == QLatin1Char('n')) {
                out += QLatin1Char('\n');
                ++i;
                continue;
            }
            if (n == QLatin1Char('t')) {
                out += QLatin1Char('\t');
                ++i;
                continue;
            }
            if (n == QLatin1Char('\\')) {
                out += QLatin1Char('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
} // namespace

namespace common {

StringTable& StringTable::instance() {
    if (installed()) return *installed();
    static StringTable program = [] {
        initStringResource();
        StringTable t;
        QFile f(QStringLiteral(":/strings.tsv"));
        QStringList problems;
        if (f.open(QIODevice::ReadOnly))
            problems = t.load(QString::fromUtf8(f.readAll()));
        else
            problems << QStringLiteral("the string table resource :/strings.tsv is missing");
        for (const QString& p : problems)
            platform::DebugOutput::write(QStringLiteral("StringTable: ") + p);
        return t;
    }();
    return program;
}

// Stores the bare pointer without taking ownership, so the table must outlive its use; null brings
// back the program's own table.
void StringTable::setInstance(StringTable* table) {
    installed() = table;
}

QStringList StringTable::load(const QString& tsvText) {
    m_texts.clear();
    QStringList problems;
    const QList<QStringView> lines = QStringView(tsvText).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QStringView line = lines[n];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        bool ok = false;
        // Only the first TAB separates; later ones stay in the text. A line without a TAB, or
        // starting with one, leaves ok false and is reported.
        const int id = tab > 0 ? line.left(tab).trimmed().toInt(&ok) : 0;
        if (!ok || id < 0) {
            problems << QStringLiteral("line %1 is not an id, a TAB and a text").arg(n + 1);
            continue;
        }
        if (m_texts.contains(id)) {
            problems << QStringLiteral("line %1 repeats id %2; the first text is kept").arg(n + 1).arg(id);
            continue;
        }
        m_texts.insert(id, unescape(line.mid(tab + 1)));
    }
    return problems;
}

std::optional<QString> StringTable::find(int id) const {
    const auto it = m_texts.constFind(id);
    if (it == m_texts.constEnd()) return std::nullopt;
    return *it;
}

QString LoadResString(int id) {
    if (const std::optional<QString> text = StringTable::instance().find(id)) return *text;
    platform::DebugOutput::write(QStringLiteral("LoadResString: no text with id %1").arg(id));
    return QString();
}

} // namespace common
