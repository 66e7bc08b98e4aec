// The resonance check on made-up spectra (bins of 5 Hz, a smoothing window of
// 46 bins) and on made-up buffers, the data of the four plot events, and the FFT
// self-test.

#include "SyntheticRecords.h"

#include "halvane/analysis/AnalysisPlots.h"
#include "halvane/analysis/ResonanceAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using halvane::AnalysisPlots;
using halvane::AnalysisTraces;
using halvane::ResonanceAnalysis;
using halvane::ResonanceCapture;
using halvane::ResonanceResult;
using halvane::ResonanceSettings;

namespace {

// Checks how resonances are picked out of a magnitude spectrum and how the result reaches the
// plots. The scan tests hand ready-made spectra straight to scanSpectrum, so amplitude, level and
// search limit can each be set exactly. The smoothing and lower-limit tests cover the two inputs
// that shape the search, and the run tests go the whole way from sampled records to traces and
// result. The plot tests then read the traces a run has filled, so run has to come before the
// spectrum events are built. No test shares state with another; each builds its own buffers.
constexpr double BinHz = 5;
constexpr std::size_t Points = 2048;
constexpr int Window = 46; // 230 Hz of 5 Hz bins

/// A flat floor (rising from half of it over the first 20 bins) with one peak that
/// stands levelDb above the centred 46-bin mean around it; the floor is chosen so.
std::vector<double> peakSpectrum(double peakHz, double peak, double levelDb) {
    const double ratio = std::pow(10.0, levelDb / 20);
    // Solves (peak + 45 x floor) / 46 = peak / ratio for the floor, so the mean around the peak
    // sits exactly levelDb below it. For 0.01 at 12 dB the ratio is 3.981 and the floor about
    // 0.00235. The ratio must stay below 46 (about 33 dB), or the floor turns zero or negative.
    const double floor = peak * (Window - ratio) / ((Window - 1) * ratio);
    std::vector<double> mag(Points, floor);
    for (int k = 0; k <= 20; ++k)
        mag[static_cast<std::size_t>(k)] = floor * (0.5 + 0.5 * k / 20.0);
    // The exact level holds only if the window around the peak stays clear of the ramp in bins 0
    // to 20 and of the ends; the lowest peak used, 300 Hz, is bin 60. Choose multiples of 5 Hz, or
    // the reported frequency will differ from peakHz.
    mag[static_cast<std::size_t>(std::lround(peakHz / BinHz))] = peak;
    return mag;
}

// Calls the scan with default settings; filtered receives the smoothed spectrum, so a test can
// compute expected levels from the same values the scan used.
ResonanceResult scan(const std::vector<double>& mag, std::vector<double>& filtered, bool tracking = false,
                     bool adjustable = false, double fLow = 50) {
    return ResonanceAnalysis::scanSpectrum(mag, BinHz, fLow, tracking, adjustable, ResonanceSettings{},
                                           filtered);
}

} // namespace

// Below the threshold the level and frequency are still reported, but the amplitude stays 0. A
// reader of the result must therefore look at resonating, not at resonFreq alone.
TEST(ResonanceScan, PeakOf12DbResonatesAnd9DbIsOnlyACandidate) {
    struct Case {
        double levelDb;
        bool resonating;
        double resonAmpl;
    } cases[] = {{12, true, 0.01}, {9, false, 0}};
    for (const auto& c : cases) {
        std::vector<double> filtered;
        const auto r = scan(peakSpectrum(300, 0.01, c.levelDb), filtered);
        EXPECT_EQ(r.filterLength, Window);
        EXPECT_EQ(filtered.size(), Points / 2 + 1);
        EXPECT_NEAR(r.resonLvl, c.levelDb, 1e-9);
        EXPECT_DOUBLE_EQ(r.resonFreq, 300);
        EXPECT_EQ(r.resonating, c.resonating) << c.levelDb;
        EXPECT_DOUBLE_EQ(r.resonAmpl, c.resonAmpl) << c.levelDb;
        EXPECT_EQ(r.resonLowLvl, 0);
        if (c.resonating) {
            // Bin 60 is 300 Hz / 5 Hz.
            EXPECT_DOUBLE_EQ(r.resonFIR, filtered[60]);
        }
    }
}

