#pragma once
// The program's one diagnostic channel. DebugTrace(text, mask) writes a trace
// line when the mask meets the trace flags (bit 0 is always set): the elapsed
// milliseconds since the first trace line, a TAB, "+" and the milliseconds since
// the previous trace line (both "#,##0.0": thousands grouped with a comma, one
// decimal after a point), a TAB and the text. The line goes to the debugger
// output (platform::DebugOutput, the standard error stream) and, while the trace
// log is open, to <common application data>/Dalvor/<name>.log as a log line:
// "YYYY-MM-DD HH:MM:SS" local time, a blank and a prefix when one is given,
// ": " and the text, ended by CR LF. After 500,000 lines written in one run the
// log moves to the same path with ".log" replaced by ".old" (an earlier ".old"
// is deleted first) and a new log begins. Each line is one checked write
// (platform::AppendFile) made on the log worker (platform::LogAppender), in the order
// the lines came: the caller (a network tick, a window's timer) never waits for the
// disk. A line the log cannot take is lost, and the first such failure is said on the
// debugger output, later ones only after a line went in. The log's folder and file are
// made on the log worker too; OpenTraceLog, a step of the program's start, waits for
// them to report a log that cannot be opened.
//
// The common application-data folder is platform::Folders::commonAppDataFolder()
// (HALVANE_APPDATA_DIR replaces it). Elapsed times come from platform::Clock.

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QtGlobal>
#include <functional>

namespace halvane::DebuggingFlags {

void SetDebugFlags(qint32 flags);
qint32 GetDebugFlags();
void DebugTrace(const QString& text, qint32 mask);
QString GetCommonAppDataFolder();
void EnsureMakerFolder();
/// Opens <common application data>/Dalvor/<name>.log for appending. Raises
/// netlib::OutsideError when the folder or the file cannot be opened.
bool OpenTraceLog(const QString& name);
void WriteLog(const QString& text, const QString& prefix);

// Our own helpers.

/// Full path of the trace log (empty before OpenTraceLog).
QString traceLogPath();
/// True while the trace log is open.
bool traceLogOpen();
/// Closes the log (once its lines are in the file) and forgets the trace clock, the last elapsed
/// time, the flags and a failure told.
void resetTraceState();
/// Lines written before a roll-over (500,000); tests use a small limit.
void setLogLineLimit(qint64 lines);
/// Source of the log lines' date and time (local time now); an empty function restores it.
void setLogClock(std::function<QDateTime()> now);
/// "#,##0.0": thousands grouped with a comma, one decimal, halves away from zero.
QString formatMs(double ms);

} // namespace halvane::DebuggingFlags
