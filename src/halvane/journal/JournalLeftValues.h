#pragma once
// What the motors showed at a start that found the journals' files and could not take them in
// (a folder that cannot be written): what the procedure that was cut short left in them. The
// start that takes those files in later puts back only what is still as the procedure left it;
// a setting changed since (the user's edit while the files waited) stays as the motor has it, and
// the user is told (MotorJournal::writeBack).
//
// The values are kept in the user's settings (the program's settings store, another folder than
// the journal's), under "MotorJournal\LeftInMotors": "Files", which names the journal's files as
// they were (names, sizes and times: filesPrint), and one entry per motor by its serial number,
// "S<serial>", holding "<parameter>=<raw value shown>/<raw value kept>" items separated by blanks (the
// kept value when the node tells it). A motor's values are
// kept at its first sight only: a later start that cannot take the same files in either keeps
// them as they are (the user may have changed the motor in between). They are forgotten once the
// files are taken in or gone. Without a settings store nothing is kept, and the files are taken in
// as before.

#include "halvane/journal/JournalEnded.h"

#include <QtCore/QString>
#include <map>

namespace netlib {
class PhysDriveObj;
}

namespace halvane::JournalLeftValues {

/// The journals' files at path now (the snapshot, the records, anything beside them named after
/// it): their names, sizes and times; empty when there are none.
QString filesPrint(const QString& path);
/// A start that could not take the files print in meets node (whose serial number is serial): what
/// it shows of each parameter that it keeps over a power cycle is kept, unless it was for these
/// files already.
void keep(const QString& print, netlib::PhysDriveObj& node, double serial);
/// What a start before this one kept for the files print of the motor with serial: the raw values
/// shown and kept, by parameter number; empty when nothing was kept for them.
std::map<int, JournalEnded::Left> found(const QString& print, double serial);
/// Forgets what was kept (when anything was).
void forget();

} // namespace halvane::JournalLeftValues
