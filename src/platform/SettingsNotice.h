#pragma once
// The settings files (the settings store's file, the registry's file) that cannot be saved. Their
// stores keep a change that did not reach the disk in memory and save it again at their next write
// and at the end of the program; the user hears of it once, however many writes fail: the first
// failure after the start, or after every file failed had been written again, is told, naming the
// folder, the reason and what to do. The message waits for the event loop: never inside the write
// that failed, a network tick or a hot key (TickGuard::afterTick). At the end of the program,
// when no event loop runs any more, tellNow() shows what still waits.

#include <QtCore/QString>

namespace platform::SettingsNotice {

/// A write of the settings file at path failed with errno error (any thread).
void failed(const QString& path, int error);
/// The settings file at path was written whole (any thread).
void written(const QString& path);
/// The start found the folder of the settings file at path unwritable (errno error, a full disk
/// or a read-only folder): returns the one message the start shows (text() with the start's
/// words: the program starts on the default settings) and counts path as failing, so that the
/// writes that fail after it tell nothing more until one succeeds.
QString unwritableAtStart(const QString& path, int error);
/// Whether some settings file lacks changes kept in memory.
bool unsaved();
/// Shows at once the message that waits for the event loop, if any (the end of the program).
void tellNow();
/// What the user is told of settings that cannot be saved in folder for errno error.
QString text(const QString& folder, int error);
/// Forgets every failure and a message that waits (tests).
void reset();

} // namespace platform::SettingsNotice
