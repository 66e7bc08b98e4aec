#include "platform/gui/WindowSystemKeys.h"

#include "platform/DebugOutput.h"

#include <QtCore/QList>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <qpa/qwindowsysteminterface_p.h>

namespace platform {

namespace {

QList<WindowSystemKeys::Watcher*>& watchers() {
    static QList<WindowSystemKeys::Watcher*> list;
    return list;
}

// Qt hands each event of its window-system queue to this handler instead of processing it
// itself; the handler processes it as Qt would (the base class), with the watchers around it.
class KeyCatch final : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
        if (event->type != QWindowSystemInterfacePrivate::Key || watchers().isEmpty())
            return QWindowSystemEventHandler::sendEvent(event);
        const auto* e = static_cast<const QWindowSystemInterfacePrivate::KeyEvent*>(event);
        WindowSystemKey key;
        key.window = e->window.data();
        key.release = e->keyType == QEvent::KeyRelease;
        key.key = e->key;
        key.modifiers = e->modifiers;
        key.timestamp = e->timestamp;
        key.autoRepeat = e->repeat;
        // A watcher that goes (or comes) while the key is delivered hears only what it was there for.
        const QList<WindowSystemKeys::Watcher*> heard = watchers();
        for (WindowSystemKeys::Watcher* w : heard)
            if (watchers().contains(w)) w->keyArrives(key);
        const bool result = QWindowSystemEventHandler::sendEvent(event);
        for (WindowSystemKeys::Watcher* w : heard)
            if (watchers().contains(w)) w->keyDelivered(key);
        return result;
    }
};

KeyCatch& keyCatch() {
    static KeyCatch handler;
    return handler;
}

} // namespace

bool WindowSystemKey::madeThis(const QKeyEvent& event) const {
    return event.type() == (release ? QEvent::KeyRelease : QEvent::KeyPress) && event.key() == key &&
           event.modifiers() == modifiers && event.timestamp() == timestamp &&
           event.isAutoRepeat() == autoRepeat;
}

bool WindowSystemKeys::installed() {
    return QWindowSystemInterfacePrivate::eventHandler == &keyCatch();
}

bool WindowSystemKeys::addWatcher(Watcher* watcher) {
    if (!watcher) return false;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    if (!installed()) {
        QWindowSystemInterfacePrivate::installWindowSystemEventHandler(&keyCatch());
        if (!installed()) {
            DebugOutput::write(QStringLiteral(
                "WindowSystemKeys: another handler takes the window system's events; keys for a window "
                "under a modal window are not seen"));
            return false;
        }
    }
    if (!watchers().contains(watcher)) watchers().append(watcher);
    return true;
}

void WindowSystemKeys::removeWatcher(Watcher* watcher) {
    watchers().removeAll(watcher);
    if (watchers().isEmpty() && installed())
        QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(&keyCatch());
}

} // namespace platform
