// Leftovers of atomic saves that a killed program never finished.

#include "platform/InterruptedSaves.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(InterruptedSaves, OnlyTheUnfinishedSavesOfTheGivenFilesAreRemoved) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"Halvane.xml", false},
        {"Halvane.xml.AbC123", true},
        {"Halvane.xml.qWeRtY", true},
        {"registry-user.json.ZxCvBn", true}, // its first save never finished: no file yet
        {"Halvane.xml.AbC12", false},
        {"Halvane.xml.AbC1234", false},
        {"Halvane.xml.Ab-123", false},
        {"Halvane.xml.damaged-20261214-101010", false},
        {"Other.xml.AbCdEf", false}, // not one of the given files
        {"Halvane.xmlXAbCdEf", false},
    };
    for (const auto& f : files) {
        QFile file(dir.filePath(QString::fromLatin1(f.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    QStringList traced;
    platform::DebugOutput::setSink([&](const QString& line) { traced << line; });
    const QStringList removed = platform::InterruptedSaves::removeFor(
        {dir.filePath(QStringLiteral("Halvane.xml")), dir.filePath(QStringLiteral("registry-user.json"))});
    platform::DebugOutput::setSink({});
    for (const auto& f : files)
        EXPECT_EQ(QFile::exists(dir.filePath(QString::fromLatin1(f.name))), !f.removed) << f.name;
    EXPECT_EQ(removed.size(), 3);
    EXPECT_EQ(traced.size(), 3);
}

namespace {

/// Calls f with the bytes of each write to the temporary file of a save of file (the file's name
/// and a dot), in place while it lives.
class AtEachWriteOf : public platform::FileCalls {
public:
    AtEachWriteOf(const QString& file, std::function<void(int fd, const void*, size_t)> f)
        : m_prefix(QFile::encodeName(file) + '.'), m_f(std::move(f)),
          m_before(platform::FileCalls::set(this)) {}
    ~AtEachWriteOf() override { platform::FileCalls::set(m_before); }
    int open(const QByteArray& path, int flags, mode_t mode) override {
        const int fd = platform::FileCalls::open(path, flags, mode);
        if (path.startsWith(m_prefix)) m_fd = fd;
        return fd;
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        if (fd == m_fd) m_f(fd, data, size);
        return platform::FileCalls::write(fd, data, size);
    }

private:
    QByteArray m_prefix;
    std::function<void(int, const void*, size_t)> m_f;
    platform::FileCalls* m_before;
    int m_fd = -1;
};

} // namespace

// A save of a user's file that a kill cut short: its journal entry stays, and
// the next start removes what the save left beside that file and nothing else.
TEST(InterruptedSaves, TheNextStartCleansBesideAUserFileWhoseSaveWasKilled) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString motorFile = dir.filePath(QStringLiteral("axisA.mtr"));
    {
        QFile f(motorFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("the motor file as it was");
    }
    platform::InterruptedSaves::removeJournaled(); // an empty journal to start from
    const auto entries = [] {
        return QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files);
    };

    // A save in progress is in the journal; a finished one is gone from it.
    {
        qsizetype during = -1;
        AtEachWriteOf look(motorFile, [&](int, const void*, size_t) { during = entries().size(); });
        int error = 0;
        QString why;
        ASSERT_TRUE(platform::writeWhole(motorFile, "the new motor file", error, why, {.userFile = true}));
        EXPECT_EQ(during, 1);
    }
    EXPECT_TRUE(entries().isEmpty());

    // A child process is killed in the middle of its save (no destructor runs).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtEachWriteOf kill(motorFile, [](int fd, const void* data, size_t size) {
            [[maybe_unused]] const ssize_t half = ::write(fd, data, size / 2);
            ::_exit(0);
        });
        int error = 0;
        QString why;
        platform::writeWhole(motorFile, "the motor file that never was", error, why, {.userFile = true});
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "killed in the middle of the write";
    ASSERT_EQ(entries().size(), 1);

    // What such a save leaves: a part of the text under "<file>.XXXXXX"; beside it a
    // file of the same pattern that belongs to another file.
    const QStringList left = QDir(dir.path()).entryList({QStringLiteral("axisA.mtr.??????")}, QDir::Files);
    ASSERT_EQ(left.size(), 1);
    const QString leftover = dir.filePath(left[0]);
    const QString other = dir.filePath(QStringLiteral("axisB.mtr.Xy12Ab"));
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("copy");
    }
    const QStringList removed = platform::InterruptedSaves::removeJournaled();
    EXPECT_EQ(removed, QStringList{leftover});
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(motorFile));
    QFile kept(motorFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("the new motor file")) << "the file the killed save was replacing";
    EXPECT_TRUE(entries().isEmpty());
}
