/*
 * Keeps each drawn text with its sheet, position and current font instead of painting it, so a
 * report run can be examined afterwards. endSheet advances the sheet number that later texts are
 * stored under.
 */
#include "halvane/files/RecordingReportSurface.h"

#include <algorithm>
#include <cmath>

namespace halvane {

RecordingReportSurface::RecordingReportSurface(double scaleWidth, double scaleHeight, double width)
    : m_scaleWidth(scaleWidth), m_scaleHeight(scaleHeight), m_width(width) {
}

void RecordingReportSurface::drawText(double x, double y, const QString& text, bool) {
    m_texts.push_back({m_sheet, x, y, text, m_font});
}

bool RecordingReportSurface::endSheet(bool) {
    // sheets() already counts this sheet when onSheet runs with its 0-based number.
    const int done = m_sheet++;
    return onSheet ? onSheet(done) : true;
}

QStringList RecordingReportSurface::textsOn(int sheet) const {
    QStringList out;
    for (const RecordedText& t : m_texts)
        if (t.sheet == sheet) out << t.text;
    return out;
}

// At size 9 a character is 90 twips wide, so 50 characters in a width of 2000 need ceil(4500 /
// 2000) = 3 rows, 675 twips high.
double FixedReportMetrics::wrappedHeight(const ReportFont& font, const QString& text, double width) {
    // Each line (split at CR LF) takes ceil(chars x char width / width) rows.
    const double charWidth = font.size * 10;
    int rows = 0;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        const double w = line.size() * charWidth;
        rows += std::max(1, static_cast<int>(std::ceil(w / std::max(width, 1.0))));
    }
    return std::max(1, rows) * lineHeight(font);
}

} // namespace halvane
