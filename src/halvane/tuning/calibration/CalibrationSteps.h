#pragma once
// The arithmetic of the two calibrations, apart from the motor: the accuracy
// enhancement's spectrum length, target bucket, rotation speed and its phase and
// amplitude searches; the RO calibration's run speed, first estimate, bad-run test,
// scaled mean and secant search. The procedures (AccEnhSetupUtils, ROSetupObj) do
// what these say on the node; the tests check these tables without one. Beside them
// the two small pieces both procedures and both windows share: the read that
// raises when the node does not answer, and the windows' status line.

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QString>
#include <optional>
#include <vector>

namespace netlib {
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane::calib {

/// a when a > b, else b; a when a < b, else b (one pair for the calibrations and their windows).
double Max(double a, double b);
double Min(double a, double b);
/// The nearest whole number, halves to the even one.
double roundEven(double v);

// ---- accuracy enhancement ------------------------------------------------------------

/// The transform length for a buffer whose last sample index is u: the power of two
/// nearest to u (the upper one on a tie), 16,384 when that exceeds 32,767; 0 when u < 1.
int fftLength(long u);
/// The magnitude spectrum of a buffer whose last sample index is u: the sample values
/// 0 to u - 1 (the sample at u is not used), zero-padded or cut to fftLength(u) points,
/// transformed unscaled; re and im are the transform's work arrays. Raises the
/// transform's errors (u < 1 has no length).
void magnitudeSpectrum(const std::vector<netlib::AcqSampleRec>& samples, long u, std::vector<double>& re,
                       std::vector<double>& im, std::vector<double>& mag);
/// The width the procedure gives one bucket: maxFreq / u (0 when u < 1).
double bucketWidth(double maxFreq, long u);
/// The bucket of targetHz at that width (nearest, halves to even); nullopt for a width
/// that is not a positive number.
std::optional<long> targetBucket(double targetHz, double width);
/// The sweep's time base in ms for a sample rate of p14 Hz: Int(1024 / p14 * 100) + 1.
double timeBaseMs(double p14);
/// The rotation frequency in Hz: the smaller of the bus-voltage speed (p359 x 0.75 / p41
/// x 1000 / 60) and the speed limit (p42 x 0.75 / resolution), cut down to a whole
/// multiple of p14 / 2 / 511. nullopt when p14, p41 or the resolution is not positive.
std::optional<double> rotationFrequency(double p359, double p41, double p42, double resolution, double p14);

/// One phase search: `count` points `step` apart from `start`, each the sum of two captures.
struct PhaseGrid {
    double start = 0;
    double step = 0;
    int count = 0;
    /// Six points from 0, p18 / 6 apart.
    static PhaseGrid coarse(double p18);
    /// Eight points a quarter of the coarse step apart, centred on the phase found.
    static PhaseGrid fine(const PhaseGrid& coarse, double phase);
    double phaseOf(double index) const { return start + index * step; }
};

/// The phase of the smallest sum (the first of equal ones), moved by the parabola
/// through it and its neighbours; no move at either end of the grid.
double bestPhase(const std::vector<double>& sums, const PhaseGrid& grid);
/// A phase reduced to one revolution [0, p18); unchanged when p18 is not positive.
double wrapPhase(double phase, double p18);
/// An angle in degrees as the electrical angle in (-180, 180] (37 and -323 give 37).
double electricalAngle(double degrees);

/// The integer amplitude search: 0, 4, then doubling while larger is better; the first
/// worse amplitude is the upper bound; then halving the bigger side of the bracket.
class AmplitudeSearch {
public:
    /// Amplitude a gave sum: the next amplitude to try; done once the bracket is closed
    /// (the next amplitude is then the best one).
    int next(int a, double sum);
    bool done() const { return m_done; }
    int best() const { return m_best; }
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }

private:
    int m_lower = -1;
    int m_upper = -1;
    int m_best = -1;
    double m_bestSum = 0;
    bool m_done = false;
};

/// The largest final amplitude that passes (above it: "Runout too high").
inline constexpr double kMaxRunout = 12.0;

// ---- RO calibration ------------------------------------------------------------------

/// The run speed in revolutions per second for a speed fraction: the smaller of
/// p367 x fraction / p41 x 1000 / 60 and p42 x 0.75 / counts per revolution; nullopt
/// when p41 or the counts per revolution are not positive.
std::optional<double> roRunSpeed(double p367, double fraction, double p41, double p42, double countsPerRev);
/// The distance of each run: (time base x 6 - p212) x velocity / 1000, at least 1 count.
double roMoveDistance(double timeBaseMs, double p212, double velocity);
/// The first RO estimate from the revolution's readings: t = p33 - (p112 - p165) x 360 / k,
/// k = 2 x p18 / p20, rounded (halves to even) and reduced by 360 keeping its sign;
/// nullopt when k is not positive.
std::optional<double> roFirstEstimate(double p33, double p112, double p165, double p18, double p20);
/// Four consecutive samples whose drive state is 2, 3, 4 or 6.
bool badSampleRun(const std::vector<netlib::AcqSampleRec>& samples);
/// The mean of the sample values first..last times scale; 0 for an empty range.
double meanScaled(const std::vector<netlib::AcqSampleRec>& samples, long first, long last, double scale);
/// The next speed fraction after a bad run: half, not below 0.05.
double nextSpeedFraction(double fraction);
inline constexpr double kFirstSpeedFraction = 0.25;
inline constexpr double kLastSpeedFraction = 0.05;
/// Seconds a trapezoid move of distance counts takes at that velocity and acceleration.
double plannedMoveSeconds(double distance, double velocity, double accel);

/// The RO search: the first pass probes 5 away, then the secant through the kept
/// reference point, bounded by the first accepted step and cut at 30.
class ROSearch {
public:
    struct Step {
        double newRO = 0;
        bool converged = false;
    };
    void restart(double ro);
    /// One pass at RO value ro with forward-minus-backward difference diff; nullopt when
    /// the secant has no zero (equal differences at the two points).
    std::optional<Step> step(double ro, double diff);
    int passes() const { return m_passes; }
    double referenceRO() const { return m_prevRO; }
    double referenceDiff() const { return m_prevDiff; }
    double stepBound() const { return m_stepBound; }

private:
    double m_prevRO = 0;
    double m_prevDiff = 0;
    double m_stepBound = 0;
    int m_passes = 0;
};

/// Reads value from the node again; raises (source, the node's error) when it did not answer.
void reread(netlib::ValueObj* value, const QString& source);
/// text, followed by ": " and the alerts the node has latched (P175), when it has any: why a
/// motor went off under a run ("...: Tracking Error Limit"). A tracking error names the cure
/// (kTuneFirst) after them.
QString withLatchedAlerts(const QString& text, netlib::PhysDriveObj* node);
/// What to do when a calibration's move trips the tracking limit.
extern const QString kTuneFirst;

// ---- what the windows show ----------------------------------------------------------------

/// The result codes both procedures give.
enum Result : long { Finished = 0, Failed = 1, Running = 2, Aborted = 3 };
/// How a run stands or ended, in words: "Running...", "Finished" (followed by what the run
/// found, when it says), "Aborted" or the failure text.
QString statusText(long result, const QString& lastError, const QString& found = {});

/// The status line of a calibration window: blank until Configure (and after a start that
/// was refused without a failure, such as a locked drive, whose message says it all),
/// "Running..." while the run goes on, then how it ended, kept until the next Configure.
class StatusLine {
public:
    /// Configure was pressed.
    void configured();
    /// The line for the procedure as it is now.
    QString text(bool running, long result, const QString& lastError, const QString& found = {});

private:
    bool m_configured = false;
    bool m_wasRunning = false;
    QString m_end;
};

} // namespace halvane::calib
