/*
 * Turns the tuner's state at one moment into a tab-separated text line and passes it to a shared
 * writer that does the file work. WriteLogLine takes the row, the time and the pending comment on
 * the caller's thread, then queues a closure that builds the text through fields() when the writer
 * runs it. Write failures come back the other way: the writer keeps the reason until tellFailure()
 * fetches it and sends it out through DebugPrint. The names in columns() and the values in
 * fields() are matched by position alone, so a change to one list needs the same change in the
 * other.
 */
#include "halvane/tuninglog/TuningLog.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/tuninglog/TuningLogEvents.h"
#include "halvane/tuninglog/TuningLogRow.h"
#include "halvane/tuninglog/TuningLogSource.h"
#include "halvane/tuninglog/TuningLogWriter.h"
#include "netlib/api/NumberFormat.h"
#include "netlib/api/SkipFailure.h"
#include "platform/Folders.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <utility>

namespace halvane {

namespace {

/// The system's number format without thousands separators (made once per line).
struct Numbers {
    QLocale loc;
    // With 15 significant digits, 0.1 + 0.2 is written as 0.3, without the binary rounding tail.
    // The decimal sign follows the system's locale.
    Numbers() : loc(QLocale::system()) { loc.setNumberOptions(QLocale::OmitGroupSeparator); }
    QString operator()(double v) const { return loc.toString(v, 'g', 15); }
    // A value that is not set gives an empty field, not a zero, so the columns after it keep their
    // places.
    QString operator()(const std::optional<double>& v) const { return v ? (*this)(*v) : QString(); }
};

QString text(int v) {
    return QString::number(v);
}

// Fixed English words, whatever the locale. The type of the row's member picks between this
// overload and the int one, so changing a member from bool to int would turn True into 1 in the
// log.
QString text(bool v) {
    return v ? QStringLiteral("True") : QStringLiteral("False");
}

// The pattern sets the decimals: "#,##0.000" asks for three in every case, "#,##0.###" for three
// at most.
QString formatted(double v, const char* format) {
    return netlib::NumberFormat::FormatNumber(v, QString::fromLatin1(format));
}

QString formatted(const std::optional<double>& v, const char* format) {
    return v ? formatted(*v, format) : QString();
}

QString systemTimeText(const QTime& t) {
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // In a Qt time format "t" stands for the time zone, which a bare QTime doesn't carry. "h:mm:ss
    // AP t" becomes "h:mm:ss AP " here, and trimmed() then drops the blank left at the end.
    format.remove(QLatin1Char('t'));
    return t.toString(format.trimmed());
}

} // namespace

// Both references are kept, not copied, so the events and the source must outlive the log.
TuningLog::TuningLog(TuningLogEvents& events, TuningLogSource& source)
    : m_events(events), m_source(source), m_writer(TuningLogWriter::shared()) {
}

TuningLog::~TuningLog() {
    // Only waits; unlike flush(), it doesn't call tellFailure(), so the events object gets no call
    // during destruction.
    m_writer->flush(); // this log's lines are on disk when it ends
}

QString TuningLog::folder() {
    return platform::Folders::tempFolder() + QStringLiteral("/Dalvor/");
}

QString TuningLog::filePath(int n) {
    return TuningLogWriter::fileName(folder(), n);
}

// Built on the first call and shared from then on. StepResonStartRefCrossPct stands in the list
// twice, and fields() fills both places with the same value, so a reader of the file should go by
// position and not by name.
const QStringList& TuningLog::columns() {
    static const QStringList names = {
        QStringLiteral("MsgType"),
        QStringLiteral("Iteration"),
        QStringLiteral("Elapsed Time"),
        QStringLiteral("Date"),
        QStringLiteral("Time"),
        QStringLiteral("UserID"),
        QStringLiteral("MotorFileName"),
        QStringLiteral("FWVersion"),
        QStringLiteral("ModelString"),
        QStringLiteral("MajorState"),
        QStringLiteral("MinorState"),
        QStringLiteral("SettlingTime"),
        QStringLiteral("RefPosn"),
        QStringLiteral("NumOS"),
        QStringLiteral("Ringing"),
        QStringLiteral("TrqSatAtStart"),
        QStringLiteral("TrqSatAtRef"),
        QStringLiteral("OS1 ampl"),
        QStringLiteral("OS2 ampl"),
        QStringLiteral("Kv"),
        QStringLiteral("KpOut"),
        QStringLiteral("KiOut"),
        QStringLiteral("KpZero"),
        QStringLiteral("KiZero"),
        QStringLiteral("Knv"),
        QStringLiteral("Kfa"),
        QStringLiteral("Kfv"),
        QStringLiteral("Kfj"),
        QStringLiteral("Kip"),
        QStringLiteral("Kii"),
        QStringLiteral("Kr"),
        QStringLiteral("TrqLim"),
        QStringLiteral("ResonFreq"),
        QStringLiteral("ResonLvl"),
        QStringLiteral("ResonThreshDb"),
        QStringLiteral("TrqBias"),
        QStringLiteral("KvAtMax"),
        QStringLiteral("ResonLowLvl"),
        QStringLiteral("Resonating"),
        QStringLiteral("ResonAmpl"),
        QStringLiteral("ResonFIR"),
        QStringLiteral("ResonMinAmplThresh"),
        QStringLiteral("ResonLowMinAmplThresh"),
        QStringLiteral("RefCrossTime"),
        QStringLiteral("StepResonStartRefCrossPct"),
        QStringLiteral("ResonLowThreshDb"),
        QStringLiteral("FFTFiltLen"),
        QStringLiteral("ResonHighFreqAmplAdj"),
        QStringLiteral("KvDetuneMargin"),
        QStringLiteral("ResTrackingThreshDb"),
        QStringLiteral("StepResonStartRefCrossPct"),
        QStringLiteral("ResonMinTrackAmplThresh"),
        QStringLiteral("PosnCmd"),
        QStringLiteral("Motion"),
        QStringLiteral("RMSLvl"),
        QStringLiteral("Comment"),
    };
    return names;
}

QStringList TuningLog::fields(const QString& msgType, const TuningLogRow& r, const QString& comment, qint64 msecsSinceEpoch) {
    // The date and time texts change once a second; lines come in bursts. Making them asks
    // the system for its time zone (a file look-up), so they are made once per second (per
    // thread that makes lines: the caller's and the writer's).
    struct Stamp {
        // No present-day time gives second -1, so the first line on each thread makes its texts.
        qint64 second = -1;
        QString date, time;
    };
    // One stamp per thread means that the caller's and the writer's threads need no lock here.
    thread_local Stamp stamp;
    // Whole seconds: 1700000000250 and 1700000000999 both give 1700000000 and share one pair of
    // texts.
    const qint64 second = msecsSinceEpoch / 1000;
    if (second != stamp.second) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(second * 1000);
        stamp = {second, QLocale::system().toString(at.date(), QLocale::ShortFormat), systemTimeText(at.time())};
    }
    const Numbers number;
    return {
        msgType,
        text(r.iteration),
        number(r.elapsedMs),
        stamp.date,
        stamp.time,
        r.userId,
        r.motorFileName,
        r.fwVersion,
        r.modelString,
        r.majorState,
        r.minorState,
        formatted(r.settlingTime, "#,##0.000"),
        formatted(r.refPosn, "#,##0.000"),
        text(r.numOS),
        text(r.ringing),
        text(r.trqSatAtStart),
        text(r.trqSatAtRef),
        formatted(r.os1Ampl, "#,##0.000"),
        formatted(r.os2Ampl, "#,##0.000"),
        number(r.kv),
        number(r.kpOut),
        number(r.kiOut),
        number(r.kpZero),
        number(r.kiZero),
        number(r.knv),
        number(r.kfa),
        number(r.kfv),
        number(r.kfj),
        number(r.kip),
        number(r.kii),
        number(r.kr),
        number(r.trqLim),
        number(r.resonFreq),
        formatted(r.resonLvl, "#,##0.###"),
        formatted(r.resonThreshDb, "#,##0.##"),
        number(r.trqBias),
        text(r.kvAtMax),
        formatted(r.resonLowLvl, "#,##0.###"),
        text(r.resonating),
        number(r.resonAmpl),
        number(r.resonFIR),
        number(r.resonMinAmplThresh),
        number(r.resonLowMinAmplThresh),
        number(r.refCrossTime),
        number(r.stepResonStartRefCrossPct),
        number(r.resonLowThreshDb),
        number(r.fftFiltLen),
        number(r.resonHighFreqAmplAdj),
        number(r.kvDetuneMargin),
        number(r.resTrackingThreshDb),
        number(r.stepResonStartRefCrossPct),
        number(r.resonMinTrackAmplThresh),
        number(r.posnCmd),
        number(r.motion),
        number(r.rmsLvl),
        comment,
    };
}

