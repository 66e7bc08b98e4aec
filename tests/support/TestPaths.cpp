/*
 * Names picture files for tests; asking for a path also creates its folder.
 */
#include "TestPaths.h"

#include <QtCore/QDir>

namespace testsupport {
QString screensDir() {
    QString dir = qEnvironmentVariable("HALVANE_SCREENS");
    // An unset variable also reads as empty.
    if (dir.isEmpty())
        dir = QDir::temp().filePath(QStringLiteral("halvane-screens"));
    QDir().mkpath(dir);
    return dir;
}
QString screenPath(const QString& name) { return QDir(screensDir()).filePath(name + QStringLiteral(".png")); }
} // namespace testsupport
