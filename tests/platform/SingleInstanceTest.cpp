// One running copy at a time, and a copy that was killed never blocks the next; the lock is the
// file its path names, also when that file is removed or replaced.

#include "platform/SingleInstance.h"
#include "../support/ScopedEnv.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

/// One name for this test run (the forked copy must use the same).
QString lockName() {
    static const QString name = QStringLiteral("halvane-instance-test-%1").arg(::getpid());
    return name;
}

/// A second process that takes the lock and then waits to be killed.
pid_t copyHoldingTheLock() {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        platform::SingleInstance copy(lockName());
        const char answer = copy.isFirst() ? '1' : '0';
        [[maybe_unused]] const ssize_t w = ::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    [[maybe_unused]] const ssize_t r = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    return answer == '1' ? child : -1;
}

} // namespace

TEST(SingleInstance, ARunningCopyIsRefusedAndAKilledOneIsNot) {
    lockName();
    QStringList traced;
    platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
    const pid_t other = copyHoldingTheLock();
    ASSERT_GT(other, 0);
    {
        platform::SingleInstance second(lockName());
        EXPECT_FALSE(second.isFirst());
    }
    // Killed, and not yet collected by its parent (a zombie that still has its process id).
    ASSERT_EQ(::kill(other, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, other, &info, WEXITED | WNOWAIT), 0);
    {
        platform::SingleInstance next(lockName());
        EXPECT_TRUE(next.isFirst());
        EXPECT_TRUE(next.tookOverStaleLock());
        ASSERT_EQ(traced.size(), 1);
        EXPECT_TRUE(traced[0].contains(QString::number(other))) << traced[0].toStdString();
        // While it runs, the next copy is refused again.
        platform::SingleInstance another(lockName());
        EXPECT_FALSE(another.isFirst());
    }
    ::waitpid(other, nullptr, 0);
    // A copy that ended normally leaves nothing stale.
    platform::SingleInstance clean(lockName());
    EXPECT_TRUE(clean.isFirst());
    EXPECT_FALSE(clean.tookOverStaleLock());
    platform::DebugOutput::setSink({});
    QFile::remove(clean.lockPath());
}

TEST(SingleInstance, ALockFileLeftBehindNeverBlocksWhateverItHolds) {
    // What a copy that died without unlocking may have left: its process id (now used by
    // another process, here this test's parent), the lock of a copy from another boot of a
    // machine whose host name changed since, or a half-written file.
    const QByteArray parent = QByteArray::number(static_cast<qint64>(::getppid()));
    const QByteArray self = QByteArray::number(static_cast<qint64>(::getpid()));
    const QByteArray leftovers[] = {
        parent + "\n",
        self + "\nplatform_tests\nan-old-host-name\n0123456789abcdef\nfedcba9876543210\n",
        "12",
        "",
    };
    for (const QByteArray& left : leftovers) {
        SCOPED_TRACE(left.toStdString());
        const QString path = platform::SingleInstance(lockName()).lockPath();
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(left);
        f.close();
        platform::SingleInstance next(lockName());
        EXPECT_TRUE(next.isFirst());
        EXPECT_EQ(next.tookOverStaleLock(), !left.isEmpty());
    }
    QFile::remove(platform::SingleInstance(lockName()).lockPath());
}

namespace {

/// File calls under which the lock file's path is made to name a new file once, right before
/// the lock is taken: as a copy that removes the file (or another tool) and one that makes it again
/// would, between another copy's open and its lock.
class ReplacedBeforeTheLock : public platform::FileCalls {
public:
    explicit ReplacedBeforeTheLock(QString path)
        : m_path(std::move(path)) {
        m_before = platform::FileCalls::set(this); // once every member is made: calls may come at once
    }
    ~ReplacedBeforeTheLock() override { platform::FileCalls::set(m_before); }
    int flock(int fd, int operation) override {
        if (!m_done && (operation & LOCK_EX)) {
            m_done = true;
            QFile::remove(m_path);
            QFile made(m_path);
            if (made.open(QIODevice::WriteOnly)) made.close();
        }
        return platform::FileCalls::flock(fd, operation);
    }
    bool replaced() const { return m_done; }

private:
    QString m_path;
    platform::FileCalls* m_before = nullptr;
    bool m_done = false;
};

} // namespace

