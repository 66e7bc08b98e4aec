#pragma once
// A file the program cannot read is kept aside, never overwritten: it is renamed
// to "<name>.damaged-<date>-<time>" (with "-2", "-3"... when that name is taken), so a
// damaged file set aside never replaces one set aside before. One rule for every file
// the program reads: the settings, the registry, the motors' journals, the simulated
// motors' kept values and the tuning document.

#include <QtCore/QString>

namespace platform::DamagedFile {

/// Renames path aside; returns the new path, or an empty text when it could not be renamed. On the
/// GUI thread the rename runs on the shared file worker while the event loop serves
/// (FileWorker::runWaiting): the caller tells the user where the file was kept once it is.
QString keepAside(const QString& path);

/// The same rename on the calling thread (a file worker's job that sets a file aside without
/// anyone waiting for it); error (when given) is the rename's errno when it fails.
QString keepAsideHere(const QString& path, int* error = nullptr);

} // namespace platform::DamagedFile
