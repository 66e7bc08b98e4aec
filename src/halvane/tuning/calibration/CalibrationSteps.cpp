/*
 * Turns motor readings and captured samples into the numbers the calibrations act on: frequencies,
 * spectra, distances, phases and search steps. Most functions keep nothing between calls and
 * signal unusable input through nullopt, 0 or infinity, which the caller must check before moving
 * a motor. The amplitude and RO searches do keep state: the caller measures at the proposed value
 * and feeds the result back, one call per measurement, in order. The last part words errors and
 * run results for the user.
 */
#include "halvane/tuning/calibration/CalibrationSteps.h"

#include "halvane/foundation/FFT.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace halvane::calib {

namespace {
// Compared as text with the node's field names in withLatchedAlerts, so it must match them
// exactly.
const QString kTrackingAlert = QStringLiteral("Tracking Error Limit");
} // namespace

double Max(double a, double b) {
    return a > b ? a : b;
}

double Min(double a, double b) {
    return a < b ? a : b;
}

double roundEven(double v) {
    // The default rounding mode rounds halves to the even neighbour.
    return std::nearbyint(v);
}

// ---- accuracy enhancement ------------------------------------------------------------

int fftLength(long u) {
    return u < 1 ? 0 : FFT::fftPoints(u);
}

void magnitudeSpectrum(const std::vector<netlib::AcqSampleRec>& samples, long u, std::vector<double>& re,
                       std::vector<double>& im, std::vector<double>& mag) {
    const auto n = static_cast<std::size_t>(fftLength(u));
    re.assign(n, 0.0);
    im.assign(n, 0.0);
    // With 1,024 points and u = 1000, samples 0 to 999 are copied and 24 zeros remain; a shorter
    // buffer just leaves more zeros.
    const std::size_t used = std::min({n, static_cast<std::size_t>(std::max(u, 0L)), samples.size()});
    for (std::size_t i = 0; i < used; ++i)
        re[i] = samples[i].channel0;
    // The transform works in place on its outputs.
    FFT::fftCalc(re, im, re, im);
    mag.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        mag[i] = std::sqrt(re[i] * re[i] + im[i] * im[i]);
}

double bucketWidth(double maxFreq, long u) {
    return u >= 1 ? maxFreq / static_cast<double>(u) : 0.0;
}

std::optional<long> targetBucket(double targetHz, double width) {
    if (!(width > 0) || !std::isfinite(width) || !std::isfinite(targetHz)) return std::nullopt;
    const double t = roundEven(targetHz / width);
    // Keeps the cast below within a 32-bit long.
    if (std::abs(t) > 1e9) return std::nullopt;
    return static_cast<long>(t);
}

double timeBaseMs(double p14) {
    if (!(p14 > 0)) return 0;
    // Floor plus one lengthens even an exact value: 8000 Hz gives 12.8 and so 13, 1024 Hz gives
    // 100 and so 101.
    return std::floor((512 / p14 + 512 / p14) * 100) + 1;
}

std::optional<double> rotationFrequency(double p359, double p41, double p42, double resolution, double p14) {
    if (!(p41 > 0) || !(resolution > 0) || !(p14 > 0)) return std::nullopt;
    const double fA = p359 * 0.75 / p41 * 1000 / 60;
    const double fB = p42 * 0.75 / resolution;
    const double q = p14 * 0.5 / 511;
    const double f = Min(fA, fB);
    // With p14 = 1022 the unit q is 1 Hz, so 33.7 becomes 33; a frequency below one unit becomes
    // 0.
    return std::floor(f / q) * q;
}

PhaseGrid PhaseGrid::coarse(double p18) {
    return {0.0, p18 / 6, 6};
}

PhaseGrid PhaseGrid::fine(const PhaseGrid& coarse, double phase) {
    PhaseGrid g;
    g.count = 8;
    g.step = (coarse.step + coarse.step) / 8;
    // The points run from four steps below the phase to three above it. A coarse step of 400 gives
    // steps of 100, from phase - 400 to phase + 300, so the start can be negative.
    g.start = phase - 8 * g.step / 2;
    return g;
}

double bestPhase(const std::vector<double>& sums, const PhaseGrid& grid) {
    if (sums.empty()) return grid.start;
    std::size_t m = 0;
    for (std::size_t i = 1; i < sums.size(); ++i)
        if (sums[i] < sums[m]) m = i;
    double fraction = 0;
    if (m > 0 && m + 1 < sums.size()) {
        const double a = sums[m - 1], b = sums[m], c = sums[m + 1];
        const double den = c + a - 2 * b;
        // Three equal sums: no curve to follow.
        if (den != 0) fraction = (a - c) * 0.5 / den;
    }
    return grid.phaseOf(static_cast<double>(m) + fraction);
}

