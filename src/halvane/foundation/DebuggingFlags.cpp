#include "halvane/foundation/DebuggingFlags.h"

#include "halvane/foundation/PerformanceTimerObj.h"
#include "netlib/api/OutsideError.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"

#include <QtCore/QFile>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <memory>

namespace halvane::DebuggingFlags {

namespace {
constexpr qint64 kDefaultLineLimit = 500000;

QString previousLogPath(const QString& logPath) {
    QString old = logPath;
    return old.replace(QStringLiteral(".log"), QStringLiteral(".old"), Qt::CaseSensitive);
}

/// The open trace log: its file, kept open, and its lines, all touched on the log worker only
/// (platform::LogAppender); open tells any thread whether lines still go in.
struct TraceFile {
    explicit TraceFile(const QString& p) : path(p), file(std::make_unique<platform::AppendFile>(p)) {}

    /// Adds one line on the log worker, rolling over first when the log is full. False with why
    /// set when the line is lost; a failed roll-over leaves the log closed for the rest of the run.
    bool add(const QByteArray& bytes, qint64 lineLimit, QString& why) {
        if (!file) return true; // closed by a failed roll-over, which was told
        int error = 0;
        if (lineNumber > lineLimit) {
            // Roll over: the log becomes ".old" and a new one begins (made, never truncated). The
            // lines handed over meanwhile wait for it: the log counts as open until it failed.
            file.reset();
            const auto closed = [&] {
                open = false;
                return false;
            };
            const QString old = previousLogPath(path);
            if (!platform::removeFile(old, error, why)) return closed();
            if (platform::FileCalls::instance().rename(QFile::encodeName(path), QFile::encodeName(old)) != 0) {
                why = QStringLiteral("cannot rename %1: %2").arg(path, platform::errorText(errno));
                return closed();
            }
            auto next = std::make_unique<platform::AppendFile>(path);
            if (!next->open(error, why)) return closed();
            file = std::move(next);
            lineNumber = 1;
        }
        if (!file->append(bytes, error, why)) return false;
        ++lineNumber;
        return true;
    }

    const QString path;
    std::unique_ptr<platform::AppendFile> file;
    qint64 lineNumber = 1; // the open log's current line: 1 when opened, plus one per line
    std::atomic<bool> open{false};
};

/// A failure of the trace log, said once on the debugger output (the trace's own lines go there too).
QString notKept(const QString& why) {
    return QStringLiteral("Trace log: %1; its lines are not kept in the file until it can be written again")
        .arg(why);
}

struct TraceState {
    qint32 flags = 0;
    std::unique_ptr<PerformanceTimerObj> clock;
    double lastElapsed = 0;
    QString logPath;
    std::shared_ptr<TraceFile> log; // the open log; its file is the log worker's
    platform::LogAppender lines{notKept};
    qint64 lineLimit = kDefaultLineLimit;
    std::function<QDateTime()> now;
};

TraceState& state() {
    static TraceState s;
    return s;
}

QString makerFolder() {
    return GetCommonAppDataFolder() + QStringLiteral("/Dalvor");
}

/// Closes the open log on the log worker, after its lines.
void closeLog(TraceState& s) {
    if (s.log) platform::LogAppender::post([log = std::move(s.log)] { log->file.reset(); });
    s.log.reset();
}
} // namespace

void SetDebugFlags(qint32 flags) {
    state().flags = flags;
}

qint32 GetDebugFlags() {
    return state().flags | 1;
}

QString formatMs(double ms) {
    const long long tenths = std::llround(ms * 10.0);
    const bool negative = tenths < 0;
    const unsigned long long a = negative ? static_cast<unsigned long long>(-tenths) : tenths;
    QString whole = QString::number(a / 10);
    for (int i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') + QString::number(a % 10);
}

void DebugTrace(const QString& text, qint32 mask) {
    TraceState& s = state();
    if ((mask & GetDebugFlags()) == 0) return;
    if (!s.clock) s.clock = std::make_unique<PerformanceTimerObj>(); // running from its creation
    const double elapsed = s.clock->ElapsedTimeMS();
    const QString line = formatMs(elapsed) + QLatin1Char('\t') + QLatin1Char('+') +
                         formatMs(elapsed - s.lastElapsed) + QLatin1Char('\t') + text;
    s.lastElapsed = elapsed;
    platform::DebugOutput::write(line);
    WriteLog(line, QString());
}

QString GetCommonAppDataFolder() {
    return platform::Folders::commonAppDataFolder();
}

void EnsureMakerFolder() {
    const QString folder = makerFolder();
    // On the log worker, as the log's lines: the program's start waits for it, to report a folder
    // that cannot be made.
    bool made = false;
    platform::LogAppender::runNow([&] {
        int error = 0;
        QString why;
        made = platform::makeFolder(folder, error, why);
    });
    if (!made)
        throw netlib::OutsideError(76, QStringLiteral("DebuggingFlags:EnsureMakerFolder"),
                                   QStringLiteral("Path not found: %1").arg(folder));
}

bool OpenTraceLog(const QString& name) {
    TraceState& s = state();
    s.logPath = makerFolder() + QLatin1Char('/') + name + QStringLiteral(".log");
    EnsureMakerFolder();
    closeLog(s);
    auto log = std::make_shared<TraceFile>(s.logPath);
    int error = 0;
    QString why;
    platform::LogAppender::runNow([&] { log->open = log->file->open(error, why); });
    if (!log->open)
        throw netlib::OutsideError(
            75, QStringLiteral("DebuggingFlags:OpenTraceLog"),
            QStringLiteral("Path/File access error: %1 (%2)").arg(s.logPath, platform::errorText(error)));
    s.log = std::move(log);
    return true;
}

void WriteLog(const QString& text, const QString& prefix) {
    TraceState& s = state();
    if (!s.log || !s.log->open) return;
    const QDateTime now = s.now ? s.now() : QDateTime::currentDateTime();
    QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!prefix.isEmpty()) line += QLatin1Char(' ') + prefix;
    line += QStringLiteral(": ") + text + QStringLiteral("\r\n");
    // Added on the log worker: the caller never waits for the disk.
    s.lines.run([log = s.log, bytes = line.toLocal8Bit(), limit = s.lineLimit](QString& why) {
        return log->add(bytes, limit, why);
    });
}

QString traceLogPath() {
    return state().logPath;
}

bool traceLogOpen() {
    const TraceState& s = state();
    return s.log && s.log->open;
}

void resetTraceState() {
    TraceState& s = state();
    closeLog(s);
    platform::LogAppender::flush(); // its lines are in the file, its failures told
    s.lines = platform::LogAppender(notKept);
    s.logPath.clear();
    s.clock.reset();
    s.lastElapsed = 0;
    s.flags = 0;
}

void setLogLineLimit(qint64 lines) {
    state().lineLimit = lines > 0 ? lines : kDefaultLineLimit;
}

void setLogClock(std::function<QDateTime()> now) {
    state().now = std::move(now);
}

} // namespace halvane::DebuggingFlags