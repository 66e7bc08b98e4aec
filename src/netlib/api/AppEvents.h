#pragma once
// Application events of the network library: the periodic ticks and the
// application-wide changes. All raised synchronously on the UI thread.

#include "netlib/api/NetObject.h"

#include <utility>

namespace uitools {
class HotKeyObj;
}

namespace netlib {

class AppEvents : public NetObject {
    Q_OBJECT
public:
    explicit AppEvents(QObject* parent = nullptr);
    QString typeName() const override { return QStringLiteral("AppEvents"); }

    void RaiseTechSupportChanged(bool state) { emit TechSupportChanged(state); }
    /// The program E-stopped every motor (Esc, F12, the menu's E-Stop All, the motor panel's
    /// button, Tuning Setup's keys): work of a window's own on the motors (a running script) ends
    /// too, whatever state the motors were in before.
    void RaiseEStopAll() { emit EStopAll(); }
    bool ProfilePolling() const { return m_profilePolling; }
    void setProfilePolling(bool on) { m_profilePolling = on; }
    /// The network that raises the ticks tells how long each took: its own work and every
    /// handler of TimerTick and BackgroundTick, in wall time and in the thread's CPU time (a
    /// loaded machine stretches the first, not the second), and the thread's page faults in it;
    /// the largest of each time is kept, with the page faults of the tick of the largest CPU time
    /// (a page the system took away while it was not used costs the tick that uses it again).
    /// lateNs: how long after its time the tick began (the program was held); the most is kept.
    void tickTook(qint64 wallNs, qint64 cpuNs, qint64 minorFaults = 0, qint64 majorFaults = 0, qint64 lateNs = 0) {
        if (wallNs > m_largestTick.wallNs) m_largestTick.wallNs = wallNs;
        if (lateNs > m_largestTick.lateNs) m_largestTick.lateNs = lateNs;
        if (cpuNs > m_largestTick.cpuNs) {
            m_largestTick.cpuNs = cpuNs;
            m_largestTick.minorFaults = minorFaults;
            m_largestTick.majorFaults = majorFaults;
        }
    }
    struct TickTime {
        qint64 wallNs = 0;
        qint64 cpuNs = 0;
        qint64 minorFaults = 0; ///< of the tick of the largest CPU time
        qint64 majorFaults = 0;
        qint64 lateNs = 0; ///< the latest start of a tick after its time
    };
    /// The longest tick since the last take, in nanoseconds (0: none).
    TickTime largestTick() const { return m_largestTick; }
    /// The longest tick since the last take; the next period starts at 0.
    TickTime takeLargestTick() { return std::exchange(m_largestTick, TickTime{}); }
    /// Whether the ticks' CPU time is asked for (reading the thread's CPU clock is a system call
    /// on each side of every tick; off, the CPU time stays 0 and only the wall time is kept).
    bool tickCpuTimed() const { return m_tickCpuTimed; }
    void setTickCpuTimed(bool on) { m_tickCpuTimed = on; }

signals:
    void TimerTick();
    void BackgroundTick();
    void LockChanged(int newState);
    void PollStateChanged(bool newState);
    void TechSupportChanged(bool newState);
    void EStopAll();
    void RegisterHotKey(uitools::HotKeyObj* fKey);
    void UnRegisterHotKey(uitools::HotKeyObj* fKey);
    void PollingProfile(double t1, double t2, double t3);

private:
    bool m_profilePolling = false;
    TickTime m_largestTick;
    bool m_tickCpuTimed = false;
};

} // namespace netlib
