#include "halvane/files/PrintedFile.h"

#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtGui/QPdfWriter>
#include <QtGui/private/qpdf_p.h>
#include <QtPrintSupport/QPrinter>

namespace halvane {

namespace {

/// A PDF's end: "%%EOF" as its last line (a line break after it, or spaces, allowed).
bool endsAsAPdf(const QByteArray& bytes) {
    const QByteArray end = bytes.trimmed();
    if (!end.endsWith("%%EOF")) return false;
    // Its cross-reference's place comes before the end marker.
    const qsizetype at = end.lastIndexOf("startxref");
    return at >= 0 && end.size() - at < 64;
}

/// The data of a paint engine, which Qt keeps to itself: a pointer to the member taken through a
/// class of the engine's own kind reaches it on any engine.
struct EngineData : QPaintEngine {
    static QPaintEnginePrivate* of(QPaintEngine* engine) { return (engine->*(&EngineData::d_ptr)).data(); }
};

/// A PDF written into device, set up as printer is set up for its file. The printer's PDF engine
/// and this one are the same engine (QPdfEngine): the same settings paint the same pages.
class MemoryPdf : public QPdfWriter {
public:
    MemoryPdf(QIODevice* device, const QPrinter& printer) : QPdfWriter(device) {
        setResolution(printer.resolution());
        setPdfVersion(printer.pdfVersion());
        setPageLayout(printer.pageLayout()); // size, orientation, margins, full page or not
        setPageRanges(printer.pageRanges());
        setTitle(printer.docName());
        setCreator(printer.creator());
        // A writer has no colour mode and no font embedding of its own (Qt 6.4): the engine's data
        // has both, as the printer's engine has them. The dialog's "Grayscale" paints grey.
        auto* data = static_cast<QPdfEnginePrivate*>(EngineData::of(paintEngine()));
        data->grayscale = printer.colorMode() == QPrinter::GrayScale;
        data->embedFonts = printer.fontEmbeddingEnabled();
    }
};

} // namespace

bool PrintedFile::wholePdf(const QByteArray& bytes) {
    return bytes.startsWith("%PDF-") && endsAsAPdf(bytes);
}

PrintedFile::PrintedFile(QPrinter& printer) : m_printer(printer), m_chosen(printer.outputFileName()) {
    if (m_chosen.isEmpty()) return;
    m_bytes = std::make_unique<QBuffer>();
    m_bytes->open(QBuffer::WriteOnly); // memory: the file is written by finish()
    m_pdf = std::make_unique<MemoryPdf>(m_bytes.get(), printer);
}

PrintedFile::~PrintedFile() = default;

QPagedPaintDevice& PrintedFile::device() {
    if (m_pdf) return *m_pdf;
    return m_printer;
}

QString PrintedFile::finish() {
    if (m_finished || m_chosen.isEmpty()) return {};
    m_finished = true;
    const QByteArray bytes = m_bytes->data();
    if (!wholePdf(bytes))
        return QStringLiteral("The file %1 was not written: the printer's output ended before the end of a PDF. "
                              "The file that was there is kept. Print again.")
            .arg(QDir::toNativeSeparators(m_chosen));
    int error = 0;
    QString why;
    if (!platform::writeWholeWaiting(m_chosen, bytes, error, why, {.userFile = true}))
        return platform::notSavedText(m_chosen, error);
    return {};
}

} // namespace halvane
