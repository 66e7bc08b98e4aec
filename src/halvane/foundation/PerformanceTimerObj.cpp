/*
 * Measures runs on a microsecond counter and tests them against a time-out. A run is the distance
 * from m_start to now; stopping freezes it in m_stoppedElapsed and adds it to m_total. The
 * time-out is compared with the current or last run, not with the total. Times are kept in counts,
 * the time-out in milliseconds, and most results are given in seconds.
 */
#include "halvane/foundation/PerformanceTimerObj.h"

#include "platform/Clock.h"

#include <cmath>

namespace halvane {

namespace {
constexpr double kCountsPerSecond = 1'000'000.0;

// Rounds to digits decimals, halves away from zero, and writes the shortest text.
QString roundedText(double value, int digits) {
    const double scale = std::pow(10.0, digits);
    const double rounded = std::round(value * scale) / scale;
    // A negative digits rounds left of the point (-1 turns 1234 into 1230), but the text format
    // needs a count of at least 0.
    QString text = QString::number(rounded, 'f', digits < 0 ? 0 : digits);
    // Zeros are cut only after a decimal point; otherwise "100" would shrink to "1".
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.'))) text.chop(1);
    }
    // A small negative value leaves a signed zero: -0.04 at one decimal becomes "-0.0", then "-0".
    if (text == QLatin1String("-0")) text = QStringLiteral("0");
    return text;
}
} // namespace

PerformanceTimerObj::PerformanceTimerObj() : m_frequency(kCountsPerSecond) {
    StartTimer(false);
}

double PerformanceTimerObj::counterNow() const {
    return static_cast<double>(platform::Clock::instance().nowUs());
}

// Restarting a running timer discards its unfinished run from the total; call StopTimer first to
// keep it.
void PerformanceTimerObj::StartTimer(bool ResetTotalTime) {
    m_start = counterNow();
    if (ResetTotalTime) m_total = 0;
    m_running = true;
}

double PerformanceTimerObj::StopTimer() {
    // A second stop adds nothing and returns the same frozen time.
    if (m_running) {
        const double now = counterNow();
        m_total += now - m_start;
        m_running = false;
        m_stoppedElapsed = (now - m_start) / m_frequency;
    }
    return ElapsedTime();
}

double PerformanceTimerObj::ElapsedTime() const {
    if (m_running) return (counterNow() - m_start) / m_frequency;
    return m_stoppedElapsed;
}

double PerformanceTimerObj::ElapsedTimeMS() const {
    return ElapsedTime() * 1000.0;
}

double PerformanceTimerObj::TotalTime() const {
    double t = m_total / m_frequency;
    // m_total holds finished runs only, so the one in progress is added here.
    if (m_running) t += ElapsedTime();
    return t;
}

QString PerformanceTimerObj::FormatTime(const QString& msg, double* seconds, qint16 decDigits) const {
    // A null pointer is treated like a negative value: the elapsed time is used, with nothing to
    // write back.
    double value = seconds ? *seconds : -1.0;
    if (value < 0) {
        value = ElapsedTime();
        if (seconds) *seconds = value;
    }
    QString text = msg;
    return text.replace(QStringLiteral("###"), roundedText(value, decDigits));
}

double PerformanceTimerObj::Precision() const {
    return 1.0 / m_frequency;
}

QString PerformanceTimerObj::TimeMS() const {
    // Rounds to tenths: 0.01234 s is 12.34 ms, scaled to 123.4, rounded to 123, giving "12.3".
    const double ms = std::round(ElapsedTime() * 1000.0 * 10.0) / 10.0;
    return QString::number(ms, 'f', 1);
}

// Setting a time-out here also starts a new run and clears the total; SetNewTimeout changes the
// limit alone.
void PerformanceTimerObj::TimeoutMS(double toMS) {
    m_timeoutMs = toMS;
    StartTimer(true);
}

double PerformanceTimerObj::TimeoutMS() const {
    return m_timeoutMs;
}

void PerformanceTimerObj::Timeout(double seconds) {
    m_timeoutMs = seconds * 1000.0;
    StartTimer(true);
}

double PerformanceTimerObj::Timeout() const {
    return m_timeoutMs / 1000.0;
}

double PerformanceTimerObj::TimeoutLeftSec() const {
    return m_timeoutMs / 1000.0 - ElapsedTime();
}

QString PerformanceTimerObj::TimeOutLeftStr() const {
    const double left = TimeoutLeftSec();
    if (!(left > 0)) return QStringLiteral("00:00");
    // Fractions are cut, not rounded: 125.9 s left shows "02:05".
    const auto whole = static_cast<long long>(std::floor(left));
    const long long minutes = (whole / 60) % 60;
    const long long secs = whole % 60;
    return QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(secs, 2, 10, QLatin1Char('0'));
}

bool PerformanceTimerObj::IsTimedOut() const {
    // Strictly greater: a run exactly as long as the time-out has not timed out yet.
    return ElapsedTime() * 1000.0 > m_timeoutMs;
}

// Clears the sum of finished runs; a run in progress goes on from its old start.
void PerformanceTimerObj::ResetTimer() {
    m_total = 0;
}

void PerformanceTimerObj::AddToTimeout(double seconds) {
    m_timeoutMs += seconds * 1000.0;
}

void PerformanceTimerObj::SetNewTimeout(double seconds) {
    m_timeoutMs = seconds * 1000.0;
}

void PerformanceTimerObj::AddToElapsedTime(double seconds) {
    // Moving the start back by 2 s (2,000,000 counts) lengthens the current run by 2 s, and the
    // total with it.
    m_start -= seconds * m_frequency;
}

} // namespace halvane
