// Leftovers of atomic saves that a killed program never finished.

#include "platform/InterruptedSaves.h"
#include "platform/DebugOutput.h"
#include "platform/SaveFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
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

    // A save in progress is in the journal; a finished one is gone from it.
    {
        platform::SaveFile save(motorFile);
        ASSERT_TRUE(save.open(QIODevice::WriteOnly));
        EXPECT_EQ(QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files).size(), 1);
        save.write("the new motor file");
        ASSERT_TRUE(save.commit());
    }
    EXPECT_TRUE(QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files).isEmpty());

    // A child process is killed in the middle of its save (no destructor runs).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto* save = new platform::SaveFile(motorFile);
        save->open(QIODevice::WriteOnly);
        save->write("half");
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files).size(), 1);

    // What such a save leaves: a full copy under "<file>.XXXXXX"; beside it a
    // file of the same pattern that belongs to another file.
    const QString leftover = motorFile + QStringLiteral(".Xy12Ab");
    const QString other = dir.filePath(QStringLiteral("axisB.mtr.Xy12Ab"));
    for (const QString& p : {leftover, other}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("copy");
    }
    const QStringList removed = platform::InterruptedSaves::removeJournaled();
    EXPECT_EQ(removed, QStringList{leftover});
    EXPECT_FALSE(QFile::exists(leftover));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_TRUE(QFile::exists(motorFile));
    EXPECT_TRUE(QDir(platform::InterruptedSaves::journalFolder()).entryList(QDir::Files).isEmpty());
}
