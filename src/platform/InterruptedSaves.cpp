#include "platform/InterruptedSaves.h"

#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/Folders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>

namespace platform::InterruptedSaves {

QStringList removeFor(const QStringList& files) {
    QStringList removed;
    for (const QString& file : files) {
        if (file.isEmpty()) continue;
        const QFileInfo target(file);
        const QRegularExpression leftover(
            QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
        const QDir dir = target.absoluteDir();
        const QStringList candidates = dir.entryList({target.fileName() + QStringLiteral(".??????")},
                                                     QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QString& name : candidates) {
            if (!leftover.match(name).hasMatch()) continue;
            const QString path = dir.filePath(name);
            int error = 0;
            QString why;
            if (platform::removeFile(path, error, why)) {
                removed << path;
                DebugOutput::write(QStringLiteral("Removed %1, left by a save of %2 that did not finish")
                                       .arg(path, target.filePath()));
            } else {
                // It stays: a later save writes beside it under another name.
                DebugOutput::write(QStringLiteral("Left %1, left by a save of %2 that did not finish: %3")
                                       .arg(path, target.filePath(), why));
            }
        }
    }
    return removed;
}

QString journalFolder() {
    return QDir(Folders::userConfigFolder()).filePath(QStringLiteral("Halvane/saves-in-progress"));
}

namespace {
const QString kEntrySuffix = QStringLiteral(".save");
}

JournalEntry::JournalEntry(const QString& file) {
    const QString path = QFileInfo(file).absoluteFilePath();
    const QString folder = journalFolder();
    if (!QDir().mkpath(folder)) return;
    // One entry per file being saved; the path is its content, ended by a line
    // break so that an entry cut short by a kill is recognised and ignored.
    const QByteArray key = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex();
    const QString entry = QDir(folder).filePath(QString::fromLatin1(key) + kEntrySuffix);
    int error = 0;
    QString why;
    if (!removeFile(entry, error, why) || !appendTo(entry, path.toUtf8() + '\n', error, why)) {
        removeFile(entry, error, why);
        return;
    }
    m_entry = entry;
}

JournalEntry::~JournalEntry() {
    int error = 0;
    QString why;
    if (!m_entry.isEmpty()) removeFile(m_entry, error, why);
}

QStringList removeJournaled() {
    const QDir folder(journalFolder());
    QStringList files;
    QStringList entries;
    for (const QString& name : folder.entryList({QStringLiteral("*") + kEntrySuffix}, QDir::Files)) {
        QFile f(folder.filePath(name));
        entries << f.fileName();
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray data = f.read(64 * 1024);
        if (!data.endsWith('\n') || data.count('\n') != 1) continue; // cut short: nothing to trust
        const QString path = QString::fromUtf8(data.chopped(1));
        if (QFileInfo(path).isAbsolute()) files << path;
    }
    const QStringList removed = removeFor(files);
    for (const QString& e : entries) QFile::remove(e);
    return removed;
}

} // namespace platform::InterruptedSaves
