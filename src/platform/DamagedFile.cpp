#include "platform/DamagedFile.h"

#include "platform/FileCalls.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

namespace platform::DamagedFile {

QString keepAside(const QString& path) {
    const QString base = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    return FileCalls::instance().rename(QFile::encodeName(path), QFile::encodeName(aside)) == 0 ? aside
                                                                                                : QString();
}

} // namespace platform::DamagedFile
