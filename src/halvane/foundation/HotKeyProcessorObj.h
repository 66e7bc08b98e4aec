#pragma once
// The program's one shortcut-key dispatcher, owned by the main window.
//
// Windows do not catch their own shortcut keys: they register hot-key objects
// with the network object, which relays them here through its application
// events. The dispatcher records each key, has the window hook watch its
// combination, routes the hook's keyboard events (active window first, then
// the host of an active sub-panel, then the keys of all windows), queues the
// matching keys and fires one queued key per main-window tick.
//
// A key with a release action is held from its press until its chord ends: the
// release of its key or of one of its modifiers, in any order and whatever other
// modifiers are down then, fires its HitUp once. Releases only end what a press
// started, so they never hold up the next key: a tick fires every queued release
// before it, and at most one press.
//
// A stop key (HotKeyObj::StopKey, the E-stop keys) jumps the queue: the first tick
// after its press fires it before anything else, and drops every press queued with
// it, so a key pressed together with a stop (the tuning wizard's dead-man key, a
// jog) cannot enable or move a motor after it; the queued releases follow. The hook
// watches a stop key's combination as a stop code: it reports it as the window system
// hands it over, so a modal window that opens just then cannot make Qt drop it.
// A key is a stop key when it is registered (set StopKey before registering it).
//
// With stops at their catch (setStopsAtCatch, the program's main window), a stop key's press does
// not wait for the tick: it fires where the hook reports it, as the key is caught, whenever a stop
// may go to the network then (netlib::stopMaySendNow: no network tick and no exchange of the
// network on the stack); otherwise it stays queued and the first tick fires it as above. A stop
// fired at its catch does there what the tick would: the presses queued before it are dropped, and
// so are those that come after it before the next tick and within one tick (50 ms) of it; the
// releases go on as ever. It
// runs inside a platform::TickGuard::Scope, so no dialog opens in it and work after it waits.

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace netlib {
class AppEvents;
}
namespace uitools {
class HotKeyObj;
}

namespace halvane {

class WinHook;

class HotKeyProcessorObj : public QObject {
    Q_OBJECT
public:
    explicit HotKeyProcessorObj(QObject* parent = nullptr);
    ~HotKeyProcessorObj() override;

    /// Subscribes to the application events and the window hook; nothing disconnects.
    void Connect(netlib::AppEvents* evtSrc, WinHook* theWinHook);
    /// Fires a queued stop key first, else the oldest queued key, if any (called first in
    /// every main-window tick).
    void HotKeyTick();
    /// The hook's code count and the key table as text; empty unless trace flag 8 is set.
    QString DumpFKEYS() const;

    /// Number of registered keys and of queued keys.
    int keyCount() const { return static_cast<int>(m_keyOrder.size()); }
    int pendingCount() const { return static_cast<int>(m_pending.size()); }

    /// Fires a stop key's press where it is caught, when a stop may go to the network then
    /// (default off: every key waits for the tick).
    void setStopsAtCatch(bool on) { m_stopsAtCatch = on; }
    bool stopsAtCatch() const { return m_stopsAtCatch; }

    /// Replaces the source of the application's active window (tests).
    void setActiveWindowSource(std::function<QWidget*()> source);

public Q_SLOTS:
    void m_zuqAppEvents_RegisterHotKey(uitools::HotKeyObj* fKey);
    void m_zuqAppEvents_UnRegisterHotKey(uitools::HotKeyObj* fKey);
    void m_winHook_KeyboardEvent(int& keyCode, int& keyState, qint16 shift, bool& consumed);

private:
    void HotKeyTrace(const QString& text) const;
    static bool traceOn();
    void HotKey(int keyCode, int keyState, int shift, bool& consumed);
    uitools::HotKeyObj* findKey(const QString& keyId) const;
    void queueKey(uitools::HotKeyObj* found, uitools::HotKeyObj* probe, bool& consumed,
                  const QString* formName, const QList<uitools::HotKeyObj*>& endedNow);
    void removeKey(const QString& keyId);
    /// Queues HitUp for every held key that a release of keyCode ends; returns them.
    QList<uitools::HotKeyObj*> endHeldKeys(int keyCode, int keyState);
    static QString formKey(const QWidget* window);
    /// Fires the first queued stop press, dropping every queued press; false when none is queued.
    bool fireQueuedStop(const char* where);
    /// Drops every queued press (the releases stay).
    void dropQueuedPresses(const char* where);

    QHash<QString, QPointer<uitools::HotKeyObj>> m_keys; ///< KeyId -> registered object
    QStringList m_keyOrder;                              ///< KeyIds in registration order
    QList<QPair<QString, QPointer<QWidget>>> m_forms;    ///< windows that own registrations
    struct Pending {
        QPointer<uitools::HotKeyObj> key;
        int keyState = 0; ///< the key-state word of the event that queued it
    };
    QList<Pending> m_pending;                    ///< queued keys, oldest first
    QList<QPointer<uitools::HotKeyObj>> m_held;  ///< pressed keys with a release action
    QPointer<WinHook> m_winHook;
    QPointer<netlib::AppEvents> m_zuqAppEvents;
    QList<QMetaObject::Connection> m_connections;
    std::function<QWidget*()> m_activeWindow;
    bool m_stopsAtCatch = false;
    /// When a stop fired at its catch since the last tick (program clock): the presses that come
    /// within one tick of the network after it are dropped, as the tick would have dropped them.
    std::optional<double> m_stopAtCatchMs;
    static constexpr double kWithTheStopMs = 50;
};

} // namespace halvane