// Ten decibels is a factor of 10^-0.5, about 0.316: 0.03 at 1200 Hz is judged, and reported, as
// 0.0095, while 900 Hz keeps its amplitude.
TEST(ResonanceScan, PeaksAbove1000HzLoseTenDecibelsBeforeTheAmplitudeTests) {
    struct Case {
        double hz, peak;
        bool found;
        double resonAmpl;
    } cases[] = {
        {900, 0.01, true, 0.01},
        {1200, 0.01, false, 0},                          // 0.0032 after the adjustment: too small
        {1200, 0.03, true, 0.03 * std::pow(10.0, -0.5)}, // found, with the adjusted amplitude
    };
    for (const auto& c : cases) {
        std::vector<double> filtered;
        const auto r = scan(peakSpectrum(c.hz, c.peak, 12), filtered);
        EXPECT_EQ(r.resonating, c.found) << c.hz << " " << c.peak;
        EXPECT_NEAR(r.resonAmpl, c.resonAmpl, 1e-12) << c.hz << " " << c.peak;
        if (c.found) {
            EXPECT_DOUBLE_EQ(r.resonFreq, c.hz);
            EXPECT_NEAR(r.resonLvl, 12, 1e-9); // the level of the unadjusted bin
        } else {
            // A peak rejected for its amplitude leaves no candidate at all, unlike the 9 dB peak,
            // which fails on level and keeps its frequency.
            EXPECT_EQ(r.resonFreq, -1);
            EXPECT_EQ(r.resonLvl, 0);
        }
    }
}

// The peak of 0.002 at 1200 Hz would shrink to 0.00063 if adjusted, yet it comes back as 0.002.
// The two levels lie on either side of 2 dB, and the amplitude is reported even for the one that
// does not resonate.
TEST(ResonanceScan, TrackingJudgesTheHighestLevelWithoutTheHighFrequencyAdjustment) {
    for (const double db : {3.0, 1.5}) {
        std::vector<double> filtered;
        const auto r = scan(peakSpectrum(1200, 0.002, db), filtered, true);
        EXPECT_NEAR(r.resonLvl, db, 1e-9);
        EXPECT_DOUBLE_EQ(r.resonFreq, 1200);
        EXPECT_DOUBLE_EQ(r.resonAmpl, 0.002);
        EXPECT_EQ(r.resonating, db > 2);
    }
}

TEST(ResonanceScan, BinsAtOrBelowTheLowerLimitAreNotSearched) {
    const double fLow = 4000 / (6 * 21 * 0.1); // 317.46 Hz
    std::vector<double> filtered;
    // 315 Hz and 320 Hz are neighbouring bins, 63 and 64, with the limit between them, so a shift
    // of one bin in the start of the search fails one of the two checks.
    EXPECT_EQ(scan(peakSpectrum(315, 0.01, 12), filtered, false, false, fLow).resonFreq, -1);
    const auto r = scan(peakSpectrum(320, 0.01, 12), filtered, false, false, fLow);
    EXPECT_TRUE(r.resonating);
    EXPECT_DOUBLE_EQ(r.resonFreq, 320);
}

TEST(ResonanceScan, LowLevelRunIsJudgedOnItsHighestBin) {
    // seven bins between the two minimum amplitudes at 600-630 Hz, highest at 615 Hz
    const std::vector<double> bump = {0.002, 0.003, 0.004, 0.0055, 0.004, 0.003, 0.002};
    // Lays the run from bin 120 (600 Hz) onto a floor of 0.0001, far below the run's values, so
    // that the run has clear ends.
    const auto spectrum = [](const std::vector<double>& run) {
        std::vector<double> mag(Points, 0.0001);
        for (std::size_t k = 0; k < run.size(); ++k)
            mag[120 + k] = run[k];
        return mag;
    };
    std::vector<double> filtered;
    const auto r = scan(spectrum(bump), filtered, false, true);
    // Bin 123 is the run's fourth. The window holds the whole run (sum 0.0235) and 39 floor bins,
    // a mean of about 0.0006, which puts 0.0055 some 19.3 dB above it.
    const double level = 20 * std::log10(0.0055 / filtered[123]);
    EXPECT_GT(level, 18);
    EXPECT_NEAR(r.resonLowLvl, level, 1e-12);
    EXPECT_DOUBLE_EQ(r.resonFreq, 615); // not 635, the bin that ended the run
    EXPECT_DOUBLE_EQ(r.resonAmpl, 0.0055);
    EXPECT_DOUBLE_EQ(r.resonFIR, filtered[123]);
    EXPECT_TRUE(r.resonating);
    // The run is reported through resonLowLvl only; the ordinary level stays 0 although resonating
    // is set.
    EXPECT_EQ(r.resonLvl, 0);

    // only while the torque gains are adjustable, and only a run of five bins or more
    const auto fixed = scan(spectrum(bump), filtered, false, false);
    const auto shortRun = scan(spectrum({0.003, 0.004, 0.0055, 0.004}), filtered, false, true);
    for (const auto& none : {fixed, shortRun}) {
        EXPECT_EQ(none.resonLowLvl, 0);
        EXPECT_EQ(none.resonFreq, -1);
        EXPECT_FALSE(none.resonating);
    }
}

