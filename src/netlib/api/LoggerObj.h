#pragma once
// The library log: one line per call, "YYYY-MM-DD HH:MM:SS: text", appended to
// netlib.log in the log folder (HALVANE_LOG_DIR, else the application data folder).
// A logger with its own LogFileName writes data lines to that file (in the same
// folder unless the name is absolute) while Logging is on. The caller hands the line
// over and goes on: it is added to its file on the log worker (platform::LogAppender),
// after every line handed over before it, by this logger or another. A line that cannot
// be written is lost; the first such failure is said on the error output, later ones
// only after a line was written in between. A logger that goes leaves its lines to be
// written; the program's end writes every one.

#include "netlib/api/NetObject.h"
#include "platform/FileWorker.h"

#include <QtCore/QStringList>

namespace netlib {

class OutsideError;

class LoggerObj : public NetObject {
    Q_OBJECT
public:
    explicit LoggerObj(QObject* parent = nullptr);
    QString typeName() const override { return QStringLiteral("LoggerObj"); }

    void LogLine(const QString& text);
    void LogMessage(const QString& text, const QString& text2 = {});
    void LogError(const OutsideError& err, const QString& context);
    void LogErrorAt(const OutsideError& err, const QString& context) { LogError(err, context); }
    /// Logs a failure described by number, source and text (for errors not thrown as OutsideError).
    void LogErrorText(std::int32_t number, const QString& source, const QString& description,
                      const QString& context);

    QString LogFileName() const { return m_dataFile; }
    void setLogFileName(const QString& name) { m_dataFile = name; }
    bool Logging() const { return m_logging; }
    void setLogging(bool on) { m_logging = on; }
    void LogData(const QString& line);

    int TraceMask() const { return m_traceMask; }
    void setTraceMask(int mask) { m_traceMask = mask; }
    bool CmdLog() const { return m_cmdLog; }
    void setCmdLog(bool on) { m_cmdLog = on; }
    bool CmdLogExtra() const { return m_cmdLogExtra; }
    void setCmdLogExtra(bool on) { m_cmdLogExtra = on; }
    void CmdLogFlags(bool a, bool b) {
        m_cmdFlagA = a;
        m_cmdFlagB = b;
    }

    /// Folder of the log files.
    static QString logFolder();
    /// Path of the library log.
    QString libraryLogPath() const;
    /// The lines written by this logger in this run (newest last; at most 1000 kept).
    const QStringList& recentLines() const { return m_recent; }

private:
    void append(const QString& path, const QString& line, const platform::LogAppender& file);

    QString m_dataFile;
    bool m_logging = false;
    int m_traceMask = 0;
    bool m_cmdLog = false;
    bool m_cmdLogExtra = false;
    bool m_cmdFlagA = false;
    bool m_cmdFlagB = false;
    QStringList m_recent;
    platform::LogAppender m_log;  ///< the library log's lines (a failing file said once)
    platform::LogAppender m_data; ///< the data file's lines (a failing file said once)
};

} // namespace netlib
