/*
 * Times one wait at a time with two counters that the caller feeds. expect() sets both to zero,
 * pass() adds to them while a wait is on, and expired() compares them with the limit. message()
 * has a text only while the wait is still set, so it must be read before satisfied() or clear().
 */
#include "halvane/tuner/TunerWatchdog.h"

#include <QtCore/QLocale>

namespace halvane {

void TunerWatchdog::expect(Wait what, double limitSec, const QString& detail) {
    // Lets a phase call this on every tick: a repeat for the running wait changes neither its
    // limit, its counted time nor its detail.
    if (m_wait == what) return;
    m_wait = what;
    m_limit = limitSec;
    m_motorWaited = m_runWaited = 0;
    m_detail = detail;
}

void TunerWatchdog::satisfied(Wait what) {
    if (m_wait == what) m_wait = Wait::None;
}

void TunerWatchdog::pass(double motorSec, double runSec) {
    if (m_wait == Wait::None) return;
    m_motorWaited += motorSec;
    m_runWaited += runSec;
}

bool TunerWatchdog::expired() const {
    // With a limit of 2 s the wait expires once the motor had more than 2 s, or after more than 20
    // s of run time when the motor got less. Exactly 2 s has not expired yet.
    return m_wait != Wait::None && (m_motorWaited > m_limit || m_runWaited > kStarvedFactor * m_limit);
}

QString TunerWatchdog::message() const {
    const QString limit = QLocale::c().toString(m_limit, 'g', 4) + QStringLiteral(" s");
    switch (m_wait) {
    case Wait::Enable:
        return QStringLiteral("The motor was not enabled within ") + limit;
    case Wait::Arming:
        return QStringLiteral("The capture was not armed within ") + limit;
    case Wait::Capture:
        return QStringLiteral("The capture did not complete within ") + limit;
    case Wait::Move:
        return QStringLiteral("The move did not finish within ") + limit;
    case Wait::RmsLevel:
        return QStringLiteral("The RMS level did not fall below its limit within ") + limit;
    case Wait::Retry:
        return m_detail + QStringLiteral(" (tried again for ") + limit + QLatin1Char(')');
    case Wait::None:
        break;
    }
    return {};
}

} // namespace halvane
