/*
 * Stores the log as separate lines plus a running character count, which must change together:
 * add() trims, splits and appends, clear() resets both, and text() joins the lines on demand.
 */
#include "halvane/tuning/monitor/MonitorDebugLog.h"

#include <QtCore/QRegularExpression>

namespace halvane {

namespace {
constexpr qsizetype kBreak = 2; // CR LF
} // namespace

MonitorDebugLog::Edit MonitorDebugLog::add(const QString& timeText, const QString& message) {
    Edit edit;
    // Whole lines from the start, each with the break after it; the last line has none.
    while (m_chars > kLimit && m_lines.size() > 1) {
        m_chars -= m_lines.front().size() + kBreak;
        m_lines.pop_front();
        ++edit.droppedLines;
    }
    // CR LF comes first in the pattern, so it counts as one break and leaves no empty line between
    // its halves.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    const QString line = timeText + QLatin1Char(' ') + message;
    if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
        edit.lines = line.split(breaks);
    else
        edit.lines = QStringList{line};
    for (const QString& line : edit.lines) {
        // The first line has no break before it: lines of 10 and 5 characters count 10 + (5 + 2) =
        // 17, the length text() builds.
        m_chars += line.size() + (m_lines.empty() ? 0 : kBreak);
        m_lines.push_back(line);
    }
    return edit;
}

QString MonitorDebugLog::text() const {
    QString out;
    out.reserve(m_chars);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0) out += QStringLiteral("\r\n");
        out += m_lines[i];
    }
    return out;
}

void MonitorDebugLog::clear() {
    m_lines.clear();
    m_chars = 0;
}

} // namespace halvane
