/*
 * Holds the auto-tune monitor's lookup tables, label texts and graph arithmetic as free functions
 * that touch no widget. The tables are function-local statics, built at the first call and handed
 * out by const reference, and the graph functions compute from their arguments and return plain
 * structs. For a spectrum the calls form a chain: scanSpectrum walks the bins, its lowest and
 * highest go to spectrumRange, and its markerAmplitude goes to markerColour. planScope does the
 * same job for a scope capture in one step. AutoTuneMonitorPlots turns these results into points,
 * ranges and cursors.
 */
#include "halvane/tuning/monitor/AutoTuneMonitorRules.h"

#include <QtCore/QDir>

#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/RunControl.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <cmath>

namespace halvane::AutoTuneMonitorRules {

namespace {
using P = PresetMark;
using O = TunerOptions;
// Keeps 10^e inside the range of a double, which ends near 1.8e308. exponentOf rejects typed
// exponents beyond it, and spectrumRange clamps both axis ends to it.
constexpr double kMaxExponent = 300;
} // namespace

// ---------------------------------------------------------------------------
// Option boxes
// ---------------------------------------------------------------------------

const std::vector<OptionBox>& optionBoxes() {
    // Filled once and never altered afterwards, so the pointers optionBox returns into this vector
    // stay valid.
    static const std::vector<OptionBox> boxes = [] {
        std::vector<OptionBox> all;
        // A phase without an option or without a box name gets no box. Every phase box loads
        // ticked and is ticked by the full preset; only its kvKpTest flag decides between Tick and
        // Clear for the other preset.
        for (const PhaseInfo* phase : tuningPhaseInfos())
            if (phase->option && phase->box.name)
                all.push_back({phase->box.name, phase->box.caption, phase->option, true,
                               phase->box.kvKpTest ? P::Tick : P::Clear, P::Tick, phase->box.help});
        // The two unidirectional entries carry a null option, so code that writes through the
        // member pointer must test it first; their state reaches the tuner through
        // writeUnidirectional.
        const OptionBox others[] = {
            {"chkDeferKp0Ki0Tuning", "Defer Kp0 / Ki0 / Knv Tuning", &O::Defer0OSTuning, true, P::Clear,
             P::Tick, "The zero-overshoot gain search waits for the full-stroke resonance check."},
            {"chkForceFFT", "Force FFT Calculation", &O::ForceFFT, false, P::Clear, P::Clear,
             "Every capture is checked for resonance."},
            {"chkForceSettling", "Force Settling Time Calculation", &O::ForceSettleCalc, false, P::Unchanged,
             P::Unchanged, "The settling time is worked out for every capture."},
            {"chkRepeatTest", "Repeat Test", &O::RepeatTest, false, P::Unchanged, P::Unchanged,
             "After the last phase the run takes a new snapshot and starts again."},
            {"chkTestResonance", "Test for Resonance", &O::EnableResonanceTest, true, P::Unchanged,
             P::Unchanged, "The step tests may check for resonance."},
            {kUniPositive, "Unidirectional Positive", nullptr, false, P::Unchanged, P::Unchanged,
             "Step moves go in the positive direction only."},
            {kUniNegative, "Unidirectional Negative", nullptr, false, P::Unchanged, P::Unchanged,
             "Step moves go in the negative direction only."},
        };
        all.insert(all.end(), std::begin(others), std::end(others));
        return all;
    }();
    return boxes;
}

const OptionBox* optionBox(const QString& name) {
    // Exact, case-sensitive comparison; if two boxes shared a name, the earlier one would be
    // found.
    for (const OptionBox& b : optionBoxes())
        if (name == QLatin1String(b.name)) return &b;
    return nullptr;
}

// Expects the state after the click. With both ticked and positiveClicked true, {true, true}
// becomes {true, false}. Unticking a box leaves the other alone, so both may end up clear, meaning
// both directions.
Unidirectional clickUnidirectional(Unidirectional boxes, bool positiveClicked) {
    if (positiveClicked && boxes.positive) boxes.negative = false;
    if (!positiveClicked && boxes.negative) boxes.positive = false;
    return boxes;
}

void writeUnidirectional(Unidirectional boxes, TunerOptions& options) {
    // StepDirPositive is false both for "negative only" and for no box ticked; the Unidirectional
    // flag is what tells these two apart.
    options.Unidirectional = boxes.positive || boxes.negative;
    options.StepDirPositive = boxes.positive;
}

// ---------------------------------------------------------------------------
// Run state, tune state, time
// ---------------------------------------------------------------------------

std::optional<RunStateLook> runStateLook(int state) {
    const QColor yellow(255, 255, 0);
    switch (state) {
    case 0: // IDLE
    case 2: // COMPLETE
        // The colour is left invalid because buttonFace is set: the label takes the button face
        // instead of a background of its own.
        return RunStateLook{QStringLiteral("IDLE"), true, QColor(), QStringLiteral("Start")};
    case 1:
        return RunStateLook{QStringLiteral("RUNNING"), false, QColor(0, 255, 0), QStringLiteral("Pause")};
    case 3:
        return RunStateLook{QStringLiteral("PAUSED"), false, yellow, QStringLiteral("Resume")};
    case 4:
        return RunStateLook{QStringLiteral("BREAKPOINT"), false, yellow, QStringLiteral("Resume")};
    case 5:
        // An error offers Start, not Resume: unlike the paused and breakpoint states, there is no
        // run to continue.
        return RunStateLook{QStringLiteral("ERROR"), false, QColor(255, 128, 128), QStringLiteral("Start")};
    default:
        return std::nullopt;
    }
}

// The colons are removed from a copy, just for the test. ": " strips to nothing and gives an empty
// name, while "A:B" comes back unchanged, separator included.
QString tuneStateName(const QString& enumStr) {
    // An idle tuner gives its two empty state names with their separator alone.
    if (QString(enumStr).remove(QLatin1Char(':')).trimmed().isEmpty()) return {};
    return enumStr;
}

QString tuneStateText(const QString& enumStr, int progressPct) {
    if (tuneStateName(enumStr).isEmpty()) return {};
    // "A:B" at 40 gives "A:B(40%) ". The trailing blank is part of the label, which is why
    // stoppedByUserText trims before it appends the text.
    return enumStr + QStringLiteral("(") + QString::number(progressPct) + QStringLiteral("%) ");
}

QString stoppedByUserText(const QString& lastRunState) {
    const QString where = lastRunState.trimmed();
    return where.isEmpty() ? QStringLiteral("Stopped by the user")
                           : QStringLiteral("Stopped by the user at ") + where;
}

QString elapsedText(double elapsedSec) {
    return RunControl::timeOfDayText(elapsedSec);
}

// ---------------------------------------------------------------------------
// Editors and the window
// ---------------------------------------------------------------------------

QString caption() {
    return QStringLiteral("Auto-Tune Monitor (Internal Use Only)");
}

const std::array<GainEditor, kGains>& gainEditors() {
    // The array size is fixed by kGains: a surplus row does not compile, but a forgotten one would
    // leave an entry with null texts. The same holds for the other fixed-size tables here.
    static const std::array<GainEditor, kGains> gains{{
        {TuningParam::Kv, "Kv", "Velocity-loop gain (parameter 1)"},
        {TuningParam::KpOut, "Kp-out", "Position-loop gain (parameter 296)"},
        {TuningParam::KiOut, "Ki-out", "Position-loop integrator gain (parameter 298)"},
        {TuningParam::Knv, "Knv", "Velocity-loop integrator gain (parameter 10)"},
        {TuningParam::Kfv, "Kfv", "Velocity feed-forward (parameter 4)"},
        {TuningParam::Kfa, "Kfa", "Acceleration feed-forward (parameter 5)"},
        {TuningParam::Kip, "Kip", "Current-loop proportional gain (parameter 7)"},
        {TuningParam::Kii, "Kii", "Current-loop integrator gain (parameter 8)"},
    }};
    return gains;
}

const std::array<SettingEditor, kSettingEditors>& settingEditors() {
    using S = TunerSetting;
    static const std::array<SettingEditor, kSettingEditors> editors{{
        {"minStrokeTxt", S::StrokeMin},
        {"maxStrokeTxt", S::StrokeMax},
        {"resonThreshTxt", S::ResonThreshDb},
        {"minResonAmplTxt", S::ResonMinAmplThresh},
        {"resonLowThreshTxt", S::ResonLowThreshDb},
        {"minResonAmplLowTxt", S::ResonLowMinAmplThresh},
        {"FFTFiltLenTxt", S::FFTFiltLen},
        {"ResTrackingThreshDbTxt", S::ResTrackingThreshDb},
        {"KvDetuneMarginTxt", S::KvDetuneMargin},
        {"ResonHighFreqAmplAdjTxt", S::ResonHighFreqAmplAdj},
        {"StepResonStartRefCrossPctTxt", S::StepResonStartRefCrossPct},
        {"ResonMinTrackAmplThreshTxt", S::ResonMinTrackAmplThresh},
    }};
    return editors;
}

QString saveFailedText(const QString& why) {
    return QStringLiteral("The tuning document was not saved:\n%1").arg(why);
}

QString savedText(const QString& path) {
    if (path.isEmpty()) return QStringLiteral("The motor's tuning was saved to the tuning document.");
    return QStringLiteral("The motor's tuning was saved to the tuning document:\n%1").arg(QDir::toNativeSeparators(path));
}

// ---------------------------------------------------------------------------
// Result rows
// ---------------------------------------------------------------------------

bool isResultRow(int index) {
    return index >= 0 && index < kResultRows;
}

QString resultRowOutOfBounds() {
    return QStringLiteral("m_autotune_PostATData - index out of bounds");
}

const std::array<const char*, kResultRows>& resultRowHelp() {
    // The position is the key: entry i describes result row i, so the order must follow the
    // tuner's rows.
    static const std::array<const char*, kResultRows> help{{
        "The torque-loop gain table row of the last test",
        "Settling time of the last step response",
        "The gain table row of the best step so far",
        "The best settling time so far",
        "Number of overshoots of the last step response",
        "Amplitude of the first overshoot",
        "Amplitude of the second overshoot",
        "Level of the resonance above the smoothed spectrum (dB)",
        "The resonance threshold in use (dB)",
        "Level of the low-amplitude resonance (dB)",
        "The low-level resonance threshold in use (dB)",
        "Frequency of the resonance found (Hz)",
    }};
    return help;
}

// ---------------------------------------------------------------------------
// Scope data
// ---------------------------------------------------------------------------

ScopePlan planScope(std::size_t sampleCount, int lastIndex, double mark0, double samplePeriodMs,
                    double yScale) {
    ScopePlan p;
    // Set ahead of the early return, so it depends on the mark alone, even when nothing is drawn.
    p.cursor0Shown = mark0 >= 0;
    if (lastIndex < 1 || sampleCount == 0) return p;
    // sampleCount is not 0 here, so the subtraction cannot wrap; the cap makes the cast to int
    // fit.
    const int last = static_cast<int>(std::min<std::size_t>(sampleCount - 1, 0x7fffffff));
    p.drawn = true;
    // An index past the records shows the records there are.
    p.lastShown = std::min(lastIndex, last);
    p.start = 0; // the records' first index times the period
    // The axis spans all the records, not just those drawn: 1000 records at 0.1 ms with lastIndex
    // 499 give xTo 99.9, while the trace ends at 49.9.
    p.xTo = last * samplePeriodMs - p.start;
    // Samples are multiplied by yScale when drawn, so a raw value of -1 to 1 spans the axis
    // exactly.
    p.yFrom = -yScale;
    p.yTo = yScale;
    if (p.cursor0Shown) {
        // The first sample whose time (with 0.01 ms to spare) passes the mark.
        for (int i = 0; i <= p.lastShown; ++i) {
            // The margin lets a sample lying on the mark count despite rounding. At 0.1 ms and a
            // mark of 5 ms, sample 49 gives 4.91 and fails, sample 50 gives 5.01 and is taken;
            // without it the strict comparison would move on to 51. A mark past the drawn samples
            // leaves cursor0Sample empty.
            if (i * samplePeriodMs + 0.01 > mark0) {
                p.cursor0Sample = i;
                break;
            }
        }
    }
    return p;
}

// ---------------------------------------------------------------------------
// Spectrum
// ---------------------------------------------------------------------------

SpectrumScan scanSpectrum(const std::vector<double>& spectrum, double sampleRateHz, double markerHz) {
    SpectrumScan s;
    const std::size_t n = spectrum.size();
    if (n == 0) return s;
    s.binHz = sampleRateHz / static_cast<double>(n);
    // The upper half of the bins is not scanned. 1000 bins at 5000 Hz are 5 Hz apart, and lastBin
    // 500 lies at 2500 Hz, half the sample rate. One bin or none leaves lastBin 0, which the plot
    // takes as no spectrum.
    s.lastBin = n / 2;
    for (std::size_t k = 1; k <= s.lastBin; ++k) {
        const double f = static_cast<double>(k) * s.binHz;
        const double a = spectrum[k];
        // Low frequencies must not set the top of the axis: with 5 Hz bins, bin 6 (30 Hz) is still
        // ignored and bin 7 is the first to count. The lowest value has no such limit, but skips
        // zeros, which have no logarithm.
        if (f > 30 && a > s.highest) s.highest = a;
        if (a > 0 && a < s.lowest) s.lowest = a;
        // Exact equality: with 5 Hz bins a marker at 12 Hz matches no bin, markerAmplitude stays
        // empty and the plot leaves the marker's colour as it was.
        if (f == markerHz) s.markerAmplitude = a;
    }
    return s;
}

std::optional<double> exponentOf(const QString& text) {
    bool ok = false;
    const QString t = text.trimmed();
    // The default locale is tried first, so "-3,5" reads as typed where the comma is the decimal
    // sign; the C locale then takes the form with a point. Empty text fails both and means
    // automatic.
    double v = QLocale().toDouble(t, &ok);
    if (!ok) v = QLocale::c().toDouble(t, &ok);
    // Beyond 10^±300 a power of ten is no longer a usable axis limit.
    if (!ok || !std::isfinite(v) || v == 0 || std::abs(v) > kMaxExponent) return std::nullopt;
    return v;
}

SpectrumRange spectrumRange(double lowest, double highest, const QString& minExpText,
                            const QString& maxExpText) {
    // A box's exponent e stands for 10^e (the minimum) and 10^(e - 1) (the maximum): the
    // decades are taken from e itself, so no rounding of a power of ten moves them.
    const std::optional<double> minExp = exponentOf(minExpText);
    const std::optional<double> maxExp = exponentOf(maxExpText);
    // Each end is chosen on its own, so a typed minimum can go with a maximum from the data.
    // Rounding down keeps the smallest value on the axis: 0.0003 has logarithm -3.52 and gives -4.
    const double from =
        std::max(minExp ? std::floor(*minExp) : std::floor(std::log10(lowest)), -kMaxExponent);
    // The top is the decade above the largest value: 0.02 has logarithm -1.70, floored to -2, plus
    // 1 gives -1. For a box the two ones cancel on whole numbers, so "-1" also ends the axis at
    // -1.
    const double to =
        std::min((maxExp ? std::floor(*maxExp - 1) : std::floor(std::log10(highest))) + 1, kMaxExponent);
    // Both ends are whole numbers, so the difference is the count of decades: -4 to -1 gives 3.
    // When the scan found no magnitude, its starting values 1e99 and 1e-99 put from far above to,
    // and this test fails.
    if (std::isfinite(from) && std::isfinite(to) && to > from)
        return {from, to, static_cast<long>(to - from), false};
    // No positive magnitude (or boxes that contradict each other): the stored span.
    const double storedFrom = *exponentOf(QString::fromLatin1(kMinExpStored));
    // Both stored texts must stay non-zero numbers within kMaxExponent: exponentOf would return
    // nullopt otherwise, and it is dereferenced here without a test.
    const double storedTo = *exponentOf(QString::fromLatin1(kMaxExpStored));
    return {storedFrom, storedTo, static_cast<long>(storedTo - storedFrom), true};
}

QColor markerColour(double amplitude, double minAmplThresh, double lowMinAmplThresh) {
    // The higher threshold has to be tested first, and both comparisons are strict. With
    // thresholds 0.02 and 0.005, an amplitude of 0.03 is red, exactly 0.02 is green and exactly
    // 0.005 is blue.
    if (amplitude > minAmplThresh) return kMarkerRed;
    if (amplitude > lowMinAmplThresh) return kMarkerGreen;
    return kMarkerBlue;
}

} // namespace halvane::AutoTuneMonitorRules
