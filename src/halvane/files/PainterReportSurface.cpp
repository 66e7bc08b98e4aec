/*
 * Turns report drawing given in twips into QPainter calls, either straight onto a paged device or
 * onto one image per sheet. The shared methods convert through m_dpi and draw nothing, or measure
 * 0, while the painter is inactive, so each surface sets m_dpi and begins its painter in its
 * constructor. After that endSheet moves on to the next page or image, and finish ends the
 * painter.
 */
#include "halvane/files/PainterReportSurface.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtPrintSupport/QPrinter>

namespace halvane {

void PainterReportSurface::setFont(const ReportFont& font) {
    m_font = QFont(font.face);
    m_font.setPointSizeF(font.size);
    m_font.setBold(font.bold);
    m_font.setItalic(font.italic);
    if (m_painter.isActive()) m_painter.setFont(m_font);
}

double PainterReportSurface::textWidth(const QString& text) {
    if (!m_painter.isActive()) return 0;
    return toTwips(m_painter.fontMetrics().horizontalAdvance(text));
}

double PainterReportSurface::textHeight(const QString&) {
    if (!m_painter.isActive()) return 0;
    return toTwips(QFontMetricsF(m_painter.font(), m_painter.device()).height());
}

void PainterReportSurface::drawText(double x, double y, const QString& text, bool grey) {
    if (!m_painter.isActive()) return;
    m_painter.setPen(grey ? QColor(0x7F, 0x7F, 0x7F) : QColor(Qt::black));
    const QFontMetricsF fm(m_painter.font(), m_painter.device());
    // y is the top of the line, but QPainter places text by its baseline, so the ascent is added.
    m_painter.drawText(QPointF(toDevice(x), toDevice(y) + fm.ascent()), text);
}

PrinterReportSurface::PrinterReportSurface(QPagedPaintDevice* device, const QString& file) : m_device(device) {
    // The device's resolution and its page: the part the page's margins leave (all of the sheet
    // with the full-page mode), and the sheet.
    m_dpi = device->logicalDpiX();
    const QPageLayout layout = device->pageLayout();
    const QRectF page = layout.paintRectPixels(qRound(m_dpi));
    const QRectF paper = layout.fullRectPixels(qRound(m_dpi));
    m_scaleWidth = toTwips(page.width());
    m_scaleHeight = toTwips(page.height());
    m_width = toTwips(paper.width());
    m_open = m_painter.begin(device);
    if (!m_open)
        m_failure = file.isEmpty() ? QStringLiteral("The printer could not be opened.")
                                   : QStringLiteral("Cannot write %1.").arg(file);
}

PrinterReportSurface::~PrinterReportSurface() {
    if (m_painter.isActive()) m_painter.end();
}

QStringList PrinterReportSurface::fonts() const {
    return QFontDatabase::families();
}

bool PrinterReportSurface::endSheet(bool more) {
    if (more && m_open && !m_device->newPage()) {
        m_failure = QStringLiteral("The printer refused a new page.");
        return false;
    }
    return m_open;
}

void PrinterReportSurface::finish() {
    // The painter is ended even when a failure is already recorded, and the earlier message is
    // kept.
    if (m_painter.isActive() && !m_painter.end() && m_failure.isEmpty())
        m_failure = QStringLiteral("The print job could not be completed.");
    // Null when the device is not a QPrinter, such as a PDF writer; the state check is then
    // skipped.
    const auto* printer = dynamic_cast<const QPrinter*>(m_device);
    if (m_failure.isEmpty() && printer && printer->printerState() == QPrinter::Error)
        m_failure = QStringLiteral("The printer reported an error.");
}

ImageReportSurface::ImageReportSurface(double dpi, std::function<void(const QImage&)> show,
                                       std::function<bool(bool)> waitNext)
    : m_show(std::move(show)), m_waitNext(std::move(waitNext)) {
    m_dpi = dpi;
    startSheet();
}

ImageReportSurface::~ImageReportSurface() {
    // m_image is destroyed before the base class's painter, so painting on it has to end here.
    if (m_painter.isActive()) m_painter.end();
}

void ImageReportSurface::startSheet() {
    if (m_painter.isActive()) m_painter.end();
    // At 96 dpi the sheet is 11925 * 96 / 1440 = 795 pixels wide and 967 high.
    m_image = QImage(qRound(toDevice(kSheetWidth)), qRound(toDevice(kSheetHeight)), QImage::Format_RGB32);
    m_image.setDotsPerMeterX(qRound(m_dpi / 0.0254));
    m_image.setDotsPerMeterY(qRound(m_dpi / 0.0254));
    m_image.fill(Qt::white);
    m_painter.begin(&m_image);
    // begin() resets the painter's font, so the last font set is applied again for the new sheet.
    m_painter.setFont(m_font);
}

bool ImageReportSurface::endSheet(bool more) {
    // The painter lets go of the image before show receives it.
    m_painter.end();
    if (m_show) m_show(m_image);
    const bool goOn = m_waitNext ? m_waitNext(more) : true;
    if (goOn && more) startSheet();
    return goOn;
}

void ImageReportSurface::finish() {
    if (m_painter.isActive()) m_painter.end();
}

} // namespace halvane
