// The test programs' own folders: whatever folders the caller's environment names (the build
// sets some of them to folders outside the test's own for this program), every folder the
// program reads or writes lies in the test process's private folder.
#include "platform/Folders.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <gtest/gtest.h>

namespace {

TEST(PrivateFolders, EveryFolderTheProgramUsesIsTheTestProcesssOwn) {
    // The temporary folder is the private folder's "tmp"; the private folder is its parent.
    const QFileInfo temp(platform::Folders::tempFolder());
    ASSERT_EQ(temp.fileName(), QStringLiteral("tmp"));
    const QString root = QDir::cleanPath(temp.absolutePath());
    ASSERT_TRUE(QFileInfo(root).fileName().startsWith(QStringLiteral("halvane-test-"))) << root.toStdString();
    const struct {
        const char* what;
        QString folder;
    } cases[] = {
        {"the program's data folder (journals, kept motor values, trace log)", platform::Folders::commonAppDataFolder()},
        {"the settings folder", platform::Folders::userConfigFolder()},
        {"the library log folder", qEnvironmentVariable("HALVANE_LOG_DIR")},
        {"the configuration folder", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
        {"the data folder", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)},
        {"the cache folder", QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(QDir::cleanPath(c.folder).startsWith(root + u'/')) << c.folder.toStdString();
        EXPECT_FALSE(c.folder.contains(QStringLiteral("callers-"))) << c.folder.toStdString();
    }
    EXPECT_EQ(qEnvironmentVariable("HALVANE_SIM"), QString());
    EXPECT_FALSE(qEnvironmentVariableIsSet("HALVANE_CLOCK_SCALE"));
}

} // namespace
