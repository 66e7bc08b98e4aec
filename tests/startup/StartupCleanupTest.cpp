// A start after a copy was killed: its instance lock and its unfinished saves do
// not stand in the way, and the unfinished saves are removed.

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/PROJECT.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/Clock.h"
#include "platform/FileWorker.h"
#include "platform/RegistryHive.h"
#include "platform/SingleInstance.h"
#include "support/OnConnectAnswer.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(StartupAfterAKilledCopy, StartsAndRemovesWhatTheKilledCopyLeft) {
    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    testsupport::OnConnectAnswer onConnect; // the motors ask on connection: "Yes"
    const QString settings = [] {
        netlib::XmlRegStore store;
        store.Open(QCoreApplication::applicationName());
        return store.FilePath();
    }();
    using platform::winreg::RegistryHive;
    const QStringList leftovers = {settings + QStringLiteral(".halvane-save-kQzPwX"),
                                   RegistryHive::userFile() + QStringLiteral(".halvane-save-AbCdEf"),
                                   RegistryHive::machineFile() + QStringLiteral(".halvane-save-x1Y2z3")};
    for (const QString& path : leftovers)
        writeFile(path, QByteArray(4096, '<'));
    // A file kept aside earlier and the user's own copies beside the files, however they are named.
    const QStringList untouchedFiles = {settings + QStringLiteral(".damaged-20261214-101010"),
                                        settings + QStringLiteral(".backup"), settings + QStringLiteral(".kQzPwX"),
                                        RegistryHive::userFile() + QStringLiteral(".before"),
                                        RegistryHive::machineFile() + QStringLiteral(".181226")};
    for (const QString& path : untouchedFiles)
        writeFile(path, "the user's");
    // The lock file of the killed copy, still naming it.
    const QString lock = platform::SingleInstance(QCoreApplication::applicationName()).lockPath();
    writeFile(lock, "4194301\n");

    ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
    EXPECT_TRUE(dialogs.shown.empty());
    // The removals run on the file workers that write each file; nothing waits for them.
    halvane::XmlRegShimware::SettingsStore().Flush();
    RegistryHive::flush();
    platform::FileWorker::shared().flush();
    for (const QString& path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    for (const QString& path : untouchedFiles)
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();

    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<frmHalvaneMain*>(w)) {
            m->close();
            delete m;
            break;
        }
    PROJECT::Shutdown();
    halvane::DebuggingFlags::resetTraceState();
    for (const QString& path : untouchedFiles)
        QFile::remove(path);
}