// Amplitude alone is not enough: bin 11 (55 Hz) holds about 0.042, more than the 0.01 peak found
// in other tests, but the curve only falls.
TEST(ResonanceScan, ASpectrumThatNeverRisesFindsNothing) {
    std::vector<double> mag(Points);
    for (std::size_t k = 0; k < Points; ++k)
        mag[k] = 0.5 / static_cast<double>(k + 1);
    std::vector<double> filtered;
    const auto r = scan(mag, filtered);
    EXPECT_EQ(r.resonLvl, 0);
    EXPECT_EQ(r.resonFreq, -1);
    EXPECT_FALSE(r.resonating);
}

TEST(ResonanceSmoothing, CentredMeanHeldAtBothEnds) {
    const std::vector<double> src = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    std::vector<double> dst;
    ResonanceAnalysis::CenteredMovingAverage(src, dst, 3);
    // Only the lower half plus one bin, 9 / 2 + 1 = 5 values, is averaged. The middle ones are
    // means of three; the last has no full window within those five and repeats the 4 before it.
    EXPECT_EQ(dst, (std::vector<double>{2, 2, 3, 4, 4}));
    // a window over half the spectrum becomes a quarter of it (2 here)
    ResonanceAnalysis::CenteredMovingAverage(src, dst, 5);
    // With an even window of 2 the extra bin lies above: the first value is the mean of bins 0 and
    // 1, the second of bins 1 and 2.
    EXPECT_EQ(dst, (std::vector<double>{1.5, 2.5, 3.5, 4.5, 4.5}));
    // a window of no bin is taken as one: the first half as it is
    ResonanceAnalysis::CenteredMovingAverage(src, dst, 0);
    EXPECT_EQ(dst, (std::vector<double>{1, 2, 3, 4, 5}));
    // dst still holds five values from the call before, so this also shows that an empty source
    // clears it.
    ResonanceAnalysis::CenteredMovingAverage({}, dst, 3);
    EXPECT_TRUE(dst.empty());
}

