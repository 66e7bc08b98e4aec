#pragma once
// An atomic save of a user's file: a QSaveFile whose save is named in the
// journal of saves in progress (platform/InterruptedSaves.h) from its creation
// until it is destroyed, so that the next start removes what a kill left beside
// the file.

#include "platform/InterruptedSaves.h"

#include <QtCore/QSaveFile>

namespace platform {

// The journal entry is the first base: it is made before the save starts and
// ends only after the save file has discarded or renamed its temporary file.
class SaveFile : private InterruptedSaves::JournalEntry, public QSaveFile {
public:
    explicit SaveFile(const QString& name) : JournalEntry(name), QSaveFile(name) {}
};

} // namespace platform
