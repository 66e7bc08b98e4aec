#pragma once
// Report surfaces that paint with QPainter: on a paged device (a printer, or the PDF in memory of
// a print to a file, PrintedFile::device()), and on one sheet image at a time for the preview.

#include "halvane/files/ReportSurface.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <functional>
#include <memory>

class QPagedPaintDevice;

namespace halvane {

/// Shared drawing on a QPainter whose device has the given resolution.
class PainterReportSurface : public ReportSurface {
public:
    void setFont(const ReportFont& font) override;
    double textWidth(const QString& text) override;
    double textHeight(const QString& text) override;
    void drawText(double x, double y, const QString& text, bool grey) override;

protected:
    double toDevice(double twips) const { return twips * m_dpi / 1440.0; }
    double toTwips(double device) const { return device * 1440.0 / m_dpi; }
    QPainter m_painter;
    double m_dpi = 96;
    QFont m_font;
};

class PrinterReportSurface : public PainterReportSurface {
public:
    /// Begins painting on device (a printer, or a PDF in memory for file, the file the user chose).
    explicit PrinterReportSurface(QPagedPaintDevice* device, const QString& file = {});
    ~PrinterReportSurface() override;
    bool isPrinter() const override { return true; }
    QStringList fonts() const override;
    double scaleWidth() const override { return m_scaleWidth; }
    double scaleHeight() const override { return m_scaleHeight; }
    double width() const override { return m_width; }
    bool endSheet(bool more) override;
    void finish() override;
    QString failure() const override { return m_failure; }
    bool isOpen() const { return m_open; }

private:
    QPagedPaintDevice* m_device;
    double m_scaleWidth = 0, m_scaleHeight = 0, m_width = 0;
    bool m_open = false;
    QString m_failure;
};

/// Paints one white sheet of 11925 x 14505 twips at a time and hands it to show;
/// between sheets, waitNext decides whether the run goes on.
class ImageReportSurface : public PainterReportSurface {
public:
    static constexpr double kSheetWidth = 11925;
    static constexpr double kSheetHeight = 14505;
    ImageReportSurface(double dpi, std::function<void(const QImage&)> show, std::function<bool(bool more)> waitNext);
    ~ImageReportSurface() override;
    bool isPrinter() const override { return false; }
    QStringList fonts() const override { return {}; }
    double scaleWidth() const override { return kSheetWidth; }
    double scaleHeight() const override { return kSheetHeight; }
    double width() const override { return kSheetWidth; }
    bool endSheet(bool more) override;
    void finish() override;

private:
    void startSheet();
    QImage m_image;
    std::function<void(const QImage&)> m_show;
    std::function<bool(bool)> m_waitNext;
};

} // namespace halvane
