/*
 * Resolves the folders the program uses: an environment variable comes first, then Qt's standard
 * location, then the home folder. Paths pass through QDir::cleanPath, so callers can add "/name"
 * without doubling a separator.
 */
#include "platform/Folders.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace platform::Folders {

namespace {
QString fromEnvOr(const char* name, QStandardPaths::StandardLocation location) {
    QString folder = qEnvironmentVariable(name);
    // A variable that is set but empty counts as not set.
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty()) folder = QDir::homePath();
    return QDir::cleanPath(folder);
}
} // namespace

QString userConfigFolder() {
    return fromEnvOr("HALVANE_CONFIG_DIR", QStandardPaths::GenericConfigLocation);
}

QString commonAppDataFolder() {
    return fromEnvOr("HALVANE_APPDATA_DIR", QStandardPaths::GenericDataLocation);
}

QString tempFolder() {
    return QDir::cleanPath(QDir::tempPath());
}

QString programFolder() {
    // Qt knows the executable's path through the application object; before one exists the current
    // folder stands in.
    if (QCoreApplication::instance()) return QDir::cleanPath(QCoreApplication::applicationDirPath());
    return QDir::cleanPath(QDir::currentPath());
}

QString programName() {
    QString name;
    if (QCoreApplication::instance()) name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    if (name.isEmpty()) name = QStringLiteral("Halvane");
    // "Halvane.EXE" gives "Halvane", while "halvane.1.2" stays as it is.
    if (name.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive)) name.chop(4);
    return name;
}

Qt::CaseSensitivity fileNameCase() {
#if defined(Q_OS_WIN) || defined(Q_OS_DARWIN)
    return Qt::CaseInsensitive;
#else
    return Qt::CaseSensitive;
#endif
}

} // namespace platform::Folders
