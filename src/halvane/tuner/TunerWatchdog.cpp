#include "halvane/tuner/TunerWatchdog.h"

#include <QtCore/QLocale>

namespace halvane {

void TunerWatchdog::expect(Wait what, double limitSec, double nowSec) {
    if (m_wait == what) return;
    m_wait = what;
    m_limit = limitSec;
    m_deadline = nowSec + limitSec;
}

void TunerWatchdog::satisfied(Wait what) {
    if (m_wait == what) m_wait = Wait::None;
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
    case Wait::None:
        break;
    }
    return {};
}

} // namespace halvane
