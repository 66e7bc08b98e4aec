#include "platform/gui/WindowSystemKeys.h"

#include "platform/DebugOutput.h"
#include "platform/gui/XcbKeys.h"

#include <QtCore/QList>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <qpa/qwindowsysteminterface.h>
#include <qpa/qwindowsysteminterface_p.h>

#include <memory>

namespace platform {

namespace {

QList<WindowSystemKeys::Watcher*>& watchers() {
    static QList<WindowSystemKeys::Watcher*> list;
    return list;
}

/// Hands key to the watchers around deliver (what Qt does with it).
template <class Deliver> void pass(const WindowSystemKey& key, Deliver deliver) {
    // A watcher that goes (or comes) while the key is delivered hears only what it was there for.
    const QList<WindowSystemKeys::Watcher*> heard = watchers();
    for (WindowSystemKeys::Watcher* w : heard)
        if (watchers().contains(w)) w->keyArrives(key);
    deliver();
    for (WindowSystemKeys::Watcher* w : heard)
        if (watchers().contains(w)) w->keyDelivered(key);
}

/// The native modifier word that marks the keys queued by queueUndelivered (the watchers see them, Qt
/// never does): no window system gives it (X11's state is a 16-bit word, the test platform gives 0).
constexpr quint32 kUndelivered = 0x5d4b0000u;

// Qt hands each event of its window-system queue to this handler instead of processing it
// itself; the handler processes it as Qt would (the base class), with the watchers around it.
class KeyCatch final : public QWindowSystemEventHandler {
public:
    bool sendEvent(QWindowSystemInterfacePrivate::WindowSystemEvent* event) override {
        if (event->type != QWindowSystemInterfacePrivate::Key)
            return QWindowSystemEventHandler::sendEvent(event);
        const auto* e = static_cast<const QWindowSystemInterfacePrivate::KeyEvent*>(event);
        const bool undelivered = e->nativeModifiers == kUndelivered;
        if (watchers().isEmpty()) return undelivered || QWindowSystemEventHandler::sendEvent(event);
        WindowSystemKey key;
        key.window = e->window.data();
        key.release = e->keyType == QEvent::KeyRelease;
        key.key = e->key;
        key.modifiers = e->modifiers;
        key.timestamp = e->timestamp;
        key.autoRepeat = e->repeat;
        bool result = true;
        pass(key, [&] {
            if (!undelivered) result = QWindowSystemEventHandler::sendEvent(event);
        });
        return result;
    }
};

KeyCatch& keyCatch() {
    static KeyCatch handler;
    return handler;
}

/// The X server's keys that Qt drops before its queue (on X11 only, while the catch is installed).
std::unique_ptr<XcbKeys>& xcbKeys() {
    static std::unique_ptr<XcbKeys> filter;
    return filter;
}

} // namespace

bool WindowSystemKey::madeThis(const QKeyEvent& event) const {
    return event.type() == (release ? QEvent::KeyRelease : QEvent::KeyPress) && event.key() == key &&
           event.modifiers() == modifiers && event.timestamp() == timestamp &&
           event.isAutoRepeat() == autoRepeat;
}

void WindowSystemKeys::queueUndelivered(const WindowSystemKey& key) {
    // In the queue, in order with the keys Qt queues: a watcher tells a key by the keys before it.
    if (!installed()) return;
    QWindowSystemInterface::handleExtendedKeyEvent(
        nullptr, static_cast<ulong>(key.timestamp), key.release ? QEvent::KeyRelease : QEvent::KeyPress,
        key.key, key.modifiers, 0, 0, kUndelivered, QString(), key.autoRepeat);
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
        if (QGuiApplication::platformName() == QLatin1String("xcb")) {
            xcbKeys() = std::make_unique<XcbKeys>();
            QCoreApplication::instance()->installNativeEventFilter(xcbKeys().get());
        }
    }
    if (!watchers().contains(watcher)) watchers().append(watcher);
    return true;
}

void WindowSystemKeys::removeWatcher(Watcher* watcher) {
    watchers().removeAll(watcher);
    if (!watchers().isEmpty() || !installed()) return;
    QWindowSystemInterfacePrivate::removeWindowSystemEventhandler(&keyCatch());
    if (xcbKeys()) {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(xcbKeys().get());
        xcbKeys().reset();
    }
}

} // namespace platform
