// The step-response analysis on made-up responses: the relative following error
// of a step of 300 counts at monitor gain 400 (a step reads 0.75 of full scale),
// 4,096 records at 8 kHz, starting one step away and swinging to the final level.

#include "SyntheticRecords.h"

#include "halvane/analysis/StepResponseAnalysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using halvane::AnalysisTraces;
using halvane::StepCapture;
using halvane::StepResponseAnalysis;
using halvane::StepResponseResult;
using synth::passing;
using synth::swings;

namespace {

constexpr double Period = 0.125;
constexpr std::size_t Count = 4096;
constexpr double Step = 300;
constexpr double Gain = 400;
constexpr double HoldMs = 2;
constexpr double HalfMs = 10;

/// Raw record values of a relative response y(t).
std::vector<double> raw(const std::function<double(double)>& y) {
    auto v = synth::sampled(Count, Period, y);
    for (double& x : v)
        x *= Step / Gain;
    return v;
}

class StepAnalysis : public ::testing::Test {
protected:
    StepResponseResult analyse(const std::vector<double>& values, const std::vector<int>& codes = {}) {
        recs = synth::records(values, Period, codes);
        in.samples = recs;
        StepResponseAnalysis::run(in, r, traces);
        return r;
    }
    StepResponseResult analyseSwings(std::vector<double> extremes) {
        return analyse(raw(swings(std::move(extremes), HoldMs, HalfMs)));
    }

    StepCapture in{{}, Gain, Period, 52, true, false, static_cast<std::int32_t>(Step), 0, 0};
    StepResponseResult r;
    AnalysisTraces traces;
    std::vector<netlib::AcqSampleRec> recs;
};

/// The first record time at or after t.
double recordAfter(double t) {
    return std::ceil(t / Period) * Period;
}

} // namespace

