#pragma once
// A report surface that records what is drawn, with fixed metrics: every
// character is size x 10 twips wide, a line is size x 25 twips high. Used by
// the tests and the benchmark.

#include "halvane/files/ReportSurface.h"

#include <functional>
#include <vector>

namespace halvane {

struct RecordedText {
    int sheet = 0;
    double x = 0, y = 0;
    QString text;
    ReportFont font;
};

class RecordingReportSurface : public ReportSurface {
public:
    RecordingReportSurface(double scaleWidth = 11520, double scaleHeight = 15120, double width = 12240);
    bool isPrinter() const override { return m_printer; }
    void setPrinter(bool on) { m_printer = on; }
    QStringList fonts() const override { return m_fonts; }
    void setFonts(const QStringList& fonts) { m_fonts = fonts; }
    void setFont(const ReportFont& font) override { m_font = font; }
    double textWidth(const QString& text) override { return text.size() * m_font.size * 10; }
    double textHeight(const QString&) override { return m_font.size * 25; }
    double scaleWidth() const override { return m_scaleWidth; }
    double scaleHeight() const override { return m_scaleHeight; }
    double width() const override { return m_width; }
    void drawText(double x, double y, const QString& text, bool grey) override;
    bool endSheet(bool more) override;
    void finish() override { m_finished = true; }
    /// Called at the end of every sheet; returning false stops the run.
    std::function<bool(int sheet)> onSheet;

    const std::vector<RecordedText>& texts() const { return m_texts; }
    int sheets() const { return m_sheet; }
    bool finished() const { return m_finished; }
    /// Texts of one sheet (0-based), in drawing order.
    QStringList textsOn(int sheet) const;

private:
    bool m_printer = true;
    QStringList m_fonts{QStringLiteral("Arial"), QStringLiteral("Courier New")};
    ReportFont m_font;
    double m_scaleWidth, m_scaleHeight, m_width;
    std::vector<RecordedText> m_texts;
    int m_sheet = 0;
    bool m_finished = false;
};

/// The same fixed metrics for the content model.
class FixedReportMetrics : public ReportTextMetrics {
public:
    double lineHeight(const ReportFont& font) override { return font.size * 25; }
    double wrappedHeight(const ReportFont& font, const QString& text, double width) override;
    double textWidth(const ReportFont& font, const QString& text) override { return text.size() * font.size * 10; }
};

} // namespace halvane
