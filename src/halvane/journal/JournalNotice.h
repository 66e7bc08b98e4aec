#pragma once
// What the user is told of a put-back that is not the end of a procedure in this program:
// the notice after a restart (the program that held the values ended during a procedure)
// and the notice of a put-back that failed for good (the motor can never take the value).
// Each is one text for the message log and a notice box, line by line: which motor, which
// procedure, what went back with its value as the windows show it, what did not and why,
// and what still waits. And what the start is told of the journals' file (ofTaking): another
// copy holds it, its folder cannot be written, a file of it is damaged.

#include "halvane/journal/JournalFile.h"
#include "halvane/journal/JournalItem.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

namespace netlib {
class PhysDriveObj;
}

namespace halvane::JournalNotice {

/// One setting in a notice: its label, and its value as shown (what went back) or the reason
/// (what did not); nothing for what still waits.
struct Line {
    QString label;
    QString detail;
};

/// The notice after a restart on motor (as the tree names it): "The program ended during
/// <procedure> on <motor>.", then "Put back as they were:", "Not put back (...):" and "Not back
/// yet (...):", each followed by its settings one a line ("- Velocity Gain (Kv, P1): 15000").
/// procedure empty: "a procedure" (a file written before it was kept). Empty when all three
/// lists are.
/// fixed: settings set to the value every end of the procedure writes ("Set as every end of it leaves
/// them:"), whatever they were before it.
QString afterRestart(const QString& motor, const QString& procedure, const std::vector<Line>& back,
                     const std::vector<Line>& failed, const QStringList& waiting,
                     const std::vector<Line>& fixed = {});
/// The notice of settings whose put-back failed for good after procedure on motor.
QString failedForGood(const QString& motor, const QString& procedure, const std::vector<Line>& failed);
/// A setting that left a motor's journal in a put-back: it went back (why empty) or failed for
/// good (why: the motor's reason).
struct Gone {
    JournalItem item;
    QString why;
};
/// What one put-back tells the user, each empty when there is nothing to tell.
struct PutBackTexts {
    /// For what the program before this one left (items from the journals' file): afterRestart,
    /// with what went back, what failed for good and what of it is still held (stillHeld).
    QString afterRestart;
    /// For this program's procedure (procedureNow): failedForGood, with what failed for good.
    QString failedForGood;
};
/// The texts of a put-back on motor: gone in the order held, each setting named once (by its
/// label); a setting of this program's procedure that went back is the end as the user asked for
/// it and names nothing. node gives the values as they went back.
PutBackTexts ofPutBack(const QString& motor, const QString& procedureBefore, const QString& procedureNow,
                       const std::vector<Gone>& gone, const std::vector<JournalItem>& stillHeld,
                       netlib::PhysDriveObj& node);
/// What the user must hear of what JournalFile::take() found, one text each: another copy holds
/// the folder; the folder cannot be written (with what a start that can write would put back);
/// a damaged file (with what it still tells that was not put back). Nothing when all was well.
QStringList ofTaking(const JournalFile::Taking& taking);
/// settings as the notices list them: "Axis A (COM3 node 0): Position Gain (Kp, P296) = 6000,
/// ...; <the next motor>: ...".
QString listOf(const std::vector<JournalFormat::Named>& settings);

/// item's value as the windows show it, read from node once it went back: a parameter's display
/// value with its unit ("0.388 A"), a field's value name ("Absolute Position"), the enable request
/// "on" or "off"; the value as a number where none is at hand.
QString shownValue(const JournalItem& item, netlib::PhysDriveObj& node);

} // namespace halvane::JournalNotice