double electricalAngle(double degrees) {
    if (!std::isfinite(degrees)) return degrees;
    double a = std::fmod(degrees, 360.0);
    // fmod keeps the sign, so either side may need one turn: 190 becomes -170, and -323 becomes
    // 37.
    if (a > 180.0) a -= 360.0;
    if (a <= -180.0) a += 360.0;
    return a == 0.0 ? 0.0 : a; // no "-0"
}

double wrapPhase(double phase, double p18) {
    if (!(p18 > 0) || !std::isfinite(phase)) return phase;
    double r = std::fmod(phase, p18);
    if (r < 0) r += p18;
    // Adding p18 to a tiny negative remainder can round to p18 itself, which lies outside the
    // range.
    return r >= p18 ? 0.0 : r;
}

// A search must begin with a = 0 on a fresh object, because that call does not reset the upper
// bound or the done flag. If 6 is best, the amplitudes tried are 0, 4, 8, 6, 7, 5, and then 6 is
// returned with done set.
int AmplitudeSearch::next(int a, double sum) {
    if (a == 0) {
        m_best = 0;
        m_bestSum = sum;
        m_lower = 0;
    } else if (sum < m_bestSum) {
        // The old best becomes the bound on the side the search has just left, so the best stays
        // inside the bracket.
        if (a <= m_best)
            m_upper = m_best;
        else
            m_lower = m_best;
        m_best = a;
        m_bestSum = sum;
    } else if (a <= m_best) {
        m_lower = a;
    } else {
        m_upper = a;
    }
    if (a == 0) return 4;
    if (m_upper == -1) return 2 * a;
    // The wider side is halved first; on equal sides the upper one is.
    if ((m_upper - m_best) < (m_best - m_lower)) return static_cast<int>(roundEven((m_lower + m_best) / 2.0));
    if ((m_upper - m_best) > 1) return static_cast<int>(roundEven((m_upper + m_best) / 2.0));
    m_done = true;
    return m_best;
}

// ---- RO calibration ------------------------------------------------------------------

std::optional<double> roRunSpeed(double p367, double fraction, double p41, double p42, double countsPerRev) {
    if (!(p41 > 0) || !(countsPerRev > 0)) return std::nullopt;
    return Min(p367 * fraction / p41 * 1000 / 60, p42 * 0.75 / countsPerRev);
}

double roMoveDistance(double timeBaseMs, double p212, double velocity) {
    return Max((timeBaseMs * 6 - p212) * velocity / 1000, 1.0);
}

std::optional<double> roFirstEstimate(double p33, double p112, double p165, double p18, double p20) {
    if (!(p20 > 0)) return std::nullopt;
    const double k = 2 * p18 / p20;
    if (!(k > 0)) return std::nullopt;
    // With p33 = 37, k = 4000 and a reading difference of 500, the shift is 45 degrees and t is
    // -8.
    const double t = p33 - (p112 - p165) * 360 / k;
    // Up to about this size a double still holds whole numbers exactly.
    if (!std::isfinite(t) || std::abs(t) > 9.0e15) return std::nullopt;
    const double n = roundEven(t);
    return std::fmod(n, 360.0); // keeps the sign of n
}

bool badSampleRun(const std::vector<netlib::AcqSampleRec>& samples) {
    int run = 0;
    for (const netlib::AcqSampleRec& s : samples) {
        const int st = s.driveState;
        if (st == 2 || st == 3 || st == 4 || st == 6) {
            if (++run >= 4) return true;
        } else {
            // Only an unbroken run counts; three flagged samples, a good one and three more still
            // pass.
            run = 0;
        }
    }
    return false;
}

double meanScaled(const std::vector<netlib::AcqSampleRec>& samples, long first, long last, double scale) {
    first = std::max(first, 0L);
    last = std::min(last, static_cast<long>(samples.size()) - 1);
    if (last < first) return 0;
    double sum = 0;
    for (long i = first; i <= last; ++i)
        sum += samples[static_cast<std::size_t>(i)].channel0;
    return sum / static_cast<double>(last - first + 1) * scale;
}

double nextSpeedFraction(double fraction) {
    // Goes 0.25, 0.125, 0.0625, 0.05 and then repeats 0.05, so the caller has to decide when to
    // give up.
    return Max(fraction * 0.5, kLastSpeedFraction);
}

double plannedMoveSeconds(double distance, double velocity, double accel) {
    distance = std::abs(distance);
    velocity = std::abs(velocity);
    accel = std::abs(accel);
    if (distance == 0) return 0;
    if (!(velocity > 0) || !(accel > 0)) return std::numeric_limits<double>::infinity();
    const double ramp = velocity * velocity / accel; // both ramps' distance
    // At velocity 100 and acceleration 1000 the ramps take 10 counts: 50 counts last 0.5 + 0.1 =
    // 0.6 s, while 2.5 counts never reach full speed and last 0.1 s.
    if (distance >= ramp) return distance / velocity + velocity / accel;
    return 2 * std::sqrt(distance / accel);
}

