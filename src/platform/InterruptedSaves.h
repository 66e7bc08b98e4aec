#pragma once
// The leftovers of atomic saves that did not finish. A QSaveFile writes
// "<file>.XXXXXX" (six letters or digits) beside its file and renames it over the
// file when done (on file systems without unnamed temporary files); a program
// killed in between leaves that file behind, as large as the file it was saving.

#include <QtCore/QStringList>

namespace platform::InterruptedSaves {

/// Removes the unfinished saves of each of files, with one trace line per file
/// removed, and returns their paths. Only the exact "<file>.XXXXXX" names are
/// touched. Call it while no other copy of the program can be saving (after the
/// single-instance lock is held).
QStringList removeFor(const QStringList& files);

} // namespace platform::InterruptedSaves
