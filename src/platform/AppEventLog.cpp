/*
 * Formats each event as one line and hands it to two outputs, the debugger first and then a shared
 * file appender. The time is taken in the caller, so it is that of the report, not of the file
 * write.
 */
#include "platform/AppEventLog.h"

#include "platform/DebugOutput.h"
#include "platform/FileWorker.h"
#include "platform/Folders.h"

#include <QtCore/QDateTime>

namespace platform::AppEventLog {

namespace {
QString kindText(Kind kind) {
    switch (kind) {
    case Kind::Error:
        return QStringLiteral("Error");
    case Kind::Warning:
        return QStringLiteral("Warning");
    case Kind::Information:
        break;
    }
    // Also the answer for a value outside the enumeration.
    return QStringLiteral("Information");
}
} // namespace

QString path() {
    return Folders::commonAppDataFolder() + QStringLiteral("/Dalvor/ApplicationEvents.log");
}

void report(Kind kind, const QString& source, const QString& text) {
    const QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                         QLatin1Char(' ') + kindText(kind) + QLatin1Char(' ') + source +
                         QStringLiteral(": ") + text;
    DebugOutput::write(QStringLiteral("Application event log: ") + line);
    // Static, so the first report creates the one appender that all later reports share.
    static const LogAppender file([](const QString& why) {
        return QStringLiteral("Application event log: its entries are not kept in the file until it "
                              "can be written again (%1)")
            .arg(why);
    });
    file.append(path(), (line + QStringLiteral("\r\n")).toLocal8Bit());
}

} // namespace platform::AppEventLog
