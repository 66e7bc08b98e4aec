#pragma once
// A stopwatch and time-out object on the program's clock (platform::Clock).
// It runs from the moment it is created, can be stopped and restarted while it
// sums its runs, and carries a time-out in milliseconds tested against the
// current run. The counter counts microseconds (frequency 1,000,000 per second).
//
// Text formats: TimeMS gives the elapsed milliseconds as "0.0" (no grouping);
// FormatTime puts the seconds, rounded to decDigits decimals, into "###". Both
// round halves away from zero and write a decimal point. TimeOutLeftStr gives
// "mm:ss" of the time left and "00:00" once the time-out has passed.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

namespace halvane {

class PerformanceTimerObj {
public:
    PerformanceTimerObj();

    void StartTimer(bool ResetTotalTime = false);
    double StopTimer();
    double ElapsedTime() const;
    double ElapsedTimeMS() const;
    double TotalTime() const;
    /// msg with every "###" replaced by seconds; a negative seconds is replaced
    /// (also in the caller's variable) by ElapsedTime.
    QString FormatTime(const QString& msg, double* seconds = nullptr, qint16 decDigits = 0) const;
    double Precision() const;
    QString TimeMS() const;

    void TimeoutMS(double toMS);
    double TimeoutMS() const;
    void Timeout(double seconds);
    double Timeout() const;
    double TimeoutLeftSec() const;
    QString TimeOutLeftStr() const;
    bool IsTimedOut() const;

    void ResetTimer();
    void AddToTimeout(double seconds);
    void SetNewTimeout(double seconds);
    void AddToElapsedTime(double seconds);

private:
    double counterNow() const;

    double m_frequency;
    double m_start = 0;
    double m_total = 0;
    double m_timeoutMs = 0;
    bool m_running = false;
    double m_stoppedElapsed = 0;
};

} // namespace halvane
