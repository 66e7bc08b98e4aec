#pragma once
// The leftovers of atomic saves that did not finish. A save (platform::writeWhole)
// writes "<file>.XXXXXX" (six letters or digits) beside its file and renames it
// over the file when done; a program killed in between leaves that file behind,
// as large as the file it was saving.
//
// The program's own files (settings, registry, simulated motors) are known by
// name and cleaned at start-up with removeFor(). The user's files (motor files,
// scripts, reports, logs) lie anywhere: each save of one is named in a journal
// of saves in progress while it runs (writeWhole's journaled option), and the
// next start cleans beside every file the journal still names
// (removeJournaled()). The journal is a folder of small entries, one per save,
// in "<user configuration folder>/Halvane/saves-in-progress".

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform::InterruptedSaves {

/// Removes the unfinished saves of each of files, with one trace line per file
/// removed, and returns their paths. Only the exact "<file>.XXXXXX" names are
/// touched. Call it while no other copy of the program can be saving (after the
/// single-instance lock is held).
QStringList removeFor(const QStringList& files);

/// The journal's folder.
QString journalFolder();

/// Names file in the journal for its life: made before a save begins, destroyed
/// once the save has ended (written or abandoned). An entry that cannot be
/// written only costs the clean-up after a kill.
class JournalEntry {
public:
    explicit JournalEntry(const QString& file);
    ~JournalEntry();
    JournalEntry(const JournalEntry&) = delete;
    JournalEntry& operator=(const JournalEntry&) = delete;

private:
    QString m_entry;
};

/// Removes the unfinished saves of every file the journal names and empties the
/// journal; returns the paths removed. Call it at start-up, as removeFor.
QStringList removeJournaled();

} // namespace platform::InterruptedSaves
