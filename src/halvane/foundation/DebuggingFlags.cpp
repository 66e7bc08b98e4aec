#include "halvane/foundation/DebuggingFlags.h"

#include "halvane/foundation/PerformanceTimerObj.h"
#include "netlib/api/OutsideError.h"
#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
#include "platform/Folders.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <cerrno>
#include <cmath>
#include <memory>

namespace halvane::DebuggingFlags {

namespace {
constexpr qint64 kDefaultLineLimit = 500000;

struct TraceState {
    qint32 flags = 0;
    std::unique_ptr<PerformanceTimerObj> clock;
    double lastElapsed = 0;
    QString logPath;
    std::unique_ptr<platform::AppendFile> log;
    platform::ToldOnce told; // a write that fails is said once, not once per line
    qint64 lineNumber = 1; // the open log's current line: 1 when opened, plus one per line
    qint64 lineLimit = kDefaultLineLimit;
    std::function<QDateTime()> now;
};

TraceState& state() {
    static TraceState s;
    return s;
}

QString previousLogPath(const QString& logPath) {
    QString old = logPath;
    return old.replace(QStringLiteral(".log"), QStringLiteral(".old"), Qt::CaseSensitive);
}

QString makerFolder() {
    return GetCommonAppDataFolder() + QStringLiteral("/Dalvor");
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
    if (!QDir().mkpath(folder))
        throw netlib::OutsideError(76, QStringLiteral("DebuggingFlags:EnsureMakerFolder"),
                                   QStringLiteral("Path not found: %1").arg(folder));
}

bool OpenTraceLog(const QString& name) {
    TraceState& s = state();
    s.logPath = makerFolder() + QLatin1Char('/') + name + QStringLiteral(".log");
    EnsureMakerFolder();
    s.log.reset();
    auto file = std::make_unique<platform::AppendFile>(s.logPath);
    int error = 0;
    QString why;
    if (!file->open(error, why))
        throw netlib::OutsideError(
            75, QStringLiteral("DebuggingFlags:OpenTraceLog"),
            QStringLiteral("Path/File access error: %1 (%2)").arg(s.logPath, platform::errorText(error)));
    s.log = std::move(file);
    s.lineNumber = 1;
    return s.log != nullptr;
}

namespace {
/// A failure of the trace log, said once on the debugger output (the trace's own lines go there too).
void logFailed(TraceState& s, const QString& why) {
    if (s.told.failed())
        platform::DebugOutput::write(
            QStringLiteral("Trace log: %1; its lines are not kept in the file until it can be written again")
                .arg(why));
}
} // namespace

void WriteLog(const QString& text, const QString& prefix) {
    TraceState& s = state();
    if (!s.log) return;
    int error = 0;
    QString why;
    if (s.lineNumber > s.lineLimit) {
        // Roll over: the log becomes ".old" and a new one begins (made, never truncated). Any
        // failure leaves the log closed for the rest of the run.
        s.log.reset();
        const QString old = previousLogPath(s.logPath);
        if (!platform::removeFile(old, error, why)) return logFailed(s, why);
        if (platform::FileCalls::instance().rename(QFile::encodeName(s.logPath), QFile::encodeName(old)) != 0)
            return logFailed(
                s, QStringLiteral("cannot rename %1: %2").arg(s.logPath, platform::errorText(errno)));
        auto file = std::make_unique<platform::AppendFile>(s.logPath);
        if (!file->open(error, why)) return logFailed(s, why);
        s.log = std::move(file);
        s.lineNumber = 1;
    }
    const QDateTime now = s.now ? s.now() : QDateTime::currentDateTime();
    QString line = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!prefix.isEmpty()) line += QLatin1Char(' ') + prefix;
    line += QStringLiteral(": ") + text + QStringLiteral("\r\n");
    if (!s.log->append(line.toLocal8Bit(), error, why)) return logFailed(s, why);
    s.told.succeeded();
    ++s.lineNumber;
}

QString traceLogPath() {
    return state().logPath;
}

bool traceLogOpen() {
    return state().log != nullptr;
}

void resetTraceState() {
    TraceState& s = state();
    s.log.reset();
    s.logPath.clear();
    s.told.succeeded();
    s.clock.reset();
    s.lastElapsed = 0;
    s.flags = 0;
    s.lineNumber = 1;
}

void setLogLineLimit(qint64 lines) {
    state().lineLimit = lines > 0 ? lines : kDefaultLineLimit;
}

void setLogClock(std::function<QDateTime()> now) {
    state().now = std::move(now);
}

} // namespace halvane::DebuggingFlags