#pragma once
// A window-less millisecond timer on platform::Clock. Timer(ms) is raised every
// Interval ms while Enabled, with the clock's time in ms.

#include "netlib/api/NetObject.h"

namespace netlib {

class CTimerMM : public NetObject {
    Q_OBJECT
public:
    explicit CTimerMM(QObject* parent = nullptr);
    ~CTimerMM() override;
    QString typeName() const override { return QStringLiteral("CTimerMM"); }

    int Interval() const { return m_interval; }
    void setInterval(int ms);
    bool Enabled() const { return m_enabled; }
    void setEnabled(bool on);
    QString LibVersion() const;

signals:
    void Timer(double milliseconds);

private:
    void restart();

    int m_interval = 0;
    bool m_enabled = false;
    int m_timerId = 0;
};

} // namespace netlib
