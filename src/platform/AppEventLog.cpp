#include "platform/AppEventLog.h"

#include "platform/DebugOutput.h"
#include "platform/FileCalls.h"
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
    static ToldOnce told;
    int error = 0;
    QString why;
    if (appendTo(path(), (line + QStringLiteral("\r\n")).toLocal8Bit(), error, why)) {
        told.succeeded();
    } else if (told.failed()) {
        DebugOutput::write(
            QStringLiteral("Application event log: its entries are not kept in the file until it "
                           "can be written again (%1)")
                .arg(why));
    }
}

} // namespace platform::AppEventLog
