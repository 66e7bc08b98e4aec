#include "netlib/api/LoggerObj.h"

#include "netlib/api/OutsideError.h"
#include "platform/DebugOutput.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace netlib {

LoggerObj::LoggerObj(QObject* parent) : NetObject(parent) {
}

QString LoggerObj::logFolder() {
    const QString env = qEnvironmentVariable("HALVANE_LOG_DIR");
    if (!env.isEmpty()) return env;
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString LoggerObj::libraryLogPath() const {
    return QDir(logFolder()).filePath(QStringLiteral("netlib.log"));
}

void LoggerObj::append(const QString& path, const QString& line, platform::ToldOnce& told) {
    m_recent.append(line);
    if (m_recent.size() > 1000) m_recent.removeFirst();
    // The log is best effort: a failing log never stops the caller. It says so once on the error
    // output, and again only after a line went in between.
    int error = 0;
    QString why;
    if (platform::appendTo(path, (line + QLatin1Char('\n')).toUtf8(), error, why)) {
        told.succeeded();
    } else if (told.failed()) {
        platform::DebugOutput::write(
            QStringLiteral(
                "Library log: %1; its lines are not kept in the file until it can be written again")
                .arg(why));
    }
}

void LoggerObj::LogLine(const QString& text) {
    append(libraryLogPath(),
           QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
               QStringLiteral(": ") + text,
           m_toldLog);
}

void LoggerObj::LogMessage(const QString& text, const QString& text2) {
    LogLine(text2.isEmpty() ? text : text + QStringLiteral(" ") + text2);
}

void LoggerObj::LogError(const OutsideError& err, const QString& context) {
    LogErrorText(err.number(), err.source(), err.description(), context);
}

void LoggerObj::LogErrorText(std::int32_t number, const QString& source, const QString& description,
                             const QString& context) {
    LogLine(QStringLiteral("%1: 0x%2 %3: %4")
                .arg(context)
                .arg(static_cast<std::uint32_t>(number), 8, 16, QLatin1Char('0'))
                .arg(source, description));
}

void LoggerObj::LogData(const QString& line) {
    if (!m_logging || m_dataFile.isEmpty()) return;
    const QString path =
        QFileInfo(m_dataFile).isAbsolute() ? m_dataFile : QDir(logFolder()).filePath(m_dataFile);
    append(path, line, m_toldData);
}

} // namespace netlib
