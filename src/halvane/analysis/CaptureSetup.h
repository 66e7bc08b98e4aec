#pragma once
// The pure part of a capture's set-up and of taking a completed buffer: the
// sweep's time base, whether a completed buffer holds a measurement, and what
// the tuner knows of the monitored variable. Writing the monitor port, the
// trigger and the mode, and arming, are the tuner's own (they talk to the node).

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QString>

#include <cstdint>
#include <span>

namespace halvane {

/// The monitored variable as the tuner last read it from monitor port 0: its name,
/// the unit text of the gain, and the gain that turns a record's value into the
/// variable's units.
struct MonitorReading {
    QString varName;
    QString unitText;
    double gain = 0;
};

class CaptureSetup {
public:
    /// Milliseconds per division (a sweep is ten) for a capture of sweepMs at the
    /// acquisition's sample period. Without roundPow2: sweepMs / 10. With it the
    /// sweep holds a power-of-two number of samples: the count n = sweepMs / period
    /// goes down to a power of two up to about 11 % below it (2^e > 0.9 n), else up
    /// to the next one, and the time base is the next whole millisecond above
    /// count x period / 10 (0.05 ms and 30 ms: 1,024 samples, time base 6).
    static double SweepTimeBaseMs(double sweepMs, bool roundPow2, double samplePeriodMs);
    /// The power-of-two sample count the rounded sweep is made to hold.
    static std::int64_t SweepSampleCount(double sweepMs, double samplePeriodMs);

    /// A completed buffer is a measurement only when the acquisition reports data for
    /// the trace and delivered records; otherwise the capture failed: the buffer is
    /// neither analysed, posted nor logged, and the waiting phase runs into its
    /// watchdog.
    static bool IsFailedCapture(bool traceValid, std::span<const netlib::AcqSampleRec> samples) {
        return !traceValid || samples.empty();
    }
};

} // namespace halvane
