#pragma once
// The string table: every user-visible text by numeric id. The program's table is
// the resource ":/strings.tsv" (resources/strings.tsv), loaded once on first use.
// One entry per line: the decimal id, a TAB and the text, in which "\n" stands
// for a line break, "\t" for a TAB and "\\" for a backslash. Empty lines and
// lines beginning with "#" are skipped. A malformed line or a repeated id is
// reported on the debugger output and skipped (the first entry of an id wins).

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace common {

class StringTable {
public:
    /// The program's table (or the one a test installed).
    static StringTable& instance();
    /// Installs table as the program's table (not owned); nullptr restores the resource table.
    static void setInstance(StringTable* table);

    /// Replaces the entries by those of a table text; returns the problems found (empty when none).
    QStringList load(const QString& tsvText);
    std::optional<QString> find(int id) const;
    int size() const { return static_cast<int>(m_texts.size()); }

private:
    QHash<int, QString> m_texts;
};

/// The text of id. A missing id gives an empty text and a line on the debugger output.
QString LoadResString(int id);

} // namespace common
