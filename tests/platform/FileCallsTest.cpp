// A file written whole counts as written only when it is on the disk whole: a full disk, a sync
// that fails or a folder that cannot be written at any step leaves the file as it was, and no
// temporary file beside it; the lock of a folder keeps it for one copy of the program.

#include "../support/FaultyFileCalls.h"
#include "platform/FileCalls.h"
#include "platform/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

using testsupport::FaultyFileCalls;
using Call = FaultyFileCalls::Call;

namespace {

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

} // namespace

TEST(FileCalls, AFileIsReplacedOnlyWhenTheNewOneIsOnTheDiskWhole) {
    const struct {
        const char* what;
        FaultyFileCalls::Fault fault;
        const char* why; ///< the start of the reason given
    } cases[] = {
        {"the folder cannot be written", {Call::Create, EROFS}, "cannot make"},
        {"no permission", {Call::Create, EACCES}, "cannot make"},
        {"the disk is full at the first write", {Call::Write, ENOSPC}, "cannot write"},
        {"the disk fills up in the middle", {Call::Write, ENOSPC, 1}, "cannot write"},
        {"the sync fails (blocks the disk had no room for)", {Call::Sync, ENOSPC}, "cannot sync"},
        {"the rename is refused", {Call::Rename, EROFS}, "cannot rename to its place"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.json"));
    const QByteArray old = "the snapshot before";
    // Large enough for more than one write: a short write continues.
    const QByteArray next = QByteArray(3 * 1024 * 1024, 'x');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(old);
        }
        struct ShortWrites : FaultyFileCalls {
            ssize_t write(int fd, const void* data, size_t size) override {
                return FaultyFileCalls::write(fd, data, std::min<size_t>(size, 1024 * 1024));
            }
        } calls;
        calls.add(c.fault);
        int error = 0;
        QString why;
        EXPECT_FALSE(platform::writeWhole(path, next, error, why));
        EXPECT_EQ(error, c.fault.error);
        EXPECT_TRUE(why.startsWith(QLatin1String(c.why))) << why.toStdString();
        EXPECT_TRUE(why.endsWith(platform::errorText(c.fault.error))) << why.toStdString();
        EXPECT_EQ(contents(path), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.json")})
            << "no temporary file left";
        calls.clear();
        EXPECT_TRUE(platform::writeWhole(path, next, error, why)) << why.toStdString();
        EXPECT_EQ(contents(path), next);
    }
    // A folder is tried as writeWhole writes: a full disk fails the try with content, not an empty one.
    FaultyFileCalls full;
    full.diskFull();
    int error = 0;
    QString why;
    EXPECT_TRUE(platform::probeFolder(dir.path(), false, error, why)) << why.toStdString();
    EXPECT_FALSE(platform::probeFolder(dir.path(), true, error, why));
    EXPECT_EQ(error, ENOSPC);
    full.clear();
    full.readOnly();
    EXPECT_FALSE(platform::probeFolder(dir.path(), false, error, why));
    EXPECT_EQ(error, EROFS);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("file.json")});
}

TEST(FileCalls, AFoldersLockKeepsItForOneCopyAndNamesTheCopyHoldingIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::SingleInstance first(QStringLiteral("journal.json"), dir.path());
    ASSERT_TRUE(first.isFirst());
    EXPECT_TRUE(first.lockPath().startsWith(dir.path())) << "beside what it keeps, whatever the runtime folder";
    {
        platform::SingleInstance second(QStringLiteral("journal.json"), dir.path());
        EXPECT_FALSE(second.isFirst());
        EXPECT_EQ(second.holder(), QString::number(::getpid()));
    }
    QTemporaryDir other;
    platform::SingleInstance elsewhere(QStringLiteral("journal.json"), other.path());
    EXPECT_TRUE(elsewhere.isFirst()) << "another folder is another lock";
}
