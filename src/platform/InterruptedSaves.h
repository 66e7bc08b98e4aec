#pragma once
// The leftovers of atomic saves that did not finish. A save (platform::writeWhole)
// writes "<file>.halvane-save-XXXXXX" (the program's marker and six letters or
// digits: a name no user gives a file) beside its file and renames it over the
// file when done; a program killed in between leaves that file behind, as large
// as the file it was saving. Only such names are ever removed: a user's copy
// beside a file ("axis.mtr.backup", "axis.mtr.181226") is never touched.
//
// The program's own files (settings, registry, simulated motors) are known by
// name and cleaned at start-up with removeFor(), each on the file worker that
// writes that file, before any write of it (XmlRegStore::RemoveInterruptedSaves,
// RegistryHive::removeInterruptedSaves). The user's files (motor files,
// scripts, reports, logs) lie anywhere: each save of one is named in a journal
// of saves in progress while it runs (writeWhole's userFile option) with the
// exact name of its temporary file, and the next start removes exactly the
// names the journal still holds (removeJournaled()). The journal is a folder of
// small entries, one per save, in "<user configuration folder>/Halvane/saves-in-progress".

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform::InterruptedSaves {

/// The marker every temporary file of a save carries after its file's name.
inline constexpr char kMarker[] = ".halvane-save-";

/// A new temporary name beside path: "<path>.halvane-save-XXXXXX", the six letters or
/// digits chosen at random. The name fits the folder's limit on a name's length (255
/// bytes on most file systems): the file's name is shortened in it where it must be
/// (a name only the journal then knows; the program's own files are never that long).
QString temporaryName(const QString& path);

/// Whether name (a file name, no folder) is one temporaryName() gives for a file named fileName.
bool isTemporaryOf(const QString& name, const QString& fileName);

/// Removes the unfinished saves of each of files, with one trace line per file
/// removed, and returns their paths. Only the exact "<file>.halvane-save-XXXXXX"
/// names are touched. Call it while no other copy of the program can be saving (after the
/// single-instance lock is held).
QStringList removeFor(const QStringList& files);

/// The journal's folder.
QString journalFolder();

/// Names a save in the journal for its life: made before the save begins,
/// destroyed once the save has ended (written or abandoned). An entry that cannot
/// be written only costs the clean-up after a kill.
class JournalEntry {
public:
    /// file: the file being saved.
    explicit JournalEntry(const QString& file);
    ~JournalEntry();
    /// Records temporary (a name from temporaryName()) as the one the save is about to
    /// make, before it is made; the next start removes that name and no other. False when
    /// the entry could not be written (the caller may save anyway).
    bool record(const QString& temporary);
    JournalEntry(const JournalEntry&) = delete;
    JournalEntry& operator=(const JournalEntry&) = delete;

private:
    QString m_file;  ///< the file's absolute path
    QString m_entry; ///< the entry's path, empty while none is written
};

/// Removes the temporary files the journal names (each only when its name is one
/// temporaryName() gives beside its file) and empties the journal; returns the
/// paths removed. Call it at start-up, as removeFor, on the shared file worker
/// (FileWorker::shared()), where every save of a user's file runs: a save handed
/// over after it runs after it.
QStringList removeJournaled();

} // namespace platform::InterruptedSaves
