#pragma once
// Printer output to a file (the print dialog's "Print to File", a PDF) is saved as every other file
// is: whole or not at all. Qt's printer writes its file in place as it prints, so a full disk or a
// kill in the middle would leave a cut file where the user's old one was. A PrintedFile, made
// before the printing starts, sends the printer's output to a temporary file beside the one chosen
// ("<file>.halvane-save-XXXXXX", named in the journal of saves in progress, so a kill leaves
// nothing the next start does not remove); finish(), once the printing has ended, checks that file
// whole (a PDF from its header to its end: "%PDF-" ... "startxref" ... "%%EOF") and saves it in
// place of the chosen file through platform::writeWhole. Otherwise the chosen file stays as it
// was, byte for byte, and finish() returns what the user is told: the file, the reason (the
// folder's, found by trying it as a save would) and what to do. A printer that prints to paper is
// left alone.

#include "platform/InterruptedSaves.h"

#include <QtCore/QString>

#include <optional>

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
    /// The file the printer writes meanwhile (the chosen one's temporary file; empty for paper).
    QString printing() const { return m_printing; }
    /// Puts the printed file in place of the chosen one; the printer names the chosen file again.
    /// Empty when the printer printed to paper or the file is saved; else what the user is told.
    QString finish();

    /// Whether bytes are a PDF whole, from its header to its end.
    static bool wholePdf(const QByteArray& bytes);

private:
    QPrinter& m_printer;
    QString m_chosen;
    QString m_printing;
    std::optional<platform::InterruptedSaves::JournalEntry> m_entry;
    bool m_finished = false;
};

} // namespace halvane
