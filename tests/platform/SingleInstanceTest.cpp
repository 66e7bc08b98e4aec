// One running copy at a time, and a copy that was killed never blocks the next.

#include "platform/SingleInstance.h"
#include "platform/DebugOutput.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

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
