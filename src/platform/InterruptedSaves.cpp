#include "platform/InterruptedSaves.h"

#include "platform/DebugOutput.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace platform::InterruptedSaves {

QStringList removeFor(const QStringList& files) {
    QStringList removed;
    for (const QString& file : files) {
        if (file.isEmpty()) continue;
        const QFileInfo target(file);
        const QRegularExpression leftover(
            QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(target.fileName())));
        const QDir dir = target.absoluteDir();
        const QStringList candidates = dir.entryList({target.fileName() + QStringLiteral(".??????")},
                                                     QDir::Files | QDir::Hidden | QDir::NoSymLinks);
        for (const QString& name : candidates) {
            if (!leftover.match(name).hasMatch()) continue;
            const QString path = dir.filePath(name);
            if (QFile::remove(path)) {
                removed << path;
                DebugOutput::write(QStringLiteral("Removed %1, left by a save of %2 that did not finish")
                                       .arg(path, target.filePath()));
            }
        }
    }
    return removed;
}

} // namespace platform::InterruptedSaves
