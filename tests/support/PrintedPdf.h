#pragma once
// What a test of Print to a file looks at: the pages of a PDF (PdfPages), and the folder of the
// chosen file as the save found it (FolderAtTheSave: what the painting left there before the file
// worker's first file call in the folder, and every file call of the GUI thread).

#include "support/FolderFiles.h"
#include "support/GuiThreadFileCalls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <mutex>
#include <optional>

namespace testsupport {

/// What a PDF shows: its page count, each page's size and the streams that draw it (the pages'
/// contents, the fonts, the images), in order; the document's metadata (its date) left out.
struct PdfPages {
    int count = -1;
    QStringList mediaBoxes;
    QList<QByteArray> streams;

    static PdfPages of(const QByteArray& pdf) {
        PdfPages p;
        const QString text = QString::fromLatin1(pdf);
        static const QRegularExpression pages(QStringLiteral(R"(/Type\s*/Pages\b[^>]*?/Count\s+(\d+))"));
        if (const auto m = pages.match(text); m.hasMatch()) p.count = m.captured(1).toInt();
        static const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[([^\]]*)\])"));
        for (auto it = box.globalMatch(text); it.hasNext();)
            p.mediaBoxes << it.next().captured(1).simplified();
        for (qsizetype at = pdf.indexOf("stream\n"); at >= 0; at = pdf.indexOf("stream\n", at)) {
            const qsizetype dictionary = pdf.lastIndexOf("obj", at);
            const qsizetype end = pdf.indexOf("endstream", at);
            if (end < 0) break;
            if (!pdf.mid(dictionary, at - dictionary).contains("/Metadata")) p.streams << pdf.mid(at, end - at);
            at = end + 9;
        }
        return p;
    }
    static PdfPages ofFile(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? of(f.readAll()) : PdfPages{};
    }
};

/// The file calls of the GUI thread noted, and the folder's names and the chosen file's bytes
/// taken at the first file call in the folder (the save's first step).
class FolderAtTheSave : public GuiThreadFileCalls {
public:
    FolderAtTheSave(const QString& folder, const QString& file) : m_folder(folder + u'/'), m_file(file) {}

    struct Seen {
        QStringList names;
        QByteArray bytes;
    };
    /// The folder when the save began (none: nothing came to the folder).
    std::optional<Seen> atTheSave() const {
        const std::lock_guard<std::mutex> lock(m_seenMutex);
        return m_seen;
    }
    /// The GUI thread's file calls in the folder.
    QStringList guiCallsInTheFolder() const {
        QStringList mine;
        for (const QString& call : calls())
            if (call.contains(m_folder) || call.endsWith(m_folder.chopped(1))) mine << call;
        return mine;
    }

    int open(const QByteArray& path, int flags, mode_t mode) override {
        look(path);
        return GuiThreadFileCalls::open(path, flags, mode);
    }
    int openUnnamed(const QByteArray& folder, mode_t mode) override {
        look(folder + '/');
        return GuiThreadFileCalls::openUnnamed(folder, mode);
    }
    int mkdir(const QByteArray& path, mode_t mode) override {
        look(path);
        return GuiThreadFileCalls::mkdir(path, mode);
    }

private:
    void look(const QByteArray& path) {
        if (!QFile::decodeName(path).startsWith(m_folder)) return;
        const std::lock_guard<std::mutex> lock(m_seenMutex);
        if (m_seen) return;
        m_seen = Seen{namesIn(m_folder), bytesOf(m_file)};
    }

    const QString m_folder;
    const QString m_file;
    mutable std::mutex m_seenMutex;
    std::optional<Seen> m_seen;
};

} // namespace testsupport
