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
    bool ProfilePolling() const { return m_profilePolling; }
    void setProfilePolling(bool on) { m_profilePolling = on; }
    /// The network that raises the ticks tells how long each took (its own work and every
    /// handler of TimerTick and BackgroundTick, wall time); the largest is kept.
    void tickTook(qint64 ns) {
        if (ns > m_largestTickNs) m_largestTickNs = ns;
    }
    /// The longest tick since the last take, in nanoseconds (0: none).
    qint64 largestTickNs() const { return m_largestTickNs; }
    /// The longest tick since the last take; the next period starts at 0.
    qint64 takeLargestTickNs() { return std::exchange(m_largestTickNs, 0); }

signals:
    void TimerTick();
    void BackgroundTick();
    void LockChanged(int newState);
    void PollStateChanged(bool newState);
    void TechSupportChanged(bool newState);
    void RegisterHotKey(uitools::HotKeyObj* fKey);
    void UnRegisterHotKey(uitools::HotKeyObj* fKey);
    void PollingProfile(double t1, double t2, double t3);

private:
    bool m_profilePolling = false;
    qint64 m_largestTickNs = 0;
};

} // namespace netlib
