#pragma once
#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace testsupport {

/// Points every folder the program reads from the environment at a temporary folder of this
/// test process's own for as long as it lives: the configuration, data and cache folders, the
/// program's data folder (the motors' journals, the simulated motors' kept values, the trace
/// log), its settings folder, the library log and the temporary folder (the tuning logs), so no
/// test reads or writes the folders of the user who runs the tests, whatever the caller's
/// environment names, nor those of a test process running beside it. The simulated network is
/// the built-in one, started from its scenario's values. Made before the application object.
class PrivateFolders {
public:
    PrivateFolders() {
        if (!m_root.isValid()) qFatal("No temporary folder of the test's own: %s", qPrintable(m_root.errorString()));
        const auto own = [this](const char* variable, const char* folder) {
            const QString path = m_root.filePath(QString::fromLatin1(folder));
            QDir().mkpath(path);
            qputenv(variable, QFile::encodeName(path));
        };
        own("XDG_CONFIG_HOME", "xdg_config_home");
        own("XDG_DATA_HOME", "xdg_data_home");
        own("XDG_CACHE_HOME", "xdg_cache_home");
        own("HALVANE_APPDATA_DIR", "appdata");
        own("HALVANE_CONFIG_DIR", "config");
        own("HALVANE_LOG_DIR", "logs");
        own("TMPDIR", "tmp");
        qputenv("HALVANE_SIM", "");
        qputenv("HALVANE_SIM_FRESH", "1");
        for (const char* name : {"HALVANE_CLOCK_SCALE", "HALVANE_TICK_REPORT"})
            qunsetenv(name);
    }
    /// The folder every path above lies in.
    QString root() const { return m_root.path(); }

private:
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/halvane-test-XXXXXX")};
};

} // namespace testsupport
