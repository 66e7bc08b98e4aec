#include "platform/gui/WindowOwners.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace platform {

namespace {
/// How many windows the trail keeps.
constexpr qsizetype kTrailLength = 8;
/// How often, and how many times, a window given the keyboard back is activated again while no
/// window of the program has the keyboard: half a second in all.
constexpr int kHandBackStepMs = 50;
constexpr int kHandBackTries = 10;
/// How long after a modal window became active a key is still taken for one pressed before it
/// came: too soon for its user to have seen it (a person needs a quarter of a second to react).
constexpr qint32 kOwnKeysAfterMs = 250;
/// How far an owner chain is followed.
constexpr int kChainDepth = 16;

bool isOwnedType(const QWidget* w) {
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog || type == Qt::Tool;
}

/// True while a window of the program has the keyboard.
bool programHasKeyboard() {
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus && focus->isVisible();
}
} // namespace

WindowOwners::WindowOwners() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

WindowOwners::~WindowOwners() {
    if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool WindowOwners::keyBeforeOpening(QObject* watched, const QEvent* event) {
    // Only the X server's keys carry its clock (a test's made-up keys carry a counter of their own).
    static const bool serverClock = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!serverClock || m_activeSince.isEmpty() || !watched->isWidgetType()) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const quint64 stamp = key->timestamp();
    if (stamp == 0) return false; // made by the program, not pressed
    const QWidget* window = static_cast<QWidget*>(watched)->window();
    const quint64 since = m_activeSince.value(window);
    if (since == 0) return false;
    const int code = key->key();
    // A key held down since then: its repeats and its release are not the window's either.
    if (m_heldKeys.value(window).contains(code)) {
        if (event->type() == QEvent::KeyRelease && !key->isAutoRepeat()) m_heldKeys[window].remove(code);
        return true;
    }
    // The X server's times are 32-bit milliseconds that wrap.
    const auto elapsed = static_cast<qint32>(static_cast<quint32>(stamp) - static_cast<quint32>(since));
    if (elapsed >= kOwnKeysAfterMs) return false;
    if (event->type() == QEvent::KeyPress) m_heldKeys[window].insert(code);
    return true;
}

bool WindowOwners::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) {
        if (!keyBeforeOpening(watched, event)) {
            noteInput(event);
            return false;
        }
        // Taken: no shortcut of the window fires on it either.
        if (type == QEvent::ShortcutOverride) event->accept();
        return true;
    }
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease) noteInput(event);
    if (type != QEvent::WindowActivate && type != QEvent::Show && type != QEvent::Hide) return false;
    if (!watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow()) return false;
    if (type == QEvent::WindowActivate)
        activated(w);
    else if (event->spontaneous()) // the window system's own (a window un-minimised), not the program's show
        return false;
    else if (type == QEvent::Show)
        showing(w);
    else
        hidden(w);
    return false;
}

void WindowOwners::noteInput(const QEvent* event) {
    const quint64 stamp = static_cast<const QInputEvent*>(event)->timestamp();
    if (stamp != 0) m_lastInput = stamp;
}

void WindowOwners::activated(QWidget* w) {
    // A modal window's own keys start a moment after the last key or click the program had before it
    // was active (the one that opened it, as a rule).
    if (const auto it = m_activeSince.find(w); it != m_activeSince.end() && *it == 0) *it = m_lastInput;
    m_trail.removeAll(w);
    m_trail.removeAll(nullptr);
    m_trail.prepend(w);
    if (m_trail.size() > kTrailLength) m_trail.resize(kTrailLength);
}

QWidget* WindowOwners::lastActive(const QWidget* except) const {
    for (const QPointer<QWidget>& w : m_trail)
        if (w && w != except && w->isVisible()) return w;
    return nullptr;
}

QWidget* WindowOwners::ownerOf(const QWidget* w) const {
    return m_owners.value(w).window;
}

QWidget* WindowOwners::opener(const QWidget* except) const {
    const auto fits = [&](QWidget* c) {
        if (!c || c == except || !c->isVisible() || !c->isWindow()) return false;
        // Never a window that belongs to except (its owner would become its own).
        const QWidget* up = c;
        for (int depth = 0; up && depth < kChainDepth; ++depth) {
            if (up == except) return false;
            up = up->parentWidget() ? up->parentWidget()->window() : ownerOf(up);
        }
        return true;
    };
    // The modal window open: only it can have asked. Else the window the user works in.
    if (QWidget* modal = QApplication::activeModalWidget(); fits(modal)) return modal;
    if (QWidget* active = QApplication::activeWindow(); fits(active)) return active;
    // Between one window closing and the next being activated, none is active.
    for (const QPointer<QWidget>& w : m_trail)
        if (fits(w)) return w;
    // Nothing was active yet (the window manager has not activated the first window): the
    // program's main window.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowType() == Qt::Window && fits(top)) return top;
    return nullptr;
}

void WindowOwners::showing(QWidget* w) {
    if (!isOwnedType(w)) return; // popups, tool tips and splash screens belong to no one
    if (w->isModal())
        m_activeSince.insert(w, 0);
    else
        m_activeSince.remove(w);
    for (auto it = m_owners.begin(); it != m_owners.end();)
        it = it->window ? std::next(it) : m_owners.erase(it);
    // A window with a parent widget stands over its parent's window (Qt makes that its transient
    // parent); a parentless one over the window that opened it.
    QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : opener(w);
    if (!owner) {
        m_owners.remove(w);
        return;
    }
    m_owners.insert(w, {owner, w->isModal()});
    if (w->parentWidget()) return;
    // The show event comes before the window is mapped: the window manager learns its owner with it.
    QWindow* handle = w->windowHandle();
    QWindow* ownerHandle = owner->windowHandle();
    if (handle && ownerHandle && handle != ownerHandle) handle->setTransientParent(ownerHandle);
}

void WindowOwners::hidden(QWidget* w) {
    m_activeSince.remove(w);
    m_heldKeys.remove(w);
    const auto it = m_owners.constFind(w);
    if (it == m_owners.cend()) return;
    const Owner owner = *it;
    m_owners.erase(it);
    const bool hadKeyboard = QApplication::activeWindow() == w;
    if (!owner.modal && !w->isModal() && !hadKeyboard) return;
    // A modal window still open keeps the keyboard (the one that closed was over it, or beside it);
    // else the window that opened the closed one gets it.
    QPointer<QWidget> target = QApplication::activeModalWidget();
    if (!target || target == w) target = owner.window;
    if (!target || !target->isVisible()) target = lastActive(w);
    if (!target) return;
    handBack(target, kHandBackTries);
}

void WindowOwners::handBack(const QPointer<QWidget>& target, int triesLeft) {
    if (!target || !target->isVisible()) return;
    target->activateWindow();
    if (triesLeft <= 0) return;
    // The window manager may still be busy with the closed window's frame, or give the keyboard
    // elsewhere as it goes: while no window of the program has the keyboard, ask again.
    QTimer::singleShot(kHandBackStepMs, this, [this, target, triesLeft] {
        if (!programHasKeyboard()) handBack(target, triesLeft - 1);
    });
}

} // namespace platform
