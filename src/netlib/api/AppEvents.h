#pragma once
// Application events of the network library: the periodic ticks and the
// application-wide changes. All raised synchronously on the UI thread.

#include "netlib/api/NetObject.h"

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
};

} // namespace netlib
