// Print to a file (PrintedFile): the pages are painted on a PDF in memory and the file worker saves
// it. The PDF has the pages the printer itself makes for every setting the print dialog gives (the
// same page count, page sizes and page contents, the printer's own PDF beside it); while the pages
// are painted nothing is made or changed beside the chosen file, and no file call runs on the GUI
// thread, the save included. Printing to paper paints on the printer itself.

#include "halvane/files/PainterReportSurface.h"
#include "halvane/files/PrintedFile.h"
#include "halvane/files/ReportPrinter.h"
#include "halvane/files/frmReport.h"
#include "support/FolderFiles.h"
#include "support/GuiThreadFileCalls.h"
#include "support/PrintedPdf.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QPageRanges>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtPrintSupport/QPrinter>
#include <gtest/gtest.h>

#include <functional>

using namespace halvane;
using testsupport::bytesOf;
using testsupport::namesIn;
using testsupport::PdfPages;

namespace {

/// Paints a document on a paged device as the program's windows do.
using Painting = std::function<void(QPagedPaintDevice&, const QString& file)>;

/// A text of many lines, some of them coloured (the shutdown list's colours, the log's plain text).
void paintText(QPagedPaintDevice& device, const QString&) {
    QString html;
    for (int i = 1; i <= 150; ++i)
        html += i % 7 == 0 ? QStringLiteral("<p style=\"color:#c00000\">line %1: a shutdown in red</p>").arg(i)
                           : QStringLiteral("<p>line %1 of the printed text</p>").arg(i);
    QTextDocument doc;
    doc.setHtml(html);
    doc.print(&device);
}

/// The configuration report's two columns a sheet, its footer with a fixed date.
void paintReport(QPagedPaintDevice& device, const QString& file) {
    QtReportMetrics metrics;
    ReportContent report(&metrics);
    report.setReportTitle(QStringLiteral("Configuration Report"));
    for (int section = 1; section <= 6; ++section) {
        report.AddMajorHeader(QStringLiteral("Section %1:").arg(section));
        for (int i = 1; i <= 30; ++i)
            report.AddItemLine(QStringLiteral("Value %1.%2:").arg(section).arg(i),
                               QStringLiteral("%1 counts").arg(section * 1000 + i));
    }
    PrinterReportSurface surface(&device, file);
    ASSERT_TRUE(surface.isOpen()) << surface.failure().toStdString();
    ReportPrinter run(report);
    int page = 1;
    const PrintResult r = run.PrintMe(surface, page, QStringLiteral("12/18/2026 09:00"));
    EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
}

} // namespace

// Each setting of the print dialog, on the printer of each window, printed once by the printer to
// its file and once through PrintedFile: the same pages.
TEST(PrintedFile, ThePdfInMemoryHasThePagesThePrinterMakesItself) {
    struct Setting {
        const char* name;
        QPrinter::PrinterMode mode;
        std::function<void(QPrinter&)> set;
    };
    const Setting settings[] = {
        {"high resolution, A4 portrait (the report's printer)", QPrinter::HighResolution, [](QPrinter&) {}},
        {"screen resolution (the message log's and the shutdown list's printer)", QPrinter::ScreenResolution,
         [](QPrinter&) {}},
        {"Letter, landscape, an inch of margin", QPrinter::HighResolution,
         [](QPrinter& p) {
             p.setPageSize(QPageSize(QPageSize::Letter));
             p.setPageOrientation(QPageLayout::Landscape);
             p.setPageMargins(QMarginsF(1, 1, 1, 1), QPageLayout::Inch);
         }},
        {"A5 with the full page", QPrinter::ScreenResolution,
         [](QPrinter& p) {
             p.setPageSize(QPageSize(QPageSize::A5));
             p.setFullPage(true);
         }},
        {"pages 2 to 3", QPrinter::HighResolution,
         [](QPrinter& p) {
             p.setPrintRange(QPrinter::PageRange);
             p.setPageRanges(QPageRanges::fromString(QStringLiteral("2-3")));
         }},
        {"grayscale", QPrinter::HighResolution, [](QPrinter& p) { p.setColorMode(QPrinter::GrayScale); }},
        {"two copies, collated, last page first", QPrinter::HighResolution,
         [](QPrinter& p) {
             p.setCopyCount(2);
             p.setCollateCopies(true);
             p.setPageOrder(QPrinter::LastPageFirst);
         }},
        {"PDF/A-1b with a title and a creator", QPrinter::HighResolution,
         [](QPrinter& p) {
             p.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
             p.setDocName(QStringLiteral("Shutdowns of Axis A"));
             p.setCreator(QStringLiteral("Halvane"));
         }},
        {"fonts not embedded", QPrinter::HighResolution, [](QPrinter& p) { p.setFontEmbeddingEnabled(false); }},
    };
    const std::pair<const char*, Painting> paintings[] = {
        {"a text document (the message log, the shutdown list)", paintText},
        {"the configuration report", paintReport},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto& [what, paint] : paintings) {
        for (const Setting& s : settings) {
            SCOPED_TRACE(std::string(what) + ", " + s.name);
            const auto printer = [&](const QString& file) {
                auto p = std::make_unique<QPrinter>(s.mode);
                p->setOutputFormat(QPrinter::PdfFormat);
                p->setOutputFileName(file);
                s.set(*p);
                return p;
            };
            const QString own = dir.filePath(QStringLiteral("printer.pdf"));
            const QString saved = dir.filePath(QStringLiteral("printed.pdf"));
            {
                const auto p = printer(own);
                paint(*p, own);
            }
            {
                const auto p = printer(saved);
                PrintedFile printed(*p);
                ASSERT_NE(&printed.device(), static_cast<QPagedPaintDevice*>(p.get())) << "not the printer's file";
                paint(printed.device(), printed.chosen());
                EXPECT_EQ(printed.finish(), QString());
            }
            const QByteArray expected = bytesOf(own);
            const QByteArray actual = bytesOf(saved);
            ASSERT_TRUE(PrintedFile::wholePdf(expected));
            ASSERT_TRUE(PrintedFile::wholePdf(actual));
            const PdfPages e = PdfPages::of(expected);
            const PdfPages a = PdfPages::of(actual);
            EXPECT_GE(e.count, 2) << "several pages";
            EXPECT_EQ(a.count, e.count);
            EXPECT_EQ(a.mediaBoxes, e.mediaBoxes);
            EXPECT_EQ(a.streams.size(), e.streams.size());
            EXPECT_TRUE(a.streams == e.streams) << "the pages' contents, fonts and colours";
            EXPECT_EQ(actual.left(8), expected.left(8)) << "the PDF version";
            EXPECT_EQ(actual.contains("/Title"), expected.contains("/Title"));
            EXPECT_EQ(actual.contains("Shutdowns of Axis A"), expected.contains("Shutdowns of Axis A"));
        }
    }
}

