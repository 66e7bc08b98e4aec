#include "platform/AppEventLog.h"

#include "platform/DebugOutput.h"
#include "platform/Folders.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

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
    const QString file = path();
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write((line + QStringLiteral("\r\n")).toLocal8Bit());
}

} // namespace platform::AppEventLog
