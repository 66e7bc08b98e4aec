/*
 * Renames an unreadable file to a free timestamped name, either directly on the calling thread or
 * through the file worker.
 */
#include "platform/DamagedFile.h"

#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

#include <cerrno>

namespace platform::DamagedFile {

QString keepAsideHere(const QString& path, int* error) {
    const QString base = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    // POSIX rename silently replaces an existing target, so the name must be free before the call.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    if (FileCalls::instance().rename(QFile::encodeName(path), QFile::encodeName(aside)) == 0) return aside;
    if (error) *error = errno;
    return {};
}

QString keepAside(const QString& path) {
    QString kept;
    // The job writes kept by reference, which relies on runWaiting returning after the job has
    // finished.
    FileWorker::runWaiting([&] { kept = keepAsideHere(path); });
    return kept;
}

} // namespace platform::DamagedFile
