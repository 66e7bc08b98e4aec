#pragma once
// The motors' journals as the disk has them at a moment, which is all a killed program
// leaves: copies of the files and what they hold, beside what the journal holds.

#include "halvane/journal/JournalFile.h"
#include "halvane/journal/MotorJournal.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>

namespace testsupport {

/// Copies the journals' files at path as the disk has them now into folder (made anew): the
/// records of changes first, the snapshot last, so that a snapshot the writer thread finishes
/// meanwhile takes away only records the copied snapshot holds. Returns the copy's path.
inline QString copyJournalFiles(const QString& path, const QString& folder) {
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    const QFileInfo file(path);
    QStringList names = file.dir().entryList({file.fileName() + QStringLiteral(".log.*")}, QDir::Files);
    names << file.fileName() + QStringLiteral(".log") << file.fileName();
    for (const QString& name : names)
        QFile::copy(file.dir().filePath(name), QDir(folder).filePath(name));
    return QDir(folder).filePath(file.fileName());
}

/// What the journals' files at path hold: "<motor> <key>=<value>" for each item, sorted; notices
/// gets what reading them told. Read files only no program uses (a copy).
inline QStringList journalContents(const QString& path, QStringList* notices = nullptr) {
    QStringList told, out;
    for (const halvane::JournalFile::Motor& m : halvane::JournalFile(path).read(told))
        for (const halvane::JournalFile::Entry& e : m.items)
            out << QStringLiteral("%1 %2=%3").arg(m.key, e.key).arg(e.value);
    out.sort();
    if (notices) *notices = told;
    return out;
}

/// What journal holds, the same way.
inline QStringList journalHolds(const halvane::MotorJournal& journal) {
    QStringList out;
    for (const QString& key : journal.heldKeys())
        out << QStringLiteral("%1 %2=%3").arg(journal.motorKey(), key).arg(*journal.userValue(key));
    out.sort();
    return out;
}

} // namespace testsupport
