#include "platform/InterruptedSaves.h"

#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/Folders.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

#include <unistd.h>

namespace platform::InterruptedSaves {

namespace {

const QString kEntrySuffix = QStringLiteral(".save");
constexpr int kRandomChars = 6;

/// The longest name (in bytes) the file system of folder takes.
qsizetype nameLimit(const QString& folder) {
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<qsizetype>(limit) : 255;
}

QString marker() {
    return QString::fromLatin1(kMarker);
}

} // namespace

QString temporaryName(const QString& path) {
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QFileInfo info(path);
    QString random;
    for (int i = 0; i < kRandomChars; ++i)
        random += QLatin1Char(kChars[QRandomGenerator::global()->bounded(static_cast<int>(sizeof kChars - 1))]);
    const QString tail = marker() + random;
    // The file's name as long as the limit leaves room for: whole characters cut off its end.
    QList<uint> name = info.fileName().toUcs4();
    const qsizetype room = nameLimit(info.absolutePath()) - QFile::encodeName(tail).size();
    while (!name.isEmpty() && QFile::encodeName(QString::fromUcs4(name.constData(), name.size())).size() > room)
        name.removeLast();
    const QString shortened = QString::fromUcs4(name.constData(), name.size());
    const QString folder = path.left(path.size() - info.fileName().size()); // as given, with its separator
    return folder + shortened + tail;
}

bool isTemporaryOf(const QString& name, const QString& fileName) {
    static const QRegularExpression tail(QStringLiteral("^%1[A-Za-z0-9]{%2}$")
                                             .arg(QRegularExpression::escape(marker()))
                                             .arg(kRandomChars));
    return name.startsWith(fileName) && tail.match(name.mid(fileName.size())).hasMatch();
}

namespace {

/// Removes path, a leftover of a save of file, with its trace line; true when it went.
bool removeLeftover(const QString& path, const QString& file) {
    int error = 0;
    QString why;
    if (platform::removeFile(path, error, why)) {
        DebugOutput::write(QStringLiteral("Removed %1, left by a save of %2 that did not finish").arg(path, file));
        return true;
    }
    // It stays: a later save writes beside it under another name.
    DebugOutput::write(QStringLiteral("Left %1, left by a save of %2 that did not finish: %3").arg(path, file, why));
    return false;
}

} // namespace

QStringList removeFor(const QStringList& files) {
    QStringList removed;
    for (const QString& file : files) {
        if (file.isEmpty()) continue;
        const QFileInfo target(file);
        const QDir dir = target.absoluteDir();
        const QStringList candidates =
            dir.entryList({target.fileName() + marker() + QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QString& name : candidates) {
            if (!isTemporaryOf(name, target.fileName())) continue;
            const QString path = dir.filePath(name);
            if (removeLeftover(path, target.filePath())) removed << path;
        }
    }
    return removed;
}

QString journalFolder() {
    return QDir(Folders::userConfigFolder()).filePath(QStringLiteral("Halvane/saves-in-progress"));
}

JournalEntry::JournalEntry(const QString& file) : m_file(QFileInfo(file).absoluteFilePath()) {}

bool JournalEntry::record(const QString& temporary) {
    const QString folder = journalFolder();
    int error = 0;
    QString why;
    if (!makeFolder(folder, error, why)) return false;
    // One entry per file being saved; its content the file and the temporary name, each
    // line ended by a line break, so that an entry cut short by a kill is recognised and
    // ignored.
    const QByteArray key = QCryptographicHash::hash(m_file.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString entry = QDir(folder).filePath(QString::fromLatin1(key) + kEntrySuffix);
    const QByteArray text = m_file.toUtf8() + '\n' + QFileInfo(temporary).absoluteFilePath().toUtf8() + '\n';
    if (!removeFile(entry, error, why) || !appendTo(entry, text, error, why)) {
        removeFile(entry, error, why);
        m_entry.clear();
        return false;
    }
    m_entry = entry;
    return true;
}

JournalEntry::~JournalEntry() {
    int error = 0;
    QString why;
    if (!m_entry.isEmpty()) removeFile(m_entry, error, why);
}

QStringList removeJournaled() {
    const QDir folder(journalFolder());
    QStringList removed;
    for (const QString& name : folder.entryList({QStringLiteral("*") + kEntrySuffix}, QDir::Files)) {
        const QString entry = folder.filePath(name);
        QFile f(entry);
        if (f.open(QIODevice::ReadOnly)) {
            const QByteArray data = f.read(64 * 1024);
            f.close();
            const QList<QByteArray> lines = data.split('\n');
            // "<file>\n<temporary>\n": anything else (cut short by a kill) is not trusted.
            if (data.endsWith('\n') && lines.size() == 3) {
                const QFileInfo file(QString::fromUtf8(lines[0]));
                const QFileInfo temporary(QString::fromUtf8(lines[1]));
                // The name a save of that file makes, beside it (a shortened name keeps the
                // file's name as far as it goes).
                const QString name = temporary.fileName();
                const qsizetype at = name.lastIndexOf(marker());
                const QString stem = at > 0 ? name.left(at) : QString();
                const bool ours = at > 0 && file.isAbsolute() && temporary.isAbsolute() &&
                                  temporary.absolutePath() == file.absolutePath() &&
                                  file.fileName().startsWith(stem) && isTemporaryOf(name, stem);
                if (ours && temporary.exists() && !temporary.isSymLink() &&
                    removeLeftover(temporary.filePath(), file.filePath()))
                    removed << temporary.filePath();
            }
        }
        int error = 0;
        QString why;
        removeFile(entry, error, why);
    }
    return removed;
}

} // namespace platform::InterruptedSaves
