#pragma once
// What a program did with a journal's items that the journal's own files could not say: the
// settings a procedure's end put back or kept (its results) while the journal's folder could not
// be written (read-only, full), so that the drop lines and the removal of the files failed and the
// files still tell everything as held. A start that finds those files unchanged must not put them
// back again over what the user set since: it takes in only what was still held, and of each setting
// that had gone it compares what the motor shows with what the end left in it (MotorJournal: the
// settings changed since are left as the motor has them, and named).
//
// Kept in two places, so that a read-only home (the settings file unwritable too) still keeps it
// while the program's temporary folder can be written: the user's settings store, under
// "MotorJournal\Ended" (one JSON text), and a file of the same text in the temporary folder named
// after the journal's path. Each names the journal's files as they were when it was written
// (JournalLeftValues::filesPrint: names, sizes, times): it is used only while the files are exactly
// those, so it can only ever say what is true of them. A record of other files is of a journal that
// is gone, and is forgotten.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <map>
#include <optional>

namespace halvane::JournalEnded {

/// What a parameter showed and kept (raw) when its item went.
struct Left {
    double shown = 0;
    std::optional<double> kept;
};

/// What one motor's journal let go of while its files could not say so.
struct Motor {
    /// The keys of the items that went back or were kept (MotorJournal::keyOfParam, ...).
    QStringList keys;
    /// What the end left in each parameter those items set, by parameter number.
    std::map<int, Left> left;
};

/// By the motor's serial number.
using Motors = std::map<double, Motor>;

/// Keeps motors as what went from the journal at path whose files are print now: in the settings
/// (written behind) and in its file, which the shared file worker writes (a failure in both places
/// is traced).
void keep(const QString& path, const QString& print, const Motors& motors);
/// What a program before this one kept for the journal at path whose files are print now; empty when
/// nothing was, or it was for other files.
Motors found(const QString& path, const QString& print);
/// Forgets what was kept for the journal at path (when anything was); the file is removed by the
/// shared file worker.
void forget(const QString& path);
/// The file in the temporary folder that keeps it for the journal at path.
QString filePath(const QString& path);

} // namespace halvane::JournalEnded
