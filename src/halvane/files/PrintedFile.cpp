#include "halvane/files/PrintedFile.h"

#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtPrintSupport/QPrinter>

#include <cerrno>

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

/// Removes the temporary file path (through the file calls); a file that stays is the next
/// start's, which the journal names.
void removeTemporary(const QString& path) {
    int error = 0;
    QString why;
    platform::removeFile(path, error, why);
}

} // namespace

bool PrintedFile::wholePdf(const QByteArray& bytes) {
    return bytes.startsWith("%PDF-") && endsAsAPdf(bytes);
}

PrintedFile::PrintedFile(QPrinter& printer) : m_printer(printer), m_chosen(printer.outputFileName()) {
    if (m_chosen.isEmpty()) return;
    m_printing = platform::InterruptedSaves::temporaryName(QFileInfo(m_chosen).absoluteFilePath());
    m_entry.emplace(m_chosen);
    m_entry->record(m_printing);
    // The temporary name has no ".pdf" suffix: the format the chosen name gave stays.
    const QPrinter::OutputFormat format = m_printer.outputFormat();
    m_printer.setOutputFileName(m_printing);
    if (m_printer.outputFormat() != format) m_printer.setOutputFormat(format);
    if (m_printer.outputFileName() != m_printing) m_printer.setOutputFileName(m_printing);
}

PrintedFile::~PrintedFile() {
    if (!m_finished && !m_printing.isEmpty()) {
        removeTemporary(m_printing);
        m_printer.setOutputFileName(m_chosen);
    }
}

QString PrintedFile::finish() {
    if (m_finished || m_chosen.isEmpty()) return {};
    m_finished = true;
    m_printer.setOutputFileName(m_chosen);
    QByteArray bytes;
    {
        QFile printed(m_printing);
        if (printed.open(QIODevice::ReadOnly)) bytes = printed.readAll();
    }
    int error = 0;
    QString why;
    if (!wholePdf(bytes)) {
        // The printer does not say why its file ended short: the folder does, tried as a save
        // would try it (a full disk, a read-only folder) while the cut file still takes its room.
        const QString folder = QFileInfo(m_chosen).absolutePath();
        const bool folderTakesIt = platform::probeFolder(folder, true, error, why);
        removeTemporary(m_printing);
        m_entry.reset();
        if (!folderTakesIt) return platform::notSavedText(m_chosen, error);
        return QStringLiteral("The file %1 was not written: the printer's output ended before the end of a PDF. "
                              "The file that was there is kept. Print again.")
            .arg(QDir::toNativeSeparators(m_chosen));
    }
    removeTemporary(m_printing);
    m_entry.reset();
    if (!platform::writeWholeWaiting(m_chosen, bytes, error, why, {.userFile = true}))
        return platform::notSavedText(m_chosen, error);
    return {};
}

} // namespace halvane
