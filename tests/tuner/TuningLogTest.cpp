// The tuning log (its folder, header, lines, rolling) and the tuner's debug output.
#include "TunerFixture.h"

#include "halvane/tuninglog/TuningLogRow.h"

#include <QtCore/QDateTime>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>

#include <chrono>
#include <csignal>
#include <future>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace halvane;
using namespace tunertest;

namespace {

// Checks what the tuning log leaves on disk and what the tuner sends as debug output. Lines are
// handed to a shared writer, which appends them later on its own thread, so the tests write
// through the tuner's log, flush, and then compare the numbered files, where file 0 is the current
// one. The helpers flush first for the same reason: a look at a file without it could miss lines
// still queued. Rolling, crash remains and slow files are set up by placing files directly in the
// log folder.
class TuningLogFiles : public TunerFixture {
public:
    QString path(int n) const { return TuningLog::filePath(n); }
    QByteArray read(int n) const {
        // Without the flush a line just written could still be queued and be missing here. A file
        // that cannot be opened reads as empty, the same as an empty one.
        halvane::TuningLogWriter::shared()->flush();
        QFile f(path(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    /// File n holding its number, made size bytes long when size is given.
    void make(int n, qint64 size = -1) {
        // Lines still queued must reach the old file first, or they would land behind the content
        // placed here.
        halvane::TuningLogWriter::shared()->flush();
        QDir().mkpath(TuningLog::folder());
        QFile f(path(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(n));
        // Growing the file this way gives it an exact length without writing that many bytes; the
        // number stays at its start.
        if (size >= 0) ASSERT_TRUE(f.resize(size));
    }
    TuningLog& log() { return tuner->context().log(); }
};

TEST_F(TuningLogFiles, TheFirstLineMakesTheFolderAndTheHeader) {
    start();
    // Looked at before any line is written, since the first line is what creates the folder.
    ASSERT_FALSE(QFileInfo::exists(TuningLog::folder()));
    EXPECT_TRUE(TuningLog::folder().startsWith(tempDir())) << "the log follows the temporary folder";
    log().comment() = QStringLiteral("why it moved on");
    log().WriteLogLine(QStringLiteral("Kv Kp Setup"));
    log().WriteLogLine(QStringLiteral("Debug"));
    const QByteArray text = read(0);
    ASSERT_TRUE(text.endsWith("\r\n"));
    // The last CR LF is taken off first, so the split gives exactly three pieces and no empty one.
    // The third piece then has no CR left, which is why it is not chopped further down while the
    // first two are.
    const QList<QByteArray> lines = text.left(text.size() - 2).split('\n');
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray& l : lines.mid(0, 2))
        EXPECT_TRUE(l.endsWith('\r'));
    const QStringList header = QString::fromLatin1(lines[0].chopped(1)).split(QLatin1Char('\t'));
    EXPECT_EQ(header, TuningLog::columns());
    ASSERT_EQ(header.size(), 56);
    EXPECT_EQ(header.first(), QStringLiteral("MsgType"));
    // Columns 44 and 50 carry the same title, so a column is identified by its position and not by
    // its name.
    EXPECT_EQ(header[44], QStringLiteral("StepResonStartRefCrossPct"));
    EXPECT_EQ(header[50], QStringLiteral("StepResonStartRefCrossPct"));
    EXPECT_EQ(header.last(), QStringLiteral("Comment"));

    const QStringList first = QString::fromLocal8Bit(lines[1].chopped(1)).split(QLatin1Char('\t'));
    const QStringList second = QString::fromLocal8Bit(lines[2]).split(QLatin1Char('\t'));
    ASSERT_EQ(first.size(), 56);
    ASSERT_EQ(second.size(), 56);
    EXPECT_EQ(first[0], QStringLiteral("Kv Kp Setup"));
    EXPECT_EQ(first[5], QStringLiteral("Axis A"));
    EXPECT_EQ(first[8], node()->ModelText());
    EXPECT_EQ(first[19], QString::number(value(1))) << "Kv";
    EXPECT_EQ(first[11], QStringLiteral("-1.000")) << "no settling time yet, three decimals";
    EXPECT_EQ(first[34], QStringLiteral("10")) << "resonance threshold";
    EXPECT_EQ(first[44], first[50]);
    EXPECT_EQ(first[46], QStringLiteral("230"));
    EXPECT_EQ(first[55], QStringLiteral("why it moved on"));
    // The comment was set once, before the first line. Writing that line used it up, so the second
    // has an empty last field.
    EXPECT_EQ(second[55], QString()) << "a comment stands on one line";
}

TEST_F(TuningLogFiles, ALongFileIsRolledBeforeTheNextLine) {
    start();
    // The limit itself still counts as short enough: at kRollBytes the line is appended, and one
    // byte more moves the file to number 1.
    make(0, TuningLog::kRollBytes);
    log().WriteLogLine(QStringLiteral("Debug"));
    log().flush();
    EXPECT_FALSE(QFileInfo::exists(path(1))) << "exactly the limit is appended to";
    EXPECT_GT(QFileInfo(path(0)).size(), TuningLog::kRollBytes);
    make(0, TuningLog::kRollBytes + 1);
    log().WriteLogLine(QStringLiteral("Debug"));
    log().flush();
    // The unchanged size shows that the roll came before the line: nothing was added to the old
    // file.
    EXPECT_EQ(QFileInfo(path(1)).size(), TuningLog::kRollBytes + 1);
    EXPECT_TRUE(read(0).startsWith("MsgType\t")) << "a new file with its header";
}

TEST_F(TuningLogFiles, RollingShiftsTheFilesAndKeepsGaps) {
    start();
    // With each file holding its own number, a shift by one shows as file n holding n - 1.
    for (int n = 0; n < TuningLog::kFiles; ++n)
        make(n);
    log().RollLogFiles();
    EXPECT_FALSE(QFileInfo::exists(path(0)));
    for (int n = 1; n < TuningLog::kFiles; ++n)
        EXPECT_EQ(read(n), QByteArray::number(n - 1)) << n;
    EXPECT_FALSE(QFileInfo::exists(path(21)));

    for (int n = 1; n < TuningLog::kFiles; ++n)
        QFile::remove(path(n));
    make(0);
    make(5);
    // Only files 0 and 5 exist now, so they must become 1 and 6 with nothing made for the numbers
    // between.
    tuner->RollLogFiles();
    QList<int> present;
    for (int n = 0; n <= TuningLog::kFiles; ++n)
        if (QFileInfo::exists(path(n))) present << n;
    EXPECT_EQ(present, (QList<int>{1, 6}));
    EXPECT_EQ(read(6), "5");
}

TEST_F(TuningLogFiles, LinesAndRollsReachTheFilesInTheOrderTheyCame) {
    start();
    for (const char* tag : {"A", "B", "C"}) {
        log().comment() = QLatin1String(tag);
        log().WriteLogLine(QStringLiteral("Debug"));
    }
    // No flush comes before the roll, so A, B and C may still be queued. The roll has to take its
    // place behind them, or some would end up in the new file.
    tuner->RollLogFiles(); // the monitor's button, between two lines
    for (const char* tag : {"D", "E"}) {
        log().comment() = QLatin1String(tag);
        log().WriteLogLine(QStringLiteral("Debug"));
    }
    // Gives the last column of each line, the header's title included. The empty piece after the
    // final LF is skipped and the CR is cut off.
    auto comments = [&](int n) {
        QStringList out;
        for (const QByteArray& line : read(n).split('\n'))
            if (!line.isEmpty()) out << QString::fromLocal8Bit(line.chopped(1)).section(QLatin1Char('\t'), 55);
        return out;
    };
    EXPECT_EQ(comments(1), (QStringList{"Comment", "A", "B", "C"}));
    EXPECT_EQ(comments(0), (QStringList{"Comment", "D", "E"}));
}

TEST_F(TuningLogFiles, WritingALineNeverWaitsForTheFile) {
    start();
    // A current file that cannot be appended to until someone reads it (a pipe): the tick
    // that writes a line must not be held up by it.
    QDir().mkpath(TuningLog::folder());
    const QByteArray fifo = QFile::encodeName(path(0));
    // Opening a pipe for writing blocks until a reader opens it, so it stands in for a file that
    // is slow to take a line.
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    // A write to a pipe whose reader has closed raises SIGPIPE, which by default would end the
    // test program.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread reader([&] {
        // Lets a writer that did wait go on after a second.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        // Without O_NONBLOCK this open would itself block until a writer came, and the reads would
        // block while the pipe is empty.
        const int fd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        char buffer[4096];
        for (int i = 0; i < 20; ++i) {
            while (::read(fd, buffer, sizeof buffer) > 0) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ::close(fd);
    });
    QElapsedTimer took;
    took.start();
    log().WriteLogLine(QStringLiteral("Debug"));
    const qint64 ms = took.elapsed();
    reader.join();
    // The limit lies between a hand-over, which takes almost no time, and the one second a caller
    // writing the file itself would wait for the reader.
    EXPECT_LT(ms, 500) << "the line was handed over, not written in the caller";
    log().flush();
    QFile::remove(path(0));
}

TEST_F(TuningLogFiles, ALineShowsTheValuesAndTimeOfItsWritingThoughTheWriterMakesItLater) {
    start();
    // The writer's thread is held for over a second by a line of another folder that it is making.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // The callable runs on the writer's thread and blocks there, so the two lines below stay
    // queued behind it. Its own folder keeps the held line out of file 0. A shared future can be
    // copied along with the callable, a plain one only moved.
    TuningLogWriter::shared()->append(dir.filePath(QStringLiteral("held/")), QByteArray(), [released] {
        released.wait();
        return QByteArray("held\r\n");
    });
    const double kv = value(1);
    log().WriteLogLine(QStringLiteral("Before"));
    // Changed while the first line is still queued: values read only when the writer makes the
    // line would show kv + 7 in both.
    param(1)->Value()->setDblValue(kv + 7);
    const TuningLogRow none;
    // The time column's text is taken just before and just after the write, because the clock may
    // move on between the two; either is accepted.
    const QString timeBefore = TuningLog::fields(QString(), none, QString(), QDateTime::currentMSecsSinceEpoch())[4];
    log().WriteLogLine(QStringLiteral("After"));
    const QString timeAfter = TuningLog::fields(QString(), none, QString(), QDateTime::currentMSecsSinceEpoch())[4];
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // This must come before read(), whose flush would otherwise wait for the held line.
    release.set_value();

    const QList<QByteArray> lines = read(0).split('\n');
    ASSERT_EQ(lines.size(), 4) << "the header, two lines and the end";
    const QStringList before = QString::fromLocal8Bit(lines[1].chopped(1)).split(QLatin1Char('\t'));
    const QStringList after = QString::fromLocal8Bit(lines[2].chopped(1)).split(QLatin1Char('\t'));
    ASSERT_EQ(before.size(), 56);
    ASSERT_EQ(after.size(), 56);
    EXPECT_EQ(before[19], QString::number(kv)) << "Kv when the first line was written";
    EXPECT_EQ(after[19], QString::number(kv + 7)) << "Kv when the second line was written";
    EXPECT_TRUE(after[4] == timeBefore || after[4] == timeAfter)
        << "the time the line was written (" << timeBefore.toStdString() << "), not when the writer made it ("
        << after[4].toStdString() << ")";
}

TEST_F(TuningLogFiles, ALineCutShortByACrashIsDroppedSoTheLogKeepsWholeLines) {
    start();
    const QByteArray header = TuningLog::columns().join(QLatin1Char('\t')).toLocal8Bit() + "\r\n";
    log().WriteLogLine(QStringLiteral("Before"));
    // One complete line with its CR LF, used below to build files as a crash could leave them.
    const QByteArray whole = read(0).mid(header.size());
    ASSERT_TRUE(whole.startsWith("Before\t") && whole.endsWith("\r\n"));
    const struct {
        const char* what;
        QByteArray left;
        QByteArray kept;
    } cases[] = {
        {"a line cut inside its fields", header + whole + "Kv Kp Setup\t3\t12", header + whole},
        {"a line cut between its CR and LF", header + whole + whole.chopped(1), header + whole},
        {"a file made but never written", "", header},
        {"a header cut short", header.left(20), header},
    };
    for (const auto& c : cases) {
        {
            QFile f(path(0));
            // Replaces the file behind the writer's back. Nothing is queued at this point, as the
            // read before it has flushed.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.left);
        }
        log().WriteLogLine(QStringLiteral("After"));
        const QByteArray text = read(0);
        EXPECT_TRUE(text.startsWith(c.kept)) << c.what;
        const QList<QByteArray> lines = text.mid(c.kept.size()).split('\n');
        // One line gives two pieces, the second being the empty one after its LF.
        ASSERT_EQ(lines.size(), 2) << c.what << ": one new line";
        EXPECT_TRUE(lines[0].startsWith("After\t") && lines[0].endsWith('\r')) << c.what;
        // 55 tabs make 56 fields: the new line is not joined to what was left of the cut one.
        EXPECT_EQ(lines[0].count('\t'), 55) << c.what;
    }
}

TEST_F(TuningLogFiles, DebugOutputCarriesTheTunersName) {
    start();
    traces.clear();
    debug.clear();
    tuner->DebugPrint(QStringLiteral(".NetRefs must be a Zuq2AppObj"));
    tuner->DebugPrint(QStringLiteral("Stop Tuning"));
    ASSERT_EQ(traces.size(), 2);
    // A text starting with a dot follows the name directly, like a member; other text is set off
    // by a blank. The debug list below gets the text without the name.
    EXPECT_TRUE(traces[0].endsWith(QStringLiteral("\ttoolAutoTune.NetRefs must be a Zuq2AppObj")))
        << traces[0].toStdString();
    EXPECT_TRUE(traces[1].endsWith(QStringLiteral("\ttoolAutoTune Stop Tuning"))) << traces[1].toStdString();
    EXPECT_EQ(debug,
              (QStringList{QStringLiteral(".NetRefs must be a Zuq2AppObj"), QStringLiteral("Stop Tuning")}));
    debug.clear();
    tuner->PrintWaitConditions();
    EXPECT_EQ(debug,
              (QStringList{QStringLiteral("WaitForScope = False"), QStringLiteral("WaitForIdle = False"),
                           QStringLiteral("WaitForSettled = False"), QStringLiteral("RMSlvlTooHigh = False"),
                           QStringLiteral("StepRespComplete = False"),
                           QStringLiteral("ResonMoveComplete = False")}));
}

} // namespace
