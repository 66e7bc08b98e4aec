#pragma once
// Why a user's edit of a setting a procedure holds is refused: the journal's end would
// write the procedure's own value over the user's, or the user's value waits to go back.
// The settings as the windows and messages name them. MotorJournals answers with it as the
// program's netlib::EditGuard::Policy.

#include "halvane/journal/JournalItem.h"
#include "netlib/api/EditGuard.h"

#include <QtCore/QString>
#include <map>
#include <vector>

namespace netlib {
class ValueObj;
}

namespace halvane {

class JournalEditPolicy {
public:
    /// How each owner that claimed a journal ends ("Abort in the RO setup window").
    using HowToEnd = std::map<QString, QString>;

    /// The setting as the windows and messages name it: "Velocity Gain (Kv, P1)", "Tracking Error
    /// Limit (P23)"; "P1" when the library has no name.
    static QString labelOf(const netlib::ValueObj& p);

    /// Why writer (a procedure's owner name; null: none) may not change p (a parameter of the motor
    /// of items) to newValue: an item of another owner holds it (or a part of it, a bit field), or
    /// the move settings held as a whole that show in it, or it waits to go back (whoever held it).
    /// Empty when the edit changes nothing held but writer's own.
    static QString editRefusal(const std::vector<JournalItem>& items, const HowToEnd& howToEnd,
                               const netlib::ValueObj& p, double newValue, const QString* writer = nullptr);
    /// Why writer may not change setting (the move settings, the stimulus generator) of the motor.
    static QString editRefusal(const std::vector<JournalItem>& items, const HowToEnd& howToEnd,
                               netlib::EditGuard::NodeSetting setting, const QString* writer = nullptr);
    /// item is writer's own: held by writer's procedure under way (not waiting to go back).
    static bool writersOwn(const JournalItem& item, const QString* writer);
    /// The refusal of a user's edit of setting (as the user knows it) that item holds.
    static QString refusalText(const JournalItem& item, const HowToEnd& howToEnd, const QString& setting);
    /// owner (a procedure's name for messages, "The RO setup") as it reads within a sentence: "the
    /// RO setup", "accuracy enhancement"; a first word that is an abbreviation keeps its capitals.
    static QString ownerInSentence(const QString& owner);

    /// The parameters that show the move acceleration and the position-move velocity.
    static constexpr int kMoveAccelParam = 159;
    static constexpr int kMoveVelParam = 161;
};

} // namespace halvane
