/*
 * Tracks which settings files could not be written and lets one message out per spell of failures.
 * failed() stores the message and queues its display; written() withdraws it once no file is
 * failing. The queued call and tellNow() both fetch the text through takeWaiting(), so whichever
 * comes first shows it and the other finds nothing. One mutex guards the shared state, as writes
 * may report from several threads.
 */
#include "platform/SettingsNotice.h"

#include "platform/DebugOutput.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <cerrno>
#include <mutex>
#include <utility>

namespace platform::SettingsNotice {

namespace {

struct State {
    std::mutex mutex;
    QSet<QString> failing; ///< the files whose last write failed
    QString waiting;       ///< the message posted to the event loop and not shown yet
};

State& state() {
    // Never destroyed: a settings file written as the program's statics go still reports here.
    static State* s = new State;
    return *s;
}

QString takeWaiting() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(s.waiting, QString());
}

void show(const QString& message) {
    if (!message.isEmpty()) Dialogs::instance().msgBox(message, Msg::OKOnly | Msg::Exclamation);
}

} // namespace

QString text(const QString& folder, int error) {
    QString advice = QStringLiteral("Check that disk and folder");
    if (troubleOf(error) == FileTrouble::NoSpace) advice = QStringLiteral("Free some space on that disk");
    if (troubleOf(error) == FileTrouble::NotWritable)
        advice = QStringLiteral("Make that folder writable for your user");
    const QString crlf = QStringLiteral("\r\n");
    // The two-argument arg() fills both places in one pass, so a folder name that contains %2
    // stays as it is. The advice goes into the second literal alone, since its arg() binds before
    // the +.
    return QStringLiteral("Settings cannot be saved in %1: %2.")
               .arg(QDir::toNativeSeparators(folder), errorText(error)) +
           crlf + crlf +
           QStringLiteral(
               "The program keeps the changed settings while it runs and saves them as soon as it can. "
               "%1; settings not saved by the time the program closes are lost.")
               .arg(advice);
}

void failed(const QString& path, int error) {
    State& s = state();
    QString message;
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        const bool first = s.failing.isEmpty();
        s.failing.insert(path);
        if (!first) return;
        message = text(QFileInfo(path).absolutePath(), error);
        s.waiting = message;
    }
    DebugOutput::write(QStringLiteral("Settings not saved: %1 (%2)").arg(path, errorText(error)));
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return; // no event loop: tellNow() shows it
    QMetaObject::invokeMethod(
        app, [app] { TickGuard::afterTick(app, [] { show(takeWaiting()); }); }, Qt::QueuedConnection);
}

void written(const QString& path) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // With two files failing, the first one written again leaves the set non-empty, so the message
    // stays even if it names that file's folder.
    s.failing.remove(path);
    // Saved before the message was shown: it would no longer be true.
    if (s.failing.isEmpty()) s.waiting.clear();
}

bool unsaved() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return !s.failing.isEmpty();
}

void tellNow() {
    show(takeWaiting());
}

void reset() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    // A call already queued is not cancelled; it finds no text and shows nothing.
    s.failing.clear();
    s.waiting.clear();
}

} // namespace platform::SettingsNotice