TEST_F(StepAnalysis, CrossingsOvershootsAndRingingOfSwingsBetweenExtremes) {
    struct Case {
        const char* name;
        std::vector<double> extremes;
        int numOS;
        bool ringing;
        double os1, os2;
    } cases[] = {
        {"approach", {1.0, 0.0}, 0, false, 0.0, -1},
        {"one overshoot", {1.0, -0.08, 0.0}, 1, false, 0.08, 0.0},
        {"two", {1.0, -0.15, 0.0225, 0.0}, 2, false, 0.15, 0.0225},
        {"three", {1.0, -0.4, 0.16, -0.064, 0.0256, 0.0}, 3, true, 0.4, 0.16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        r = {};
        analyseSwings(c.extremes);
        EXPECT_NEAR(r.refPosn, 0.0, 1e-12);
        EXPECT_EQ(r.numOS, c.numOS);
        EXPECT_EQ(r.ringing, c.ringing);
        EXPECT_NEAR(r.os1Ampl, c.os1, 1e-5);
        EXPECT_NEAR(r.os2Ampl, c.os2, 1e-5);
        const auto& e = c.extremes;
        // each crossing at the first record past its band (1.5 % after a step without overshoots)
        const double t1 = c.numOS >= 1 ? recordAfter(passing(e[0], e[1], -0.015, HoldMs, HalfMs)) : -1;
        const double t2 =
            c.numOS >= 2 ? recordAfter(passing(e[1], e[2], 0.015, HoldMs + HalfMs, HalfMs)) : -1;
        const double t3 =
            c.numOS >= 3 ? recordAfter(passing(e[2], e[3], -0.015, HoldMs + 2 * HalfMs, HalfMs)) : -1;
        EXPECT_NEAR(r.crossTime1, t1, 1e-9);
        EXPECT_NEAR(r.crossTime2, t2, 1e-9);
        EXPECT_NEAR(r.crossTime3, t3, 1e-9);
        // first at or below the final level: where the first swing ends at the latest
        EXPECT_GT(r.refCrossTime, HoldMs);
        EXPECT_LE(r.refCrossTime, HoldMs + HalfMs);
        // settled once the 6 ms average stays within 1 %
        const auto y = swings(c.extremes, HoldMs, HalfMs);
        double lastOut = 0;
        for (double t = 0; t < 100; t += Period)
            if (std::fabs(y(t)) > 0.01) lastOut = t;
        EXPECT_GT(r.settlingTime, lastOut - 6);
        EXPECT_LT(r.settlingTime, lastOut + 6);
        EXPECT_FALSE(r.analyzeStep);
        EXPECT_TRUE(traces.filtered1Ready);
        EXPECT_EQ(traces.filtered1First, 47); // 6 ms of records
        EXPECT_EQ(traces.filtered1.size(), Count - 47);
    }
}

TEST_F(StepAnalysis, AReturnFarAboveTheBandAtTheCrossingRecordRingsAndEndsTheScan) {
    std::vector<double> y(Count, 0.0);
    std::fill(y.begin(), y.begin() + 100, 1.0);
    y[100] = -0.05;
    y[101] = 0.05;  // above 1.5 % and 3 %: rings at once
    y[102] = -0.05; // not seen: the scan ended
    for (double& v : y)
        v *= Step / Gain;
    analyse(y);
    EXPECT_EQ(r.numOS, 2);
    EXPECT_TRUE(r.ringing);
    EXPECT_DOUBLE_EQ(r.crossTime1, 100 * Period);
    EXPECT_DOUBLE_EQ(r.crossTime2, 101 * Period);
    EXPECT_EQ(r.crossTime3, -1);
    EXPECT_NEAR(r.os2Ampl, 0.05, 1e-5);
}

TEST_F(StepAnalysis, BandsNarrowAfterOvershootsAndTheUpperOneTakesTheFloor) {
    struct Case {
        std::vector<double> extremes;
        int numOSBefore;
        double os2Floor;
        int numOS;
    } cases[] = {
        {{1.0, -0.012, 0.0}, 0, 0, 0},           // 1.2 % below: inside 1.5 %
        {{1.0, -0.012, 0.0}, 1, 0, 1},           // outside 1 %
        {{1.0, -0.15, 0.012, 0.0}, 1, 0, 1},     // 1.2 % above after one overshoot: inside
        {{1.0, -0.15, 0.012, 0.0}, 2, 0, 2},     // after two: outside 1 %
        {{1.0, -0.15, 0.0225, 0.0}, 0, 0.01, 1}, // the floor lifts the upper band to 2.5 %
        {{1.0, -0.15, 0.05, -0.012, 0.0}, 2, 0, 2},
        {{1.0, -0.15, 0.05, -0.012, 0.0}, 3, 0, 3},
    };
    for (const auto& c : cases) {
        r = {};
        r.numOS = c.numOSBefore;
        in.os2Floor = c.os2Floor;
        analyseSwings(c.extremes);
        EXPECT_EQ(r.numOS, c.numOS) << c.extremes[1] << " " << c.extremes[2] << " after " << c.numOSBefore;
    }
}

TEST_F(StepAnalysis, SettlingThatNeverLeavesTheBandIsTheFirstFilteredRecord) {
    analyse(std::vector<double>(Count, 0.004 * Step / Gain));
    EXPECT_DOUBLE_EQ(r.settlingTime, 47 * Period);
    EXPECT_NEAR(r.refPosn, 0.004, 1e-6);
    EXPECT_EQ(r.numOS, 0);
    EXPECT_DOUBLE_EQ(r.refCrossTime, Period); // record 1 already sits at the level
}

TEST_F(StepAnalysis, LastOutOfBandRecordNextToLastGivesAWholeRecord) {
    // the last record lifts the 48-record average by 0.008 (band 0.0075, tail still within 0.01)
    std::vector<double> y(Count, 0.0);
    y.back() = 48 * 0.008;
    r.captureMs = 500;
    analyse(y);
    EXPECT_DOUBLE_EQ(r.settlingTime, static_cast<double>(Count - 1) * Period);
    EXPECT_DOUBLE_EQ(r.captureMs, 2 * r.settlingTime); // above two thirds of the 520 ms sweep
}

TEST_F(StepAnalysis, TorqueSaturationAtTheStartAndWhereTheLevelIsFirstReached) {
    // the approach reaches the final level at record 96 (12 ms)
    struct Case {
        std::size_t index;
        int code;
        bool atStart, atRef;
    } cases[] = {{1, 4, true, false},  {1, 3, true, false},  {1, 6, false, false},  {0, 4, false, false},
                 {96, 3, false, true}, {96, 4, false, true}, {95, 3, false, false}, {97, 4, false, false}};
    for (const auto& c : cases) {
        std::vector<int> codes(Count, 1);
        codes[c.index] = c.code;
        analyse(raw(swings({1.0, 0.0}, HoldMs, HalfMs)), codes);
        EXPECT_DOUBLE_EQ(r.refCrossTime, 12.0);
        EXPECT_EQ(r.trqSatAtStart, c.atStart) << c.index << " " << c.code;
        EXPECT_EQ(r.trqSatAtRef, c.atRef) << c.index << " " << c.code;
    }
}

TEST_F(StepAnalysis, ATailThatStillRingsSettlesOnTheLongAverage) {
    // 0.2 with a 100 Hz ring of 0.1 that never dies
    analyse(raw([](double t) {
        return t <= HoldMs ? 1.0 : 0.2 + 0.1 * std::sin(2 * std::numbers::pi * 0.1 * (t - HoldMs));
    }));
    EXPECT_TRUE(traces.fftReady);
    EXPECT_EQ(traces.fftMag.size(), 2048u);          // the second half of the buffer
    EXPECT_EQ(traces.filtered2.size(), Count - 479); // ten short filters
    EXPECT_NEAR(r.refPosn, 0.2, 0.01);
    EXPECT_EQ(r.numOS, 3);
    EXPECT_TRUE(r.ringing);
}

TEST_F(StepAnalysis, OnlyAStepBufferOrTheForcedOptionIsAnalysed) {
    r.os1Ampl = 0.3;
    r.numOS = 2;
    r.refPosn = 0.5;
    r.captureMs = 500;
    r.ringing = true;
    r.crossTime2 = 7;
    in.analyzeStep = false;
    analyseSwings({1.0, -0.4, 0.16, -0.064, 0.0256, 0.0});
    // the marks are cleared, nothing else changes
    EXPECT_EQ(r.crossTime2, -1);
    EXPECT_EQ(r.settlingTime, -1);
    EXPECT_FALSE(r.ringing);
    EXPECT_EQ(r.os1Ampl, 0.3);
    EXPECT_EQ(r.numOS, 2);
    EXPECT_EQ(r.refPosn, 0.5);
    EXPECT_FALSE(traces.filtered1Ready);

    in.forceSettleCalc = true; // analysed, but the capture length is the step test's own
    analyseSwings({1.0, -0.4, 0.16, -0.064, 0.0256, 0.0});
    EXPECT_EQ(r.numOS, 3);
    EXPECT_EQ(r.prevOS1Ampl, 0.3);
    EXPECT_EQ(r.captureMs, 500);
    EXPECT_FALSE(r.analyzeStep);
}

TEST_F(StepAnalysis, WithoutAMonitorGainOnlyTheRawLevelIsFound) {
    r.numOS = 2;
    in.monGain = 0;
    analyse(std::vector<double>(Count, 0.3));
    EXPECT_NEAR(r.refPosn, 0.3, 1e-6); // raw units
    EXPECT_EQ(r.os1Ampl, -1);
    EXPECT_EQ(r.os2Ampl, -1);
    EXPECT_EQ(r.settlingTime, -1);
    EXPECT_EQ(r.numOS, 2);
    EXPECT_TRUE(r.analyzeStep); // still waiting for a step it can judge
}

TEST_F(StepAnalysis, AStepOfZeroTakesTheGeneratorsLevelAsA32BitCount) {
    struct Case {
        double stimValue1;
        std::int32_t step;
    } cases[] = {{400000.5, 400000}, {-393205, -393205}, {2.5, 2}, {3.5, 4}};
    for (const auto& c : cases) {
        r = {};
        in.stepSize = 0;
        in.stimValue1 = c.stimValue1;
        in.monGain = std::fabs(c.step) * 4 / 3;
        analyseSwings({1.0, -0.08, 0.0}); // the same relative response at every size
        EXPECT_EQ(r.stepSize, c.step);
        EXPECT_EQ(r.numOS, 1) << c.stimValue1;
        EXPECT_NEAR(r.os1Ampl, 0.08, 1e-5) << c.stimValue1;
    }
}

TEST_F(StepAnalysis, NeverBelowTheFinalLevelKeepsANegativeFirstOvershoot) {
    // three records, shorter than the filter: the level is the single element 0
    analyse({0.5, 0.4, 0.3});
    EXPECT_EQ(r.refPosn, 0);
    EXPECT_NEAR(r.os1Ampl, -0.3 * Gain / Step, 1e-6); // Max(-1, 0 - y) over records 1 and 2
    EXPECT_EQ(r.numOS, 0);
    EXPECT_EQ(r.refCrossTime, -1);
}

TEST(StepAnalysisRules, CaptureLengthFollowsTheSettlingTime) {
    struct Case {
        double settling, timeBase, before, after;
    } cases[] = {
        {50, 30, 500, 100},                          // below a third of the 300 ms sweep
        {20, 30, 500, 75},                           // at least 75
        {150, 30, 500, 500},                         // in the middle third: kept
        {250, 30, 500, 500}, {1500, 205, 500, 2000}, // above two thirds: at most 2000
        {-1, 30, 500, 75},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StepResponseAnalysis::NextCaptureMs(c.settling, c.timeBase, c.before), c.after)
            << c.settling;
}

TEST(StepAnalysisRules, RangeFactorDoublesNearFullScaleAndHalvesBack) {
    struct Case {
        double peak, before, after;
    } cases[] = {{0.3, 2, 1}, {0.3, 1.5, 1.5}, {0.96, 4.0 / 3, 8.0 / 3},
                 {0.5, 2, 2}, {0.95, 2, 2},    {0.4, 2, 2}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(StepResponseAnalysis::NextScopeRangeFactor(c.peak, c.before), c.after) << c.peak;
}

TEST(StepAnalysisRules, MovingAverageTrailsAndNeedsAFullWindow) {
    const auto recs = synth::records({1, 2, 3, 4, 5, 6});
    std::int32_t first = -1;
    EXPECT_EQ(StepResponseAnalysis::MovingAverage(recs, 3, first), (std::vector<double>{2, 3, 4, 5}));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(StepResponseAnalysis::MovingAverage(recs, 7, first), std::vector<double>{0.0});
    EXPECT_EQ(first, 0);
    EXPECT_EQ(StepResponseAnalysis::MovingAverage(recs, 0, first), std::vector<double>{0.0});
}
