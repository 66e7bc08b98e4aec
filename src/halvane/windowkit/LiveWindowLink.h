#pragma once
// The live part of a setup window: what a modeless panel that follows its node
// needs beside the dialog base.
//
// - Ticks: subscribes to the network library's TimerTick and/or BackgroundTick
//   and relays them (ticked(), backgroundTicked()). The window's event handlers
//   only set request flags (requestRefresh(), requestAccessCheck()); the window
//   does the work in its tick and takes the flags with takeRefresh() /
//   takeAccessCheck().
// - Active window: a window hook reports the window's WM_ACTIVATE (6); active()
//   is false until the first activation. setActive() is the same report, for
//   tests and for callers that know better; every report asks for a refresh.
// - Input-control enabling: enableControls() sets Enabled of every input control
//   of a window (by its control type) to the window's state.
// - The node's connection: a watched node that no longer answers (a pulled cable,
//   the power gone) is noticed on the next TimerTick: connectionLost() is raised
//   once and lost() stays true until another node (or the same) is watched.

#include "halvane/foundation/WinHook.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class LiveWindowLink : public QObject {
    Q_OBJECT
public:
    enum Ticks { TimerTicks = 1, BackgroundTicks = 2 };

    /// window: the top-level window whose activation counts.
    explicit LiveWindowLink(QWidget* window, QObject* parent = nullptr);
    ~LiveWindowLink() override;

    /// Subscribes to the ticks of net (a combination of Ticks); any earlier subscription ends.
    void subscribe(netlib::NetLib* net, int ticks);
    void unsubscribe();
    bool subscribed() const { return !m_connections.empty(); }

    bool active() const { return m_active; }
    /// The window became active (true) or inactive; a refresh is requested.
    void setActive(bool active);

    /// Watches node's connection on the TimerTicks of the subscription (null: none).
    void watchNode(netlib::PhysDriveObj* node);
    /// The watched node stopped answering.
    bool lost() const { return m_lost; }

    void requestRefresh() { m_refresh = true; }
    void requestAccessCheck() { m_accessCheck = true; }
    /// The request, cleared.
    bool takeRefresh() { return std::exchange(m_refresh, false); }
    bool takeAccessCheck() { return std::exchange(m_accessCheck, false); }

    /// Every control under root, once: a control made of other widgets (a parameter editor,
    /// a combo box) counts as one control and its parts are not visited.
    static void forEachControl(QWidget* root, const std::function<void(QWidget*)>& fn);
    /// Enabled := on for every input control under root; skip (may be empty) keeps a control as it is.
    static void enableInputControls(QWidget* root, bool on, const std::function<bool(QWidget*)>& skip = {});

Q_SIGNALS:
    void ticked();
    void backgroundTicked();
    void activeChanged(bool active);
    /// The watched node stopped answering.
    void connectionLost();

private:
    void windowMessage(QWidget* window, int msg, qintptr wParam);
    void checkNode();

    QPointer<QWidget> m_window;
    QPointer<netlib::PhysDriveObj> m_node;
    bool m_lost = false;
    std::unique_ptr<WinHook> m_hook;
    std::vector<QMetaObject::Connection> m_connections;
    bool m_active = false;
    bool m_refresh = false;
    bool m_accessCheck = false;
};

} // namespace halvane