void ROSearch::restart(double ro) {
    m_prevRO = ro;
    m_prevDiff = 0;
    m_stepBound = 0;
    m_passes = 0;
}

// A nullopt return leaves the reference, bound and pass count as they were.
std::optional<ROSearch::Step> ROSearch::step(double ro, double diff) {
    Step s;
    if (m_passes == 0) {
        s.newRO = diff < 0 ? ro + 5 : ro - 5;
        m_stepBound = 5;
        m_prevRO = ro;
        m_prevDiff = diff;
    } else {
        const double den = m_prevDiff - diff;
        if (den == 0) return std::nullopt;
        // The zero of the line through both points: -2 at RO 10 and 1 at RO 15 give 13.33. It must
        // be computed before the reference is replaced below.
        s.newRO = (ro * m_prevDiff - m_prevRO * diff) / den;
        if (!std::isfinite(s.newRO)) return std::nullopt;
        // The point with the smaller difference stays as reference for the next secant.
        if (std::abs(m_prevDiff) > std::abs(diff)) {
            m_prevRO = ro;
            m_prevDiff = diff;
        }
        if (m_passes == 1) {
            m_stepBound = std::abs(m_prevRO - s.newRO);
        } else if (std::abs(m_prevRO - s.newRO) > m_stepBound) {
            // A step beyond the bound falls back to the reference; the distance is then 0, so this
            // pass reports convergence.
            s.newRO = m_prevRO;
            m_stepBound = 0;
        }
    }
    ++m_passes;
    s.converged = std::abs(m_prevRO - s.newRO) < 0.5;
    // Cut only after the convergence test and after the bound was stored, so the bound may exceed
    // 30.
    if (std::abs(m_prevRO - s.newRO) > 30) s.newRO = s.newRO > m_prevRO ? m_prevRO + 30 : m_prevRO - 30;
    return s;
}

void reread(netlib::ValueObj* value, const QString& source) {
    if (!value) throw netlib::OutsideError(91, source, QStringLiteral("Object variable not set"));
    value->Refresh();
    // A false BoolValue after the refresh is taken as a failed read, and the value's own error is
    // raised.
    if (!value->BoolValue())
        throw netlib::OutsideError(value->LastErrorCode(), source, value->LastErrorText());
}

// The header's extern declaration gives this constant external linkage; a namespace-scope const
// would otherwise be local here.
const QString kTuneFirst = QStringLiteral(
    "The motor's gains are too soft for the calibration's moves: run Setup > Auto-tune... first");

QString withLatchedAlerts(const QString& text, netlib::PhysDriveObj* node) {
    QStringList alerts;
    // An exception while reading alerts must not replace the caller's reason; alerts gathered
    // before it are still reported.
    try {
        if (node && node->ParamExists(TuningParam::Alerts))
            for (const netlib::FieldObj* f : node->Param(TuningParam::Alerts)->Fields())
                if (f->FieldVal() != 0) alerts << f->FieldName();
    } catch (const std::exception&) {
        // Without the alerts the text stands alone.
    }
    if (alerts.isEmpty()) return text;
    QString message = text + QStringLiteral(": ") + alerts.join(QStringLiteral(", "));
    // The calibrations' moves follow closely only on a tuned motor.
    if (alerts.contains(kTrackingAlert)) message += QStringLiteral(". ") + kTuneFirst;
    return message;
}

// ---- what the windows show ----------------------------------------------------------------

QString statusText(long result, const QString& lastError, const QString& found) {
    switch (result) {
    case Running:
        return QStringLiteral("Running...");
    case Finished:
        return found.isEmpty() ? QStringLiteral("Finished") : QStringLiteral("Finished. ") + found;
    case Aborted:
        return QStringLiteral("Aborted");
    default:
        return lastError.isEmpty() ? QStringLiteral("Failed") : lastError;
    }
}

void StatusLine::configured() {
    m_configured = true;
    m_wasRunning = false;
    m_end.clear();
}

QString StatusLine::text(bool running, long result, const QString& lastError, const QString& found) {
    if (!m_configured) return {};
    if (running) {
        m_wasRunning = true;
        return statusText(Running, QString());
    }
    // Finished is also the result before any start, so it is shown only after an earlier call saw
    // the run going. A failure needs no such sighting while no end text is stored. Later calls
    // return the stored text.
    if (m_wasRunning || (m_end.isEmpty() && result == Failed)) m_end = statusText(result, lastError, found);
    m_wasRunning = false;
    return m_end;
}

} // namespace halvane::calib