TEST(SingleInstance, TheLockIsTheFileItLockedWhateverBecomesOfItsPath) {
    QTemporaryDir runtime, folder;
    ASSERT_TRUE(runtime.isValid() && folder.isValid());
    // The lock without a folder of its own is in the runtime folder: this test's.
    testsupport::ScopedEnv xdg("XDG_RUNTIME_DIR", runtime.path());
    const QString name = QStringLiteral("replaced");
    const QString runtimeLock = QDir(runtime.path()).filePath(QStringLiteral("replaced.lock"));
    {
        SCOPED_TRACE("the path names another file between the open and the lock");
        ReplacedBeforeTheLock calls(runtimeLock);
        platform::SingleInstance first(name);
        ASSERT_TRUE(calls.replaced());
        EXPECT_TRUE(first.isFirst());
        EXPECT_EQ(first.lockPath(), runtimeLock);
        platform::SingleInstance second(name);
        EXPECT_FALSE(second.isFirst()) << "the first holds the file its path names";
    }
    {
        SCOPED_TRACE("the lock file removed while its copy runs, a folder of its own");
        platform::SingleInstance first(name, folder.path());
        ASSERT_TRUE(first.isFirst());
        ASSERT_TRUE(QFile::remove(first.lockPath()));
        {
            platform::SingleInstance second(name, folder.path());
            EXPECT_FALSE(second.isFirst()) << "the folder is held";
        }
        // The holder takes its path again: a copy is then refused with its process id.
        EXPECT_TRUE(first.keep());
        platform::SingleInstance third(name, folder.path());
        EXPECT_FALSE(third.isFirst());
        EXPECT_EQ(third.holder(), QString::number(::getpid()));
    }
    {
        SCOPED_TRACE("the lock file removed while its copy runs, in the runtime folder");
        platform::SingleInstance first(name);
        ASSERT_TRUE(first.isFirst());
        ASSERT_TRUE(QFile::remove(first.lockPath()));
        EXPECT_TRUE(first.keep());
        platform::SingleInstance second(name);
        EXPECT_FALSE(second.isFirst()) << "taken again before the second copy";
        EXPECT_EQ(second.holder(), QString::number(::getpid()));
    }
    {
        SCOPED_TRACE("the lock file removed while its copy runs, in the runtime folder, and not taken again yet");
        platform::SingleInstance first(name);
        ASSERT_TRUE(first.isFirst());
        ASSERT_TRUE(QFile::remove(first.lockPath()));
        platform::SingleInstance second(name);
        EXPECT_FALSE(second.isFirst()) << "the path's lock is held whatever became of its file";
    }
    {
        SCOPED_TRACE("the folder of its own renamed while its copy runs");
        const QString own = QDir(folder.path()).filePath(QStringLiteral("journal"));
        const QString renamed = QDir(folder.path()).filePath(QStringLiteral("journal-renamed"));
        ASSERT_TRUE(QDir().mkpath(own));
        platform::SingleInstance first(name, own);
        ASSERT_TRUE(first.isFirst());
        ASSERT_TRUE(QDir().rename(own, renamed));
        {
            // A copy started at the path makes a new folder there: it is not let in.
            platform::SingleInstance second(name, own);
            EXPECT_FALSE(second.isFirst()) << "the path is held by the first copy";
        }
        // The holder locks the folder now at its path, and its lock file there.
        EXPECT_TRUE(first.keep());
        EXPECT_TRUE(QFile::exists(QDir(own).filePath(QStringLiteral("replaced.lock"))));
        platform::SingleInstance third(name, own);
        EXPECT_FALSE(third.isFirst());
        EXPECT_EQ(third.holder(), QString::number(::getpid()));
    }
}

TEST(SingleInstance, AHolderWhoseFolderAtThePathIsHeldByAnotherLosesTheLock) {
    // The folder renamed, and a new one at the path locked as a folder by another holder (as a copy whose
    // name lock is not in the way would): the first copy's keep() says the lock is lost.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString own = QDir(folder.path()).filePath(QStringLiteral("journal"));
    ASSERT_TRUE(QDir().mkpath(own));
    platform::SingleInstance first(QStringLiteral("moved"), own);
    ASSERT_TRUE(first.isFirst());
    ASSERT_TRUE(QDir().rename(own, own + QStringLiteral("-renamed")));
    ASSERT_TRUE(QDir().mkpath(own));
    const int other = ::open(QFile::encodeName(own).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(first.keep());
    EXPECT_FALSE(first.keep()) << "and stays lost";
    ::close(other);
}
