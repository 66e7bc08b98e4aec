#pragma once
// What a motor's journal tells the journals it belongs to as it changes (MotorJournals
// takes it): each item it begins or stops holding, once the change is whole, and what the
// user must hear. A journal made for reading the file tells no one.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace halvane {

class MotorJournal;
struct JournalItem;

class JournalChanges {
public:
    virtual ~JournalChanges() = default;
    /// journal began holding item.
    virtual void held(MotorJournal& journal, const JournalItem& item) = 0;
    /// journal no longer holds the items of keys.
    virtual void dropped(MotorJournal& journal, const QStringList& keys) = 0;
    /// What journal holds changed (the items held and dropped since the last call, or a result
    /// declared): called before the call that made the change returns, so before the procedure
    /// writes what the change is for.
    virtual void changed(MotorJournal& journal) = 0;
    /// What the user must hear of values the journal kept over a restart.
    virtual void notice(const QString& text) = 0;
    /// Why nothing held from now on could be kept over a restart (the journals' file cannot be
    /// written); empty when it can.
    virtual QString unwritable() const = 0;
};

} // namespace halvane
