#pragma once
// A file the program cannot read is kept aside, never overwritten: it is renamed
// to "<name>.damaged-<date>-<time>" (with "-2", "-3"... when that name is taken).

#include <QtCore/QString>

namespace platform::DamagedFile {

/// Renames path aside; returns the new path, or an empty text when it could not be renamed. On the
/// GUI thread the rename runs on the shared file worker while the event loop serves
/// (FileWorker::runWaiting): the caller tells the user where the file was kept once it is.
QString keepAside(const QString& path);

} // namespace platform::DamagedFile
