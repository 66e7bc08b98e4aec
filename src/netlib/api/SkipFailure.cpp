/*
 * Turns a caught exception into text for the caller or for the debugger output, and raises an
 * Unskippable one again instead.
 */
#include "netlib/api/SkipFailure.h"

#include "netlib/api/OutsideError.h"
#include "netlib/api/Unskippable.h"
#include "platform/DebugOutput.h"

namespace netlib {

QString failureDescription(const std::exception& e) {
    if (const auto* outside = dynamic_cast<const OutsideError*>(&e)) return outside->description();
    return QString::fromLocal8Bit(e.what());
}

QString currentFailureDescription() {
    try {
        // Raises the exception in hand again to learn its type. This needs a catch block further
        // up the stack; with no exception being handled, a bare throw ends the program.
        throw;
    } catch (const std::exception& e) {
        return failureDescription(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString skippedDescription(const std::exception& e) {
    // Called in skipFailure's catch block: e is the failure being handled, raised again as it is.
    if (dynamic_cast<const Unskippable*>(&e)) throw;
    return failureDescription(e);
}

void traceSkipped(const std::exception& e, const SkipSite& where) {
    if (dynamic_cast<const Unskippable*>(&e)) throw;
    // Backslashes become slashes first, so the last section is the bare file name for both path
    // styles.
    const QString file = QString::fromUtf8(where.file)
                             .replace(QLatin1Char('\\'), QLatin1Char('/'))
                             .section(QLatin1Char('/'), -1);
    platform::DebugOutput::write(
        QStringLiteral("Skipped at %1:%2: %3").arg(file).arg(where.line).arg(QString::fromUtf8(e.what())));
}

} // namespace netlib
