#pragma once
// Files saved (platform::writeWhole renamed the new text over them) whose folder's sync then
// failed: the file holds the new text, but the disk has not confirmed it, so a power cut may still
// bring back the file as it was. The user hears of it once per spell, whichever file and however
// many saves: the first such save after the start, or after every such file was saved and synced
// again, is told, naming the file and the reason (notSyncedText). The message waits for the event
// loop and for the end of any network tick (TickGuard::afterTick); without an event loop it is
// traced only.

#include <QtCore/QString>

namespace platform::SaveNotice {

/// path was saved, its folder's sync failed with errno error (any thread).
void notSynced(const QString& path, int error);
/// path was saved and synced (any thread): a spell of notSynced() for it ends.
void synced(const QString& path);
/// Forgets every file and a message that waits (tests).
void reset();

} // namespace platform::SaveNotice
