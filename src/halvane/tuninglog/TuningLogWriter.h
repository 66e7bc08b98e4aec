#pragma once
// The tuning log's file work, on a thread of its own: the tuner's tick hands each
// line (or the values it is made of) over and goes on; the writer puts the lines on
// disk in the order they came, each as soon as it can. All tuning logs of the
// program share one writer (so lines of two tuners never race a roll of the
// files); it lives while a log does and writes every line handed to it before it
// ends.
//
// Each line is written as it was before the writer took the work over: the file
// is opened, the line appended and the file closed, so another program can read
// the file at any time and a crash loses no line that was written. A line goes
// out whole, in one write. A file that a crash left with a partial last line (or
// empty, with no header yet) is first cut back to its last whole line (or given
// its header), so the log keeps whole lines only. A line the file cannot take (a
// full disk, a read-only folder) is lost; the first such failure waits in
// takeFailure() for the log to tell it, later ones only after a line went in.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace halvane {

class TuningLogWriter {
public:
    /// The writer all logs share (made by the first log that asks for it).
    static std::shared_ptr<TuningLogWriter> shared();

    TuningLogWriter();
    /// Writes what is still queued, then ends the thread.
    ~TuningLogWriter();
    TuningLogWriter(const TuningLogWriter&) = delete;
    TuningLogWriter& operator=(const TuningLogWriter&) = delete;

    /// Queues one line for the current file "<folder>AutotuneLog-0.txt": the writer's thread makes
    /// it (calls makeLine, which gives it with its line end) just before it writes it, so the caller
    /// hands over the values and goes on without formatting them; header is the header line written
    /// first into a new file. Never waits for the disk.
    void append(const QString& folder, const QByteArray& header, std::function<QByteArray()> makeLine);
    /// Queues a roll of the files in folder (after the lines queued before it).
    void roll(const QString& folder);
    /// Blocks until everything queued so far is on disk.
    void flush();
    /// The reason of a failed write to tell (once per spell of failures), or empty.
    QString takeFailure();

    /// File number n of the log in folder (a folder path ends with its separator).
    static QString fileName(const QString& folder, int n);
    /// The file work itself (what the writer's thread runs for each job).
    /// True when the line is in the file; else false with why set.
    static bool appendNow(const QString& folder, const QByteArray& header, const QByteArray& line,
                          QString& why);
    static void rollNow(const QString& folder);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace halvane
