#include "ScopedEnv.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "support/Gate.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>


using namespace halvane;

using namespace halvane::DebuggingFlags;

namespace {

class TraceLog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_appData.emplace("HALVANE_APPDATA_DIR", m_dir.path());
        resetTraceState();
        setLogLineLimit(0);
        setLogClock([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
        platform::DebugOutput::setSink([this](const QString& line) { m_out << line; });
    }
    void TearDown() override {
        resetTraceState();
        setLogLineLimit(0);
        setLogClock({});
        platform::DebugOutput::setSink({});
        m_appData.reset();
    }
    QString makerPath(const QString& file) const { return m_dir.path() + QStringLiteral("/Dalvor/") + file; }
    /// The file once the lines handed over are in it (they are written on the log worker).
    static QByteArray read(const QString& path) {
        platform::LogAppender::flush();
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    platform::ScopedManualClock m_clock;
    QTemporaryDir m_dir;
    std::optional<testsupport::ScopedEnv> m_appData;
    QStringList m_out;
};

TEST_F(TraceLog, TraceLinesCarryElapsedAndDeltaMilliseconds) {
    m_clock.clock.advanceMs(5000); // before the first trace line: not counted
    DebugTrace(QStringLiteral("first"), -1);
    m_clock.clock.advanceUs(1234560);
    DebugTrace(QStringLiteral("second"), 1);
    m_clock.clock.advanceUs(800);
    DebugTrace(QStringLiteral("third"), 1);
    m_clock.clock.advanceMs(1234567.0);
    DebugTrace(QStringLiteral("fourth"), 1);
    const QStringList expected{
        QStringLiteral("0.0\t+0.0\tfirst"), QStringLiteral("1,234.6\t+1,234.6\tsecond"),
        QStringLiteral("1,235.4\t+0.8\tthird"), QStringLiteral("1,235,802.4\t+1,234,567.0\tfourth")};
    EXPECT_EQ(m_out, expected);
    EXPECT_FALSE(QFile::exists(makerPath(QStringLiteral("Halvane.log")))); // no log without OpenTraceLog
}

TEST_F(TraceLog, MaskMustMeetTheFlagsAndBitZeroIsAlwaysOn) {
    struct Case {
        qint32 flags;
        qint32 mask;
        bool traced;
    };
    const Case cases[] = {{0, 0, false},          {0, 1, true},          {0, 9, true},
                          {0, 11, true},          {0, -1, true},         {0, 0x40, false},
                          {0x40, 0x400040, true}, {0x40, 0x2000, false}, {0x2000, 0x2000, true}};
    for (const Case& c : cases) {
        m_out.clear();
        SetDebugFlags(c.flags);
        DebugTrace(QStringLiteral("x"), c.mask);
        EXPECT_EQ(m_out.size(), c.traced ? 1 : 0) << c.flags << " " << c.mask;
    }
    SetDebugFlags(0);
    EXPECT_EQ(GetDebugFlags(), 1);
    SetDebugFlags(6);
    EXPECT_EQ(GetDebugFlags(), 7);
}

TEST_F(TraceLog, LogAppendsDatedLinesToTheLogOfEarlierRuns) {
    ASSERT_TRUE(QDir().mkpath(makerPath({})));
    {
        QFile earlier(makerPath(QStringLiteral("Halvane.log")));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier run\r\n");
    }
    SetDebugFlags(0x400000);
    ASSERT_TRUE(OpenTraceLog(QStringLiteral("Halvane")));
    EXPECT_EQ(traceLogPath(), makerPath(QStringLiteral("Halvane.log")));
    DebugTrace(QStringLiteral("Project.Main execution time=12.5"), 0x400040);
    WriteLog(QStringLiteral("plain"), QStringLiteral("MsgForm"));
    EXPECT_EQ(read(traceLogPath()),
              QByteArray("earlier run\r\n"
                         "2024-03-05 14:07:09: 0.0\t+0.0\tProject.Main execution time=12.5\r\n"
                         "2024-03-05 14:07:09 MsgForm: plain\r\n"));
    EXPECT_EQ(m_out.size(), 1); // the debugger output gets the trace line, not the plain log line
}

TEST_F(TraceLog, FullLogRollsOverToOldReplacingAnEarlierOld) {
    setLogLineLimit(3);
    ASSERT_TRUE(QDir().mkpath(makerPath({})));
    {
        QFile stale(makerPath(QStringLiteral("tool.logview.old")));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale\r\n");
    }
    // Every ".log" of the name becomes ".old" for the previous log.
    ASSERT_TRUE(OpenTraceLog(QStringLiteral("tool.logview")));
    for (int i = 1; i <= 3; ++i)
        WriteLog(QStringLiteral("line %1").arg(i), {});
    EXPECT_EQ(read(makerPath(QStringLiteral("tool.oldview.old"))), QByteArray("<missing>"));
    WriteLog(QStringLiteral("line 4"), {});
    EXPECT_EQ(read(makerPath(QStringLiteral("tool.oldview.old"))),
              QByteArray("2024-03-05 14:07:09: line 1\r\n2024-03-05 14:07:09: line 2\r\n"
                         "2024-03-05 14:07:09: line 3\r\n"));
    EXPECT_EQ(read(makerPath(QStringLiteral("tool.logview.log"))),
              QByteArray("2024-03-05 14:07:09: line 4\r\n"));
    EXPECT_EQ(read(makerPath(QStringLiteral("tool.logview.old"))), QByteArray("stale\r\n")); // not ours

    // The new log rolls over after as many lines again, replacing the previous .old.
    for (int i = 5; i <= 7; ++i)
        WriteLog(QStringLiteral("line %1").arg(i), {});
    EXPECT_EQ(read(makerPath(QStringLiteral("tool.oldview.old"))),
              QByteArray("2024-03-05 14:07:09: line 4\r\n2024-03-05 14:07:09: line 5\r\n"
                         "2024-03-05 14:07:09: line 6\r\n"));
    EXPECT_EQ(read(makerPath(QStringLiteral("tool.logview.log"))),
              QByteArray("2024-03-05 14:07:09: line 7\r\n"));
}

namespace {

/// The system's file calls, a removal held until the test lets it go: a slow disk in the middle of
/// a roll-over on the log worker.
class HeldRemoval : public platform::FileCalls {
public:
    HeldRemoval() { m_before = platform::FileCalls::set(this); }
    ~HeldRemoval() override {
        release();
        platform::FileCalls::set(m_before);
    }
    int unlink(const QByteArray& path) override {
        m_gate.wait();
        return platform::FileCalls::unlink(path);
    }
    void awaitEntered() { m_gate.awaitEntered(); }
    void release() { m_gate.open(); }

private:
    platform::FileCalls* m_before = nullptr;
    testsupport::Gate m_gate;
};

} // namespace

// Lines traced while the log worker rolls the log over (its old log being removed on a slow disk)
// go into the new log after it: the log is open for them all along.
TEST_F(TraceLog, LinesTracedWhileTheLogRollsOverGoIntoTheNewLog) {
    setLogLineLimit(2);
    ASSERT_TRUE(OpenTraceLog(QStringLiteral("Halvane")));
    WriteLog(QStringLiteral("one"), {});
    WriteLog(QStringLiteral("two"), {});
    {
        HeldRemoval slow;
        WriteLog(QStringLiteral("three"), {}); // past the limit: the roll-over begins
        slow.awaitEntered();
        EXPECT_TRUE(traceLogOpen());
        WriteLog(QStringLiteral("four"), {});
        slow.release();
        platform::LogAppender::flush();
    }
    EXPECT_EQ(read(makerPath(QStringLiteral("Halvane.old"))),
              QByteArray("2024-03-05 14:07:09: one\r\n2024-03-05 14:07:09: two\r\n"));
    EXPECT_EQ(read(makerPath(QStringLiteral("Halvane.log"))),
              QByteArray("2024-03-05 14:07:09: three\r\n2024-03-05 14:07:09: four\r\n"));
    EXPECT_TRUE(m_out.isEmpty()) << m_out.join(u'\n').toStdString();
}

TEST_F(TraceLog, AFailedRollOverClosesTheLogButTracingGoesOn) {
    setLogLineLimit(1);
    ASSERT_TRUE(OpenTraceLog(QStringLiteral("Halvane")));
    WriteLog(QStringLiteral("one"), {});
    // A folder in the place of the previous log cannot be deleted as a file.
    ASSERT_TRUE(QDir().mkpath(makerPath(QStringLiteral("Halvane.old/blocker"))));
    DebugTrace(QStringLiteral("two"), -1);
    platform::LogAppender::flush();
    EXPECT_FALSE(traceLogOpen());
    // The trace line, and once the log's failure with the file it could not move aside.
    ASSERT_EQ(m_out.size(), 2);
    EXPECT_TRUE(m_out[1].startsWith(QStringLiteral("Trace log: cannot remove ")) &&
                m_out[1].contains(makerPath(QStringLiteral("Halvane.old"))))
        << m_out[1].toStdString();
    DebugTrace(QStringLiteral("three"), -1);
    EXPECT_EQ(m_out.size(), 3);
    EXPECT_EQ(read(makerPath(QStringLiteral("Halvane.log"))), QByteArray("2024-03-05 14:07:09: one\r\n"));
}

TEST_F(TraceLog, OpeningALogThatCannotBeCreatedRaises) {
    ASSERT_TRUE(QDir().mkpath(makerPath(QStringLiteral("Busy.log")))); // a folder where the file should be
    EXPECT_THROW(OpenTraceLog(QStringLiteral("Busy")), std::exception);
    EXPECT_FALSE(traceLogOpen());
}

} // namespace
