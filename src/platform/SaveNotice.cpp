/*
 * Turns failed folder syncs into one message box per spell. notSynced() records the file and, if
 * it is the first, stores the message under the mutex and queues a call on the application
 * object's thread. That call takes the message out when it runs, so a synced() that ends the spell
 * or a reset() before then leaves it nothing to show.
 */
#include "platform/SaveNotice.h"

#include "platform/DebugOutput.h"
#include "platform/Dialogs.h"
#include "platform/FileCalls.h"
#include "platform/TickGuard.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSet>

#include <mutex>
#include <utility>

namespace platform::SaveNotice {

namespace {

struct State {
    std::mutex mutex;
    QSet<QString> unsynced; ///< the files whose last save's folder sync failed
    QString waiting;        ///< the message posted to the event loop and not shown yet
};

State& state() {
    static State s;
    return s;
}

QString takeWaiting() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return std::exchange(s.waiting, QString());
}

} // namespace

void notSynced(const QString& path, int error) {
    State& s = state();
    const QString message = notSyncedText(path, error);
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        // Read before the insert: when a.txt fails and then b.txt, the set is empty only for
        // a.txt, so b.txt is recorded but not told.
        const bool first = s.unsynced.isEmpty();
        s.unsynced.insert(path);
        if (!first) return;
        s.waiting = message;
    }
    DebugOutput::write(message);
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [app] {
            TickGuard::afterTick(app, [] {
                // The mutex is free again before the box opens, so saves on other threads can
                // report meanwhile.
                const QString text = takeWaiting();
                if (!text.isEmpty()) Dialogs::instance().msgBox(text, Msg::OKOnly | Msg::Exclamation);
            });
        },
        Qt::QueuedConnection);
}

void synced(const QString& path) {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.unsynced.remove(path);
    // Synced before the message was shown: it would no longer be true.
    if (s.unsynced.isEmpty()) s.waiting.clear();
}

void reset() {
    State& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.unsynced.clear();
    s.waiting.clear();
}

} // namespace platform::SaveNotice
