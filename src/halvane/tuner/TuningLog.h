#pragma once
// The tuning log and the tuner's debug output.
//
// Log files: "AutotuneLog-<n>.txt" in "<temporary folder>/Dalvor/", 0 the current
// file and 1 to 20 the older ones. Each line is opened, appended and closed on its
// own (a crash loses nothing written), tab separated with CR LF line ends under a
// header of 56 column names; a current file longer than 10,000,000 bytes is rolled
// before the next line. Nothing here interrupts a run: a folder or file that cannot
// be made, moved or opened loses the line silently.
//
// Debug output: one trace line "toolAutoTune <message>" (no blank before a message
// that begins with ".") with every mask bit, and the DebugMessage event with the
// bare message.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace halvane {

class TunerSignals;
class TuningLogSource;
struct TuningLogRow;

class TuningLog {
public:
    TuningLog(TunerSignals& tunerSignals, TuningLogSource& source);

    /// Appends one line whose first column is msgType; the comment is used up.
    void WriteLogLine(const QString& msgType);
    /// Shifts the files one place: 20 is deleted, 19..0 become 20..1.
    void RollLogFiles();
    /// One trace line and the DebugMessage event.
    void DebugPrint(const QString& dbgMsg);

    /// Comment column of the next line (consumed by that line).
    QString& comment() { return m_comment; }

    /// The log folder, with a trailing separator.
    static QString folder();
    /// Full path of file number n.
    static QString filePath(int n);
    /// The 56 column names.
    static const QStringList& columns();
    /// The 56 fields of a data line.
    static QStringList fields(const QString& msgType, const TuningLogRow& row, const QString& comment);
    /// A current file longer than this is rolled before the next line.
    static constexpr qint64 kRollBytes = 10'000'000;
    static constexpr int kFiles = 21;

private:
    TunerSignals& m_signals;
    TuningLogSource& m_source;
    QString m_comment;
};

} // namespace halvane