// While the pages are painted the folder holds the old PDF, byte for byte, and nothing else: no
// temporary file, no file written in place. The save then runs on the file worker: no file call
// on the GUI thread from the first page to the saved file.
TEST(PrintedFile, NothingIsWrittenWhileThePagesArePaintedAndTheSaveRunsOnTheFileWorker) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = dir.filePath(QStringLiteral("report.pdf"));
    const QByteArray old = "%PDF-1.4 the user's own PDF\n%%EOF\n";
    {
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    testsupport::GuiThreadFileCalls calls;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(chosen);
    PrintedFile printed(printer);
    {
        QPainter painter(&printed.device());
        ASSERT_TRUE(painter.isActive());
        for (int page = 1; page <= 3; ++page) {
            painter.drawText(QPointF(100, 100), QStringLiteral("page %1").arg(page));
            EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("report.pdf")}) << "page " << page;
            EXPECT_EQ(bytesOf(chosen), old) << "page " << page;
            if (page < 3) ASSERT_TRUE(printed.device().newPage());
        }
    }
    EXPECT_EQ(bytesOf(chosen), old) << "the painting has ended, the save has not begun";
    EXPECT_EQ(printed.finish(), QString());
    EXPECT_EQ(calls.calls(), QStringList{});
    EXPECT_GT(calls.seen(), 0) << "the save went through the file calls, off the GUI thread";
    EXPECT_EQ(namesIn(dir.path()), QStringList{QStringLiteral("report.pdf")});
    EXPECT_TRUE(PrintedFile::wholePdf(bytesOf(chosen)));
    EXPECT_EQ(PdfPages::ofFile(chosen).count, 3);
}

// A printer that prints to paper is painted on itself; there is nothing to save.
TEST(PrintedFile, PaperIsPaintedOnThePrinter) {
    QPrinter printer;
    printer.setOutputFileName({});
    PrintedFile printed(printer);
    EXPECT_EQ(&printed.device(), static_cast<QPagedPaintDevice*>(&printer));
    EXPECT_EQ(printed.chosen(), QString());
    EXPECT_EQ(printed.finish(), QString());
}

// A PDF is whole from its header to its end marker after its cross-reference's place.
TEST(PrintedFile, AWholePdfHasItsHeaderAndItsEnd) {
    const std::pair<QByteArray, bool> cases[] = {
        {"%PDF-1.4\n1 0 obj\n<<>>\nendobj\nxref\n0 1\ntrailer\n<<>>\nstartxref\n9\n%%EOF\n", true},
        {"%PDF-1.4\nstartxref\n9\n%%EOF", true},             // no line break after the end
        {"%PDF-1.4\nstartxref\n9\n%%EOF\r\n  \n", true},     // spaces after it
        {"%PDF-1.4\n1 0 obj\n<<>>\nendobj\nxref\n0 1\n", false}, // cut before the end
        {"%PDF-1.4\n%%EOF\n", false},                          // no cross-reference's place
        {"%PDF-1.4\nstartxref\n9\n%%EO", false},              // cut in the end marker
        {"1 0 obj\nstartxref\n9\n%%EOF\n", false},             // no header
        {"", false},
    };
    for (const auto& [bytes, whole] : cases)
        EXPECT_EQ(PrintedFile::wholePdf(bytes), whole) << bytes.toStdString();
}
