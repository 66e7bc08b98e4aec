#include "halvane/foundation/WinHook.h"

#include "uitools/HotKeyObj.h"

#include <QtCore/QThread>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace halvane {

WinHook::WinHook(QWidget* container, QObject* parent) : QObject(parent), m_container(container) {
    m_threadId = currentThreadId();
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
    platform::WindowSystemKeys::addWatcher(this);
}

WinHook::~WinHook() {
    platform::WindowSystemKeys::removeWatcher(this);
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

qint64 WinHook::currentThreadId() {
    return static_cast<qint64>(reinterpret_cast<quintptr>(QThread::currentThreadId()));
}

int WinHook::virtualKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
    return uitools::virtualKeyOf(qtKey, modifiers);
}

int WinHook::shiftMaskOf(Qt::KeyboardModifiers modifiers) { return uitools::shiftMaskOf(modifiers); }

int WinHook::keyStateWord(bool release, bool autoRepeat) {
    quint32 word = 1; // repeat count
    if (release)
        word |= 0xC0000000u; // key going up; it was down before
    else if (autoRepeat)
        word |= 0x40000000u;
    return static_cast<int>(word);
}

bool WinHook::reportKey(int keyCode, int keyState, int shiftMask) {
    if (!(m_mode & KeyboardMode) || m_threadId != currentThreadId()) return false;
    const bool release = keyState < 0;
    if (!isWatched(hookCodeOf(keyCode, shiftMask)) && !(release && endsAChord(keyCode))) return false;
    bool consumed = false;
    Q_EMIT KeyboardEvent(keyCode, keyState, static_cast<qint16>(shiftMask), consumed);
    return consumed;
}

bool WinHook::endsAChord(int keyCode) const {
    if (keyCode == 16 || keyCode == 17 || keyCode == 18) return true;
    for (int code : m_codes)
        if ((code & 0xFFFF) == keyCode) return true;
    return false;
}

void WinHook::keyArrives(const platform::WindowSystemKey& key) {
    // A stop key is reported here, before Qt's delivery, which drops a key for a window that a
    // modal window blocks; every other key waits for its delivery as before.
    ArrivedKey arrived{&key};
    if ((m_mode & KeyboardMode) && m_threadId == currentThreadId()) {
        const int keyCode = virtualKeyOf(key.key, key.modifiers);
        if (keyCode != 0 &&
            isStopCode(hookCodeOf(keyCode, uitools::shiftMaskOfKey(keyCode, key.modifiers)))) {
            arrived.taken = true;
            arrived.swallow = takeKey(key.release, key.key, key.modifiers, key.timestamp, key.autoRepeat);
        }
    }
    m_arrived.append(arrived);
}

void WinHook::keyDelivered(const platform::WindowSystemKey& key) {
    for (qsizetype i = m_arrived.size() - 1; i >= 0; --i) {
        if (m_arrived.at(i).key == &key) {
            m_arrived.resize(i);
            return;
        }
    }
}

bool WinHook::handleKey(QObject* receiver, QKeyEvent* event) {
    // Each key event counts once, at its first delivery, whatever widget or window
    // receives it (the focus widget, a window Qt does not count as active yet, a popup).
    // A key event that nobody accepts travels up the parent chain and passes this
    // filter again for each parent; a widget may also hand the same event on to
    // another one. Such a later delivery of the event just seen is not a new key.
    auto* widget = qobject_cast<QWidget*>(receiver);
    if (!widget) return false;
    const bool again = isRedelivery(widget, event);
    m_last = {event, event->type(), event->key(), event->modifiers(), event->timestamp(),
              event->isAutoRepeat(), widget};
    // A stop key reported as the window system handed it over is not a new key either.
    if (!m_arrived.isEmpty() && m_arrived.last().taken && m_arrived.last().key->madeThis(*event))
        return m_arrived.last().swallow;
    if (again) return false;
    return takeKey(event->type() == QEvent::KeyRelease, event->key(), event->modifiers(), event->timestamp(),
                   event->isAutoRepeat());
}

bool WinHook::takeKey(bool release, int qtKey, Qt::KeyboardModifiers modifiers, quint64 timestamp,
                      bool autoRepeat) {
    if (release && autoRepeat) return false;
    const int keyCode = virtualKeyOf(qtKey, modifiers);
    if (keyCode == 0) return false;
    const int shift = uitools::shiftMaskOfKey(keyCode, modifiers);
    // X11's auto-repeat is a release and a press with the same time stamp; the platform does
    // not always mark them (a window that gets the keyboard back while a key is held gets the
    // pair unmarked). The release goes on as a release (it may end a chord: a stop is safe);
    // the press is a repeat, never a new press.
    const bool repeatPair = !release && timestamp != 0 && m_lastRelease.value(keyCode) == timestamp;
    if (release) m_lastRelease.insert(keyCode, timestamp);
    const bool consumed = reportKey(keyCode, keyStateWord(release, autoRepeat || repeatPair), shift);
    // Esc is reported first (E-stop) and then still does its usual job where it
    // was pressed: it closes the menu or dialog and cancels an edit.
    return consumed && !passesOn(keyCode, shift);
}

bool WinHook::isRedelivery(const QWidget* receiver, const QKeyEvent* event) const {
    // The same event object with the same content, now at another widget. A new event
    // from the platform may reuse the address of the last one, but then it differs in
    // type, key or time stamp (a press follows a release), or reaches the same widget.
    return m_last.event == event && m_last.type == event->type() && m_last.key == event->key() &&
           m_last.modifiers == event->modifiers() && m_last.timestamp == event->timestamp() &&
           m_last.autoRepeat == event->isAutoRepeat() && m_last.receiver && m_last.receiver != receiver;
}

bool WinHook::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        // A watched combination must reach the hook before any menu or button
        // shortcut takes it, as a system keyboard hook would.
        auto* key = static_cast<QKeyEvent*>(event);
        const int keyCode = virtualKeyOf(key->key(), key->modifiers());
        if ((m_mode & KeyboardMode) && keyCode != 0 &&
            isWatched(hookCodeOf(keyCode, uitools::shiftMaskOfKey(keyCode, key->modifiers())))) {
            key->accept();
            return true;
        }
        return false;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        return handleKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (m_mode != 0 && widget && widget->isWindow()) {
            const bool active = event->type() == QEvent::WindowActivate;
            Q_EMIT WindowActivated(widget, active);
            Q_EMIT WindowMessage(widget, WM_ACTIVATE, active ? 1 : 0);
        }
        return false;
    }
    default:
        return false;
    }
}

} // namespace halvane