// The limit is 4000 / (6 x n x period in ms), where n counts the records from 0 up to and
// including the first one below half. With n = 21 and 0.1 ms that is 4000 / 12.6 = 317.46 Hz;
// without a half-value the limit is 50 Hz.
TEST(ResonanceLowerLimit, StepResonanceCaptureLimitsTheSearchByItsHalfValueTime) {
    // record 2 holds 0.8 and the response falls below half of it at record 20: n = 21
    std::vector<double> v(220, 0.1);
    v[0] = v[1] = 0.9;
    for (int i = 2; i < 20; ++i)
        v[static_cast<std::size_t>(i)] = 0.8;
    std::vector<double> negative(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        negative[i] = -v[i];
    // Holds 0.8 up to record 198, so n = 200 and the formula gives 33.3 Hz, which is raised to 50.
    std::vector<double> late = v;
    for (int i = 20; i < 199; ++i)
        late[static_cast<std::size_t>(i)] = 0.8;
    struct Case {
        const char* name;
        std::vector<double> values;
        bool stepResonance;
        double hz;
    } cases[] = {
        {"n = 21", v, true, 4000 / (6 * 21 * 0.1)},
        {"falling from below", negative, true, 4000 / (6 * 21 * 0.1)},
        {"not a step-resonance capture", v, false, 50},
        {"never halves", std::vector<double>(220, 0.8), true, 50},
        {"late: at least 50", late, true, 50},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ResonanceAnalysis::StepResonFilterHz(synth::records(c.values, 0.1), 0.1, c.stepResonance),
                    c.hz, 1e-9)
            << c.name;
    EXPECT_NEAR(4000 / (6 * 21 * 0.1), 317.5, 0.05);
}

namespace {

/// 2,048 records at 8 kHz of a sine of 0.4 at 312.5 Hz (exactly bin 80).
std::vector<netlib::AcqSampleRec> lineAt312Hz() {
    // The time handed to the function is in milliseconds, hence the division by 1000. The buffer
    // lasts 256 ms and holds exactly 80 periods, so the line does not leak into other bins; the
    // tight tolerance on bin 80 depends on that.
    return synth::records(synth::sampled(
        Points, 0.125, [](double t) { return 0.4 * std::sin(2 * std::numbers::pi * 312.5 * t / 1000); }));
}

} // namespace

// Variable 7 is scaled by gain / 25, so gain 50 turns 0.4 into 0.8. Variable 27 is scaled by gain
// over a twelfth of a revolution: 6000 / 12 = 500 counts, so gain 25 gives 0.4 x 25 / 500 = 0.02.
TEST(ResonanceCheck, SpectrumIsScaledToGain25OrToThirtyDegreesOfTracking) {
    const auto recs = lineAt312Hz();
    struct Case {
        int variable;
        double gain, countsPerRev, line;
    } cases[] = {
        {7, 25, 0, 0.4},      {7, 25.004, 0, 0.4}, // 25 to two decimals: as it is
        {7, 50, 0, 0.8},      {7, 100, 0, 1.6},
        {7, 12.5, 0, 0.2},    {27, 1000, 6000, 0.8}, // gain over 500 counts (30 degrees)
        {27, 25, 6000, 0.02},
    };
    for (const auto& c : cases) {
        ResonanceCapture in{recs, c.gain, 0.125, c.variable, c.countsPerRev, false, false, {}};
        AnalysisTraces traces;
        const auto r = ResonanceAnalysis::run(in, traces);
        ASSERT_EQ(traces.fftMag.size(), Points);
        // The tolerance is relative and tells rounding from scaling: an unrounded gain of 25.004
        // would give 0.400064, well outside it.
        EXPECT_NEAR(traces.fftMag[80], c.line, 1e-6 * c.line) << c.variable << " " << c.gain;
        EXPECT_TRUE(traces.fftReady && traces.filtered2Ready);
        EXPECT_EQ(traces.filtered2.size(), Points / 2 + 1);
        EXPECT_DOUBLE_EQ(r.nyquistHz, 4000);
        EXPECT_DOUBLE_EQ(r.binWidthHz, 3.90625);
        // 230 Hz / 3.90625 Hz = 58.9, rounded to 59 bins.
        EXPECT_EQ(r.filterLength, 59);
        EXPECT_DOUBLE_EQ(r.fLowHz, 50);
        EXPECT_TRUE(r.resonating);
        EXPECT_DOUBLE_EQ(r.resonFreq, 312.5);
    }
}

TEST(ResonanceCheck, ABufferTooShortForASpectrumFindsNothing) {
    const auto recs = synth::records({0.5});
    AnalysisTraces traces;
    const auto r = ResonanceAnalysis::run({recs, 25, 0.125, 7, 0, true, false, {}}, traces);
    // The run leaves the traces empty here rather than holding a single zero; that placeholder
    // comes from settleForPlots.
    EXPECT_TRUE(traces.fftMag.empty());
    EXPECT_TRUE(traces.filtered2.empty());
    EXPECT_FALSE(r.resonating);
    EXPECT_EQ(r.resonFreq, -1);
}

TEST(PlotEvents, CarryTheCaptureTheMarksAndTheSpectraAsNumbers) {
    const auto recs = lineAt312Hz();
    AnalysisTraces traces;
    // Set by hand because the resonance run fills only the spectrum and its smoothed form; these
    // values must survive the run below to reach the first filtered plot.
    traces.filtered1 = {0.1, 0.2, 0.3};
    traces.filtered1First = 47;
    auto reson = ResonanceAnalysis::run({recs, 50, 0.125, 7, 0, false, false, {}}, traces);
    halvane::StepResponseResult step;
    step.settlingTime = 12.5;
    step.crossTime1 = 3.25;
    step.crossTime2 = 7.5;
    const halvane::MonitorReading monitor{QStringLiteral("Torque Command"), QStringLiteral("%"), 50};

    const auto scope = AnalysisPlots::variableScope(monitor, recs, step, 0.125);
    EXPECT_EQ(scope.varName, QStringLiteral("Torque Command"));
    EXPECT_EQ(scope.unitText, QStringLiteral("%"));
    EXPECT_EQ(scope.gain, 50);
    // The event refers to the caller's records instead of copying them, so the buffer must outlive
    // the event.
    EXPECT_EQ(scope.samples.data(), recs.data());
    EXPECT_EQ(scope.sampleUB, 2047);
    EXPECT_EQ(scope.settlingTime, 12.5);
    EXPECT_EQ(scope.crossTime1, 3.25);
    EXPECT_EQ(scope.crossTime2, 7.5);
    EXPECT_EQ(scope.crossTime3, -1);
    EXPECT_EQ(scope.samplePeriodMs, 0.125);

    const auto f1 = AnalysisPlots::filteredScope1(monitor, traces, 0.125);
    EXPECT_EQ(f1.caption, QStringLiteral("Torque Command (Short Filter)"));
    EXPECT_EQ(f1.gain, 50);
    EXPECT_EQ(f1.count, 3);
    EXPECT_EQ(f1.data[2], 0.3);

    const auto f2 = AnalysisPlots::filteredScope2(monitor, traces, 0.125);
    EXPECT_EQ(f2.caption, QStringLiteral("FFT (Filtered)"));
    EXPECT_EQ(f2.unitText, QStringLiteral("%"));
    // The run has already scaled the spectrum by the monitor gain, so the event carries 1 and not
    // 50.
    EXPECT_EQ(f2.gain, 1.0);
    EXPECT_EQ(f2.count, 1025);
    EXPECT_EQ(f2.startHz, 0.0);
    EXPECT_EQ(f2.nyquistHz, 4000);
    // 8000 / (2 x 1024 + 1): one bin more than the smoothed spectrum holds
    EXPECT_DOUBLE_EQ(f2.binWidthHz, 8000.0 / 2049);
    // 3.9043 Hz against 3.90625 Hz: the two widths are close but must not be used for each other.
    EXPECT_NE(f2.binWidthHz, reson.binWidthHz);

    auto fft = AnalysisPlots::scopeFft(traces, 0.125, reson);
    EXPECT_EQ(fft.fftMag.size(), Points);
    EXPECT_EQ(fft.sampleRateHz, 8000);
    EXPECT_EQ(fft.markerHz, 312.5);
    // resonFreq still holds 312.5 here; the marker depends on the flag, so a mere candidate is not
    // marked.
    reson.resonating = false;
    EXPECT_EQ(AnalysisPlots::scopeFft(traces, 0.125, reson).markerHz, -1);
}

TEST(TestFFT, TwoLinesAt100And200HzWithTheHigherTwiceAsHigh) {
    // at 6.4 kHz both lines sit on bins of 12.5 Hz
    const auto d = AnalysisPlots::TestFFT(0.15625);
    ASSERT_EQ(d.samples.size(), 512u);
    EXPECT_EQ(d.sampleUB, 511);
    EXPECT_EQ(d.monitor.varName, QStringLiteral("Fake Data"));
    EXPECT_EQ(d.monitor.unitText, QStringLiteral("ticks/fortnight"));
    EXPECT_EQ(d.monitor.gain, 5);
    EXPECT_EQ(d.samples[511].timeMs, 511 * 0.15625);
    EXPECT_EQ(d.samples[3].channel0Valid, -1);
    ASSERT_EQ(d.fftMag.size(), 512u);
    // 100 Hz / 12.5 Hz is bin 8 and 200 Hz is bin 16; both lines fit whole periods into 512
    // records, so the remaining bins stay near zero.
    EXPECT_NEAR(d.fftMag[8], 1.1, 1e-5);
    EXPECT_NEAR(d.fftMag[16], 2.2, 1e-5);
    // Stops at half of the 512 bins, just under the Nyquist frequency of 3200 Hz.
    for (std::size_t k = 0; k < 256; ++k)
        if (k != 8 && k != 16) {
            EXPECT_LT(d.fftMag[k], 1e-5) << k;
        }

    // at the simulator's 8 kHz the lines fall between bins: their energy keeps the 2:1
    const auto e = AnalysisPlots::TestFFT(0.125);
    const auto lineAmplitude = [&](double hz) {
        // At 15.625 Hz a bin, 100 Hz falls at 6.4 and 200 Hz at 12.8, so the centres are bins 6
        // and 13. The index is unsigned: a line nearer than four bins to zero would wrap in the
        // loop below.
        const auto centre = static_cast<std::size_t>(std::lround(hz / 15.625));
        double power = 0;
        for (std::size_t k = centre - 4; k <= centre + 4; ++k)
            power += e.fftMag[k] * e.fftMag[k];
        // The root of the summed squares gathers what leaked into the neighbours. The two ranges,
        // 2 to 10 and 9 to 17, share two bins, so the ratio is only approximate.
        return std::sqrt(power);
    };
    EXPECT_NEAR(lineAmplitude(200) / lineAmplitude(100), 2.0, 0.1);
}
