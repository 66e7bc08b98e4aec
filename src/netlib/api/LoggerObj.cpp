/*
 * Turns log calls into text lines and hands them to two appenders, one for the library log and one
 * for the data file. The message and error methods end in LogLine, which adds the time stamp,
 * while LogData passes its line on unstamped. Both routes meet in append, which keeps the line in
 * memory and then hands it over for its file.
 */
#include "netlib/api/LoggerObj.h"

#include "netlib/api/OutsideError.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace netlib {

namespace {
/// What the error output says of a log file that cannot be written (why: the file and the reason).
QString notKept(const QString& why) {
    return QStringLiteral("Library log: %1; its lines are not kept in the file until it can be written again")
        .arg(why);
}
} // namespace

LoggerObj::LoggerObj(QObject* parent) : NetObject(parent), m_log(notKept), m_data(notKept) {
}

QString LoggerObj::logFolder() {
    // A variable that is set but empty counts as unset.
    const QString env = qEnvironmentVariable("HALVANE_LOG_DIR");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString LoggerObj::libraryLogPath() const {
    return QDir(logFolder()).filePath(QStringLiteral("netlib.log"));
}

void LoggerObj::append(const QString& path, const QString& line, const platform::LogAppender& file) {
    m_recent.append(line);
    // Library and data lines share this list, so many data lines push out library ones; the 1001st
    // entry drops the oldest.
    if (m_recent.size() > 1000) m_recent.removeFirst();
    // The log is best effort: a failing log never stops the caller, nor does its disk.
    file.append(path, (line + QLatin1Char('\n')).toUtf8());
}

void LoggerObj::LogLine(const QString& text) {
    append(libraryLogPath(),
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QStringLiteral(": ") + text,
           m_log);
}

void LoggerObj::LogMessage(const QString& text, const QString& text2) {
    LogLine(text2.isEmpty() ? text : text + QStringLiteral(" ") + text2);
}

void LoggerObj::LogError(const OutsideError& err, const QString& context) {
    LogErrorText(err.number(), err.source(), err.description(), context);
}

void LoggerObj::LogErrorText(std::int32_t number, const QString& source, const QString& description,
                             const QString& context) {
    // The unsigned cast shows the code's bit pattern in eight digits. Source and description go in
    // by one call, so a "%4" inside the source stays plain text.
    LogLine(QStringLiteral("%1: 0x%2 %3: %4")
                .arg(context)
                .arg(static_cast<std::uint32_t>(number), 8, 16, QLatin1Char('0'))
                .arg(source, description));
}

void LoggerObj::LogData(const QString& line) {
    // A line refused here is missing from recentLines() too.
    if (!m_logging || m_dataFile.isEmpty()) return;
    const QString path =
        QFileInfo(m_dataFile).isAbsolute() ? m_dataFile : QDir(logFolder()).filePath(m_dataFile);
    append(path, line, m_data);
}

} // namespace netlib
