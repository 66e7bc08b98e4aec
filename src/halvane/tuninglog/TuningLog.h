#pragma once
// The tuning log and the tuner's debug output.
//
// Log files: "AutotuneLog-<n>.txt" in "<temporary folder>/Dalvor/", 0 the current
// file and 1 to 20 the older ones. Lines are tab separated with CR LF line ends
// under a header of 56 column names; a current file longer than 10,000,000 bytes is
// rolled before the next line. The tuner's values and the time of the moment are
// taken here; the line's text is made from them, and the file work (open, append,
// close for each line, so a crash loses nothing written) is done, by the shared
// TuningLogWriter, off the tuner's tick, in the order the lines were written.
// Nothing here interrupts a run: a folder or file that cannot be made, moved,
// opened or written loses the line; the first such failure is told once, as a
// debug line (below) with the next line, flush or roll, and again only after a
// line went in between.
//
// Debug output: one trace line "toolAutoTune <message>" (no blank before a message
// that begins with ".") with every mask bit, and the bare message to the log's events
// (the tuner raises it as its DebugMessage event).

#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <QtCore/QStringList>

#include <memory>

namespace halvane {

class TuningLogEvents;
class TuningLogWriter;
class TuningLogSource;
struct TuningLogRow;

class TuningLog {
public:
    TuningLog(TuningLogEvents& events, TuningLogSource& source);
    ~TuningLog();

    /// Appends one line whose first column is msgType; the comment is used up. The
    /// line is handed to the writer; this never waits for the disk.
    void WriteLogLine(const QString& msgType);
    /// Shifts the files one place: 20 is deleted, 19..0 become 20..1 (after the lines
    /// written before; returns once the files are moved).
    void RollLogFiles();
    /// Returns once every line written so far is on disk.
    void flush();
    /// One trace line, and the message to the log's events.
    void DebugPrint(const QString& dbgMsg);

    /// Comment column of the next line (consumed by that line).
    QString& comment() { return m_comment; }

    /// The log folder, with a trailing separator.
    static QString folder();
    /// Full path of file number n.
    static QString filePath(int n);
    /// The 56 column names.
    static const QStringList& columns();
    /// The 56 fields of a data line, dated at msecsSinceEpoch (the date and time columns show it to
    /// the second).
    static QStringList fields(const QString& msgType, const TuningLogRow& row, const QString& comment,
                              qint64 msecsSinceEpoch);
    /// A current file longer than this is rolled before the next line.
    static constexpr qint64 kRollBytes = 10'000'000;
    static constexpr int kFiles = 21;

private:
    /// Tells a failed write the writer reported (once per spell of failures).
    void tellFailure();

    TuningLogEvents& m_events;
    TuningLogSource& m_source;
    std::shared_ptr<TuningLogWriter> m_writer;
    QString m_tempVariable; ///< TMPDIR when m_folder was resolved
    QString m_folder;       ///< folder() as last resolved
    QString m_comment;
};

} // namespace halvane
