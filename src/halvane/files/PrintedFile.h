#pragma once
// Printer output to a file (the print dialog's "Print to File", a PDF) is saved as every other file
// is: whole or not at all, and by the file worker, never by the GUI thread. Qt's printer writes its
// file itself as it prints, on the thread that paints, in place of the old one. So a PrintedFile,
// made once the user has chosen the printer and before the painting starts, gives the painting code
// the device to paint on (device()): for paper the printer itself; for a file a PDF in memory,
// set up as the printer is (the page layout with its size, orientation, margins and full-page
// mode, the resolution, the page ranges, the document's title and creator, the PDF version, colour
// or grayscale, fonts embedded or not), so the pages come out as the printer would make them.
// finish(), once the painting has ended, checks that PDF whole ("%PDF-" ... "startxref" ...
// "%%EOF") and saves it in place of the chosen file through platform::writeWholeWaiting (the
// shared file worker, the GUI thread serving its events meanwhile). Otherwise the chosen file stays
// as it was, byte for byte, with nothing made beside it, and finish() returns what the user is
// told: the file, the reason and what to do.

#include <QtCore/QString>

#include <memory>

class QBuffer;
class QPagedPaintDevice;
class QPdfWriter;
class QPrinter;

namespace halvane {

class PrintedFile {
public:
    explicit PrintedFile(QPrinter& printer);
    ~PrintedFile();
    PrintedFile(const PrintedFile&) = delete;
    PrintedFile& operator=(const PrintedFile&) = delete;

    /// The file the user chose (empty: the printer prints to paper).
    QString chosen() const { return m_chosen; }
    /// Where the pages are painted: the printer when it prints to paper, else the PDF in memory.
    QPagedPaintDevice& device();
    /// Saves the painted PDF in place of the chosen file (the painting must have ended: its
    /// painter ended). Empty when the printer printed to paper or the file is saved; else what the
    /// user is told, the chosen file kept as it was.
    QString finish();

    /// Whether bytes are a PDF whole, from its header to its end.
    static bool wholePdf(const QByteArray& bytes);

private:
    QPrinter& m_printer;
    QString m_chosen;
    std::unique_ptr<QBuffer> m_bytes;
    std::unique_ptr<QPdfWriter> m_pdf;
    bool m_finished = false;
};

} // namespace halvane
