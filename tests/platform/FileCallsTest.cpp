// A file written whole counts as written only when it is on the disk whole: a full disk, a sync
// that fails or a folder that cannot be written at any step leaves the file as it was, and no
// temporary file beside it; the lock of a folder keeps it for one copy of the program.

#include "../support/FaultyFileCalls.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/SaveNotice.h"
#include "platform/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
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
        {"only the third write fails", FaultyFileCalls::nth(Call::Write, 3, EIO), "cannot write"},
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

// After the rename the new text is the file: a folder sync that fails then cannot give the old
// one back, and the save is reported as what it is, saved but not yet certain to survive a power
// cut (true, with the reason); a save that must survive one before its caller goes on (durableOnly)
// counts as failed. Either way the file holds the new text and nothing is left beside it.
TEST(FileCalls, AFolderSyncThatFailsAfterTheRenameIsSavedButNotYetCertain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.json"));
    QStringList traced;
    platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
    for (const bool durableOnly : {false, true}) {
        SCOPED_TRACE(durableOnly ? "durable only" : "any save");
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the text before");
        }
        platform::SaveNotice::reset();
        traced.clear();
        FaultyFileCalls calls;
        calls.add(FaultyFileCalls::nth(Call::FolderSync, 1, EIO));
        int error = 0;
        QString why;
        EXPECT_EQ(platform::writeWhole(path, "the new text", error, why, {.durableOnly = durableOnly}), !durableOnly);
        EXPECT_EQ(calls.failures(), 1);
        EXPECT_EQ(error, EIO);
        EXPECT_TRUE(why.startsWith(QLatin1String("cannot sync the folder"))) << why.toStdString();
        EXPECT_EQ(contents(path), QByteArray("the new text"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("file.json")});
        if (durableOnly) {
            EXPECT_TRUE(traced.isEmpty()) << "the caller tells: the save did not count";
        } else {
            EXPECT_EQ(traced, QStringList{platform::notSyncedText(path, EIO)}) << "said once, as what it is";
            EXPECT_TRUE(traced.join(u'\n').contains(QStringLiteral("not yet certain to survive a power cut")));
        }
        // The next save is synced: nothing more is said, and its result is plain.
        error = 0;
        why.clear();
        EXPECT_TRUE(platform::writeWhole(path, "the next text", error, why, {.durableOnly = durableOnly}));
        EXPECT_EQ(error, 0);
        EXPECT_EQ(traced.size(), durableOnly ? 0 : 1);
    }
    platform::DebugOutput::setSink({});
}

// Under a file-size limit (ulimit -f) a save is refused as on a full disk: with the signal the
// program ignores from its start, the write fails with EFBIG, the save says so with the advice of
// a full disk, and the file stays as it was; with the signal's default the process would end in
// the middle of the save.
TEST(FileCalls, AFileSizeLimitFailsASaveAsAFullDiskDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("axis.mtr"));
    const QByteArray old = "the motor file before";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    for (const bool ignored : {true, false}) {
        SCOPED_TRACE(ignored ? "the signal ignored, as the program does" : "the signal's default");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (ignored) platform::ignoreFileSizeSignal();
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            int error = 0;
            QString why;
            const bool written = platform::writeWhole(path, QByteArray(64 * 1024, 'x'), error, why);
            const bool asFullDisk = error == EFBIG && platform::troubleOf(error) == platform::FileTrouble::NoSpace &&
                                    platform::notSavedText(path, error).contains(QStringLiteral("Free some space"));
            ::_exit(!written && asFullDisk ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (ignored)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "refused as a full disk, told as one";
        else
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        EXPECT_EQ(contents(path), old);
        if (ignored) EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("axis.mtr")});
    }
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