void TuningLog::RollLogFiles() {
    m_writer->roll(folder());
    // Waiting before tellFailure() lets a failure of this very roll be told now and not with a
    // later line.
    m_writer->flush();
    tellFailure();
}

void TuningLog::flush() {
    m_writer->flush();
    tellFailure();
}

void TuningLog::tellFailure() {
    // An empty text means that there is nothing to tell.
    const QString why = m_writer->takeFailure();
    if (!why.isEmpty())
        DebugPrint(QStringLiteral("The tuning log cannot be written (%1); its lines are lost until it can be "
                                  "written again")
                       .arg(why));
}

void TuningLog::WriteLogLine(const QString& msgType) {
    tellFailure(); // of a line written before: the writer's thread does the writing
    // The values and the moment are taken now; the writer's thread makes the line's text.
    TuningLogRow row;
    // The row is filled in place, so a failure part-way still leaves a line to write, with the
    // values set until then.
    netlib::skipFailure([&] { m_source.fillLogRow(row); });
    const qint64 at = QDateTime::currentMSecsSinceEpoch();
    // Taking the comment empties m_comment, so the next line starts without one.
    QString comment = std::exchange(m_comment, QString());
    static const QByteArray header = columns().join(QLatin1Char('\t')).toLocal8Bit() + "\r\n";
    // The temporary folder is resolved (its links followed) only when TMPDIR changed, not per line.
    const QString tempVariable = qEnvironmentVariable("TMPDIR");
    // True on the first line, when no folder is known yet, and whenever TMPDIR differs from the
    // value last seen.
    if (m_folder.isEmpty() || tempVariable != m_tempVariable) {
        m_tempVariable = tempVariable;
        m_folder = folder();
    }
    // The closure owns copies of all it needs and doesn't capture this, so the writer's thread
    // never touches the source or the log's members while the tuner changes them.
    m_writer->append(m_folder, header, [msgType, row = std::move(row), comment = std::move(comment), at] {
        return fields(msgType, row, comment, at).join(QLatin1Char('\t')).toLocal8Bit() + "\r\n";
    });
}

void TuningLog::DebugPrint(const QString& dbgMsg) {
    const QString traced = QStringLiteral("toolAutoTune") +
                           (dbgMsg.startsWith(QLatin1Char('.')) ? QString() : QStringLiteral(" ")) + dbgMsg;
    // As a mask, -1 has all bits set.
    DebuggingFlags::DebugTrace(traced, -1);
    // Called directly on the caller's thread, after the trace line has gone out.
    m_events.debugLine(dbgMsg);
}

} // namespace halvane
