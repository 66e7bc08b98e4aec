// The logs' lines go to their files on the log worker: the caller hands a line over and goes on,
// the lines of every caller reach a file in the order they came, none is lost when its owner goes
// or the program ends, and a log that cannot be written is told once per spell of failures, not
// once per line.

#include "platform/DebugOutput.h"
#include "platform/FileWorker.h"
#include "support/FaultyFileCalls.h"
#include "support/Gate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace {

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
}

/// Holds the log worker inside a job until opened, so what is handed over meanwhile waits.
class HeldLogWorker {
public:
    HeldLogWorker() {
        platform::LogAppender::post([this] { m_gate.wait(); });
        m_gate.awaitEntered();
    }
    ~HeldLogWorker() { open(); }
    void open() { m_gate.open(); }

private:
    testsupport::Gate m_gate;
};

/// The debugger output's lines while it lives (written from the log worker too).
class DebugLines {
public:
    DebugLines() {
        platform::DebugOutput::setSink([this](const QString& line) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_lines << line;
        });
    }
    ~DebugLines() { platform::DebugOutput::setSink({}); }
    QStringList take() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};

/// What a file holds against what it should, told briefly: how many lines, and where they part.
::testing::AssertionResult holds(const QString& path, const QByteArray& expected) {
    const QByteArray got = bytesOf(path);
    if (got == expected) return ::testing::AssertionSuccess();
    qsizetype at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure()
           << path.toStdString() << " holds " << got.count('\n') << " lines, not " << expected.count('\n')
           << "; from byte " << at << ": \"" << got.mid(at, 40).toStdString() << "\" where \""
           << expected.mid(at, 40).toStdString() << "\" was due";
}

QString noteOf(const QString& why) {
    return QStringLiteral("Test log: ") + why;
}

} // namespace

// Two loggers and a thread of their own writing one file quickly: the file holds every line in the
// order the calls came, also the lines of a logger that went before its lines were written.
TEST(LogAppender, LinesOfEveryCallerReachTheFileInTheOrderTheyCameAndNoneIsLost) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("logs/netlib.log")); // its folder made with it
    QByteArray expected;
    {
        platform::LogAppender first(noteOf);
        std::optional<platform::LogAppender> second(std::in_place, noteOf);
        HeldLogWorker held;
        for (int i = 0; i < 2000; ++i) {
            const QByteArray line = QByteArray(i % 3 == 0 ? "second " : "first ") + QByteArray::number(i) + '\n';
            (i % 3 == 0 ? *second : first).append(path, line);
            expected += line;
        }
        // The caller went on: nothing is in the file while the worker is held.
        EXPECT_FALSE(QFile::exists(path)) << "a line was written on the caller's thread";
        second.reset(); // a logger that goes leaves its lines to be written
        // A line handed over from another thread comes after those handed over before it.
        std::thread([&] { first.append(path, "from another thread\n"); }).join();
        expected += "from another thread\n";
        held.open();
        platform::LogAppender::flush();
    }
    EXPECT_TRUE(holds(path, expected));
}

// A log that cannot be written loses its lines (the caller goes on) and says so once on the
// debugger output, naming the file and the reason; once a line goes in, the next failure is told
// again. Each log has its spell of its own.
TEST(LogAppender, AFailingLogIsToldOncePerSpellWithTheFileAndTheReason) {
    struct Fault {
        const char* name;
        int error;
        std::function<void(testsupport::FaultyFileCalls&)> arm;
    };
    const Fault faults[] = {
        {"the folder is read-only", EROFS, [](testsupport::FaultyFileCalls& c) { c.readOnly(); }},
        {"the disk is full", ENOSPC, [](testsupport::FaultyFileCalls& c) { c.diskFull(); }},
        {"the file cannot be closed", EIO,
         [](testsupport::FaultyFileCalls& c) { c.add({testsupport::FaultyFileCalls::Call::Close, EIO}); }},
    };
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("ApplicationEvents.log"));
        const QString other = dir.filePath(QStringLiteral("data.log"));
        DebugLines debug;
        platform::LogAppender log(noteOf);
        platform::LogAppender otherLog(noteOf);
        log.append(path, "good 1\n");
        platform::LogAppender::flush();
        const auto spell = [&](int round) {
            testsupport::FaultyFileCalls calls;
            f.arm(calls);
            for (int i = 0; i < 5; ++i)
                log.append(path, "lost\n");
            otherLog.append(other, "lost\n");
            platform::LogAppender::flush(); // before the calls go
            const QStringList told = debug.take();
            ASSERT_EQ(told.size(), 2) << "round " << round << ": " << told.join(u'\n').toStdString();
            EXPECT_TRUE(told[0].startsWith(QStringLiteral("Test log: ")) &&
                        told[0].contains(QDir::toNativeSeparators(path)) &&
                        told[0].contains(platform::errorText(f.error)))
                << told[0].toStdString();
            EXPECT_TRUE(told[1].contains(QDir::toNativeSeparators(other))) << told[1].toStdString();
        };
        spell(1);
        log.append(path, "good 2\n");
        platform::LogAppender::flush();
        EXPECT_EQ(debug.take(), QStringList{}) << "a line that went in is not told";
        log.append(path, "good 3\n");
        otherLog.append(other, "good\n");
        platform::LogAppender::flush();
        spell(2); // a new spell: told again
        // A close that failed leaves its line in the file; any other fault, none.
        if (f.error == EIO)
            EXPECT_TRUE(holds(path, "good 1\nlost\nlost\nlost\nlost\nlost\ngood 2\ngood 3\n"
                                    "lost\nlost\nlost\nlost\nlost\n"));
        else
            EXPECT_TRUE(holds(path, "good 1\ngood 2\ngood 3\n"));
    }
}

// A program that ends (exit) while lines still wait for the log worker, held up by a slow disk:
// every line is in the file once the process has ended, in order.
TEST(LogAppenderDeathTest, LinesStillWaitingWhenTheProgramEndsAreWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own, its log worker not yet made
    // The ending process runs this test again from its start: the file is the one named here.
    static const char* const kFile = "HALVANE_TEST_LOG_AT_END";
    std::optional<QTemporaryDir> dir;
    if (!qEnvironmentVariableIsSet(kFile)) {
        dir.emplace();
        ASSERT_TRUE(dir->isValid());
        qputenv(kFile, QFile::encodeName(dir->filePath(QStringLiteral("netlib.log"))));
    }
    const QString path = qEnvironmentVariable(kFile);
    QByteArray expected;
    for (int i = 0; i < 1000; ++i)
        expected += "line " + QByteArray::number(i) + '\n';
    EXPECT_EXIT(
        {
            platform::LogAppender::post([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
            const platform::LogAppender log(noteOf);
            for (int i = 0; i < 1000; ++i)
                log.append(path, "line " + QByteArray::number(i) + '\n');
            // exit() skips the end of main: the folders of that process's own go first.
            QDir(QFileInfo(qEnvironmentVariable("HALVANE_LOG_DIR")).path()).removeRecursively();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    qunsetenv(kFile);
    EXPECT_TRUE(holds(path, expected));
}
