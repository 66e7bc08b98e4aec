#include "platform/DamagedFile.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>

namespace platform::DamagedFile {

QString keepAside(const QString& path) {
    const QString base = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    for (int n = 2; QFile::exists(aside); ++n)
        aside = base + QStringLiteral("-%1").arg(n);
    return QFile::rename(path, aside) ? aside : QString();
}

} // namespace platform::DamagedFile
