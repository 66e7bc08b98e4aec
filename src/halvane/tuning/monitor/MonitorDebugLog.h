#pragma once
// The auto-tune monitor's debug log as text: lines joined by CR LF, newest last.
// Before each line is added, whole lines are cut from the start (each with its line
// break) while the text is longer than 20,000 characters, so it holds at most 20,000
// characters plus the newest line and its break. A single line longer than that has no
// break to cut at: the cutting stops there (the next line then cuts it away whole).
//
// add() gives the edit that brings a text box holding the same lines, one per block,
// up to date: drop that many blocks from the start, then append the line(s). The text
// is kept as line lengths, so adding costs the same however full the log is.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <deque>

namespace halvane {

class MonitorDebugLog {
public:
    static constexpr int kLimit = 20000;

    /// What add() did to the lines.
    struct Edit {
        int droppedLines = 0;
        /// The lines appended (a message with line breaks gives several).
        QStringList lines;
    };

    /// Adds the line "<timeText> <message>".
    Edit add(const QString& timeText, const QString& message);
    /// The log's text as the text box holds it (lines joined by CR LF).
    QString text() const;
    /// Characters of text().
    qsizetype size() const { return m_chars; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    void clear();

private:
    std::deque<QString> m_lines;
    qsizetype m_chars = 0;
};

} // namespace halvane
