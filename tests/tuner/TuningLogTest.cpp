// The tuning log (its folder, header, lines, rolling) and the tuner's debug output.
#include "TunerFixture.h"

#include <QtCore/QFile>

using namespace halvane;
using namespace tunertest;

namespace {

class TuningLogFiles : public TunerFixture {
public:
    QString path(int n) const { return TuningLog::filePath(n); }
    QByteArray read(int n) const {
        QFile f(path(n));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    /// File n holding its number, made size bytes long when size is given.
    void make(int n, qint64 size = -1) {
        QDir().mkpath(TuningLog::folder());
        QFile f(path(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(n));
        if (size >= 0) ASSERT_TRUE(f.resize(size));
    }
    TuningLog& log() { return tuner->context().log(); }
};

TEST_F(TuningLogFiles, TheFirstLineMakesTheFolderAndTheHeader) {
    start();
    ASSERT_FALSE(QFileInfo::exists(TuningLog::folder()));
    EXPECT_TRUE(TuningLog::folder().startsWith(tempDir())) << "the log follows the temporary folder";
    log().comment() = QStringLiteral("why it moved on");
    log().WriteLogLine(QStringLiteral("Kv Kp Setup"));
    log().WriteLogLine(QStringLiteral("Debug"));
    const QByteArray text = read(0);
    ASSERT_TRUE(text.endsWith("\r\n"));
    const QList<QByteArray> lines = text.left(text.size() - 2).split('\n');
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray& l : lines.mid(0, 2))
        EXPECT_TRUE(l.endsWith('\r'));
    const QStringList header = QString::fromLatin1(lines[0].chopped(1)).split(QLatin1Char('\t'));
    EXPECT_EQ(header, TuningLog::columns());
    ASSERT_EQ(header.size(), 56);
    EXPECT_EQ(header.first(), QStringLiteral("MsgType"));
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
    EXPECT_EQ(second[55], QString()) << "a comment stands on one line";
}

TEST_F(TuningLogFiles, ALongFileIsRolledBeforeTheNextLine) {
    start();
    make(0, TuningLog::kRollBytes);
    log().WriteLogLine(QStringLiteral("Debug"));
    EXPECT_FALSE(QFileInfo::exists(path(1))) << "exactly the limit is appended to";
    EXPECT_GT(QFileInfo(path(0)).size(), TuningLog::kRollBytes);
    make(0, TuningLog::kRollBytes + 1);
    log().WriteLogLine(QStringLiteral("Debug"));
    EXPECT_EQ(QFileInfo(path(1)).size(), TuningLog::kRollBytes + 1);
    EXPECT_TRUE(read(0).startsWith("MsgType\t")) << "a new file with its header";
}

TEST_F(TuningLogFiles, RollingShiftsTheFilesAndKeepsGaps) {
    start();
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
    tuner->RollLogFiles();
    QList<int> present;
    for (int n = 0; n <= TuningLog::kFiles; ++n)
        if (QFileInfo::exists(path(n))) present << n;
    EXPECT_EQ(present, (QList<int>{1, 6}));
    EXPECT_EQ(read(6), "5");
}

TEST_F(TuningLogFiles, DebugOutputCarriesTheTunersName) {
    start();
    traces.clear();
    debug.clear();
    tuner->DebugPrint(QStringLiteral(".NetRefs must be a Zuq2AppObj"));
    tuner->DebugPrint(QStringLiteral("Stop Tuning"));
    ASSERT_EQ(traces.size(), 2);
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
