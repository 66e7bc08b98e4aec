/*
 * Relays the network library's ticks to a window and checks a watched node along the way. A
 * relayed TimerTick leaves as ticked(), and the constructor ties checkNode() to that same signal,
 * so the node is asked at the window's own pace. Activation arrives through the window hook and
 * ends in setActive(), which also requests a refresh. The static helpers at the end walk a widget
 * tree and use none of this state.
 */
#include "halvane/windowkit/LiveWindowLink.h"

#include "common/ControlTypes.h"
#include "common/ResCaptions.h"
#include "halvane/foundation/WinHook.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"

#include <exception>

#include <QtWidgets/QWidget>

namespace halvane {

LiveWindowLink::LiveWindowLink(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window), m_hook(std::make_unique<WinHook>(window)) {
    m_hook->setMode(1); // activation reports only
    connect(m_hook.get(), &WinHook::WindowMessage, this, &LiveWindowLink::windowMessage);
    // Connected before outside receivers can be, so lost() is already up to date when the window's
    // own ticked() handler runs.
    connect(this, &LiveWindowLink::ticked, this, &LiveWindowLink::checkNode);
}

LiveWindowLink::~LiveWindowLink() {
    unsubscribe();
}

void LiveWindowLink::subscribe(netlib::NetLib* net, int ticks) {
    // Without this a second call would relay each tick twice; with a null net the link simply ends
    // up unsubscribed.
    unsubscribe();
    if (!net || !net->AppEvents()) return;
    netlib::AppEvents* events = net->AppEvents();
    if (ticks & TimerTicks)
        m_connections.push_back(connect(events, &netlib::AppEvents::TimerTick, this, &LiveWindowLink::ticked));
    if (ticks & BackgroundTicks)
        m_connections.push_back(
            connect(events, &netlib::AppEvents::BackgroundTick, this, &LiveWindowLink::backgroundTicked));
}

void LiveWindowLink::unsubscribe() {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
}

void LiveWindowLink::watchNode(netlib::PhysDriveObj* node) {
    m_node = node;
    m_lost = false;
}

void LiveWindowLink::checkNode() {
    if (!m_node || m_lost) return;
    bool online = false;
    try {
        online = m_node->IsOnline();
    } catch (const std::exception&) {
        online = false;
    }
    if (online) return;
    // Set before the signal, so a tick raised inside a receiver does not report the loss again.
    m_lost = true;
    Q_EMIT connectionLost();
}

void LiveWindowLink::setActive(bool active) {
    m_active = active;
    m_refresh = true;
    Q_EMIT activeChanged(active);
}

void LiveWindowLink::windowMessage(QWidget* window, int msg, qintptr wParam) {
    if (msg != WinHook::WM_ACTIVATE || !m_window || window != m_window->window()) return;
    setActive(wParam != 0);
}

void LiveWindowLink::forEachControl(QWidget* root, const std::function<void(QWidget*)>& fn) {
    if (!root) return;
    for (QObject* o : root->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // A child window is left out together with everything inside it.
        if (!w || w->isWindow()) continue;
        fn(w);
        const bool composite = w->metaObject()->indexOfClassInfo("TypeName") >= 0 ||
                               common::ResCaptions::IsInputControl(w) ||
                               common::ControlTypes::TypeName(w) == QLatin1String("RichTextBox");
        if (!composite) forEachControl(w, fn);
    }
}

void LiveWindowLink::enableInputControls(QWidget* root, bool on, const std::function<bool(QWidget*)>& skip) {
    forEachControl(root, [&](QWidget* w) {
        if (skip && skip(w)) return;
        if (common::ResCaptions::IsInputControl(w)) w->setEnabled(on);
    });
}

} // namespace halvane
