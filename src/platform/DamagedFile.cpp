#include "platform/DamagedFile.h"

#include "platform/FileCalls.h"
#include "platform/FileWorker.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

namespace platform::DamagedFile {

QString keepAside(const QString& path) {
    QString kept;
    FileWorker::runWaiting([&] {
        const QString base = path + QStringLiteral(".damaged-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        QString aside = base;
        for (int n = 2; QFile::exists(aside); ++n)
            aside = base + QStringLiteral("-%1").arg(n);
        if (FileCalls::instance().rename(QFile::encodeName(path), QFile::encodeName(aside)) == 0) kept = aside;
    });
    return kept;
}

} // namespace platform::DamagedFile
