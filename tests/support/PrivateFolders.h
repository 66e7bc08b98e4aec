#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace testsupport {

/// Points this test process's configuration, data and cache folders at a temporary folder
/// of its own for as long as it lives, so no test reads or writes the settings, the
/// simulated motors' kept values or the logs of the user who runs the tests, nor those of
/// a test process running beside it. Made before the application object.
class PrivateFolders {
public:
    PrivateFolders() {
        if (!m_root.isValid()) return; // the user's folders, as without it
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString folder = m_root.filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(folder);
            qputenv(name, QFile::encodeName(folder));
        }
    }

private:
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/halvane-test-XXXXXX")};
};

} // namespace testsupport
