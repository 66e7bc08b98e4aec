/*
 * Runs a clock timer only while enabled with an interval above zero; a change of either setting
 * goes through one restart, which stops the old clock timer before it may start another.
 */
#include "netlib/api/CTimerMM.h"

#include "platform/Clock.h"

namespace netlib {

CTimerMM::CTimerMM(QObject* parent) : NetObject(parent) {
}

CTimerMM::~CTimerMM() {
    // The clock's callback captures this, so it must not outlive the object.
    if (m_timerId) platform::Clock::instance().stopTimer(m_timerId);
}

void CTimerMM::setInterval(int ms) {
    if (ms == m_interval) return;
    m_interval = ms;
    restart();
}

void CTimerMM::setEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    restart();
}

QString CTimerMM::LibVersion() const {
    return QStringLiteral("1.0.0");
}

void CTimerMM::restart() {
    auto& clock = platform::Clock::instance();
    if (m_timerId) {
        clock.stopTimer(m_timerId);
        m_timerId = 0;
    }
    if (m_enabled && m_interval > 0)
        m_timerId = clock.startTimer(m_interval, [this] { emit Timer(platform::Clock::instance().nowMs()); });
}

} // namespace netlib
