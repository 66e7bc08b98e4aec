// The statistics of a captured buffer, the sweep's time base, a failed capture,
// the results rows and the traces a buffer leaves for the plots.

#include "SyntheticRecords.h"

#include "halvane/analysis/AnalysisTraces.h"
#include "halvane/analysis/CaptureSetup.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/analysis/StepResultRows.h"

#include <gtest/gtest.h>

#include <cmath>

using halvane::CaptureSetup;
using halvane::SampleStats;
using synth::records;

TEST(SampleStats, MeanAndPeakToPeakOverARangeWithTheGain) {
    const auto recs = records({1, 3, -2, 0.5});
    struct Case {
        int first, last;
        double gain, mean, p2p;
    } cases[] = {
        {2, 1, 4, 0, 0},        // first > last
        {1, 1, 4, 12, 0},       // one record: its value x gain
        {0, 2, 2, 4.0 / 3, 10}, // 1, 3, -2 with gain 2
        {0, 3, 1, 2.5 / 4, 5},  // the whole buffer
        {2, 9, 1, -0.75, 2.5},  // a range past the end covers what is there
        {5, 9, 1, 0, 0},        // nothing of the buffer
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(SampleStats::MeanSample(recs, c.first, c.last, c.gain), c.mean)
            << c.first << ".." << c.last;
        EXPECT_DOUBLE_EQ(SampleStats::PeakToPeakSample(recs, c.first, c.last, c.gain), c.p2p)
            << c.first << ".." << c.last;
    }
    EXPECT_EQ(SampleStats::PeakToPeakSample(records({0.3, 0.3, 0.3}), 0, 2, 7), 0);
}

TEST(SampleStats, PeakIsTheLargestMagnitudeWithoutGain) {
    EXPECT_FLOAT_EQ(SampleStats::PeakAbsSample(records({1, -4, 3})), 4.0f);
    EXPECT_EQ(SampleStats::PeakAbsSample(records({})), 0);
}

TEST(SampleStats, SaturationNeedsFourSaturatedRecordsInARow) {
    const auto kinds = [](std::vector<int> codes) {
        return SampleStats::CheckSampleKinds(records(std::vector<double>(codes.size(), 0), 0.125, codes));
    };
    EXPECT_TRUE(kinds({3, 3, 3, 1, 3, 3, 3, 3}));
    EXPECT_FALSE(kinds({3, 3, 3, 1, 3, 3, 3}));
    EXPECT_TRUE(kinds({0, 2, 4, 6, 3, 0})); // the four codes mix
    EXPECT_FALSE(kinds({5, 5, 5, 5, 1, 1, 7, 7}));
    EXPECT_FALSE(kinds({}));
}

TEST(SampleStats, MaxAndMinHandTheSecondOnATie) {
    const double a = 2.0, b = 2.0;
    EXPECT_EQ(&SampleStats::Max(a, b), &b);
    EXPECT_EQ(&SampleStats::Min(a, b), &b);
    EXPECT_TRUE(std::signbit(SampleStats::Max(0.0, -0.0)));
    EXPECT_FALSE(std::signbit(SampleStats::Min(-0.0, 0.0)));
    EXPECT_EQ(SampleStats::Max(3, 7), 7);
    EXPECT_EQ(SampleStats::Min(3, 7), 3);
}

TEST(SampleStats, MoveTimeOfTrapezoidAndTriangle) {
    EXPECT_DOUBLE_EQ(SampleStats::MoveTime(-100, 10, 1), 20); // vel^2/acc = 100 <= 100
    EXPECT_DOUBLE_EQ(SampleStats::MoveTime(50, 10, 1), 2 * std::sqrt(50.0));
    EXPECT_DOUBLE_EQ(SampleStats::MoveTime(300, 10, 1), 40); // 20 at full speed + 20 ramps
}

TEST(CaptureSetup, SweepRoundsToAPowerOfTwoOfSamples) {
    struct Case {
        double sweepMs, periodMs;
        bool pow2;
        double timeBase;
        long long count;
    } cases[] = {
        {30, 0.05, true, 6, 1024},        // 600 samples: 512 is more than 11 % below
        {51.2, 0.05, true, 6, 1024},      // exactly a power of two stays
        {56.32, 0.05, true, 6, 1024},     // 1,126 = 1.1 x 1,024: still down
        {61.44, 0.05, true, 11, 2048},    // 1,228.8 = 1.2 x 1,024: up
        {255, 0.125, true, 26, 2048},     // the resonance move at 8 kHz
        {500, 0.125, true, 52, 4096},     // a step test at 8 kHz
        {2000, 0.0625, true, 205, 32768}, // the longest capture at 16 kHz
        {20, 0.125, false, 2, 0},         // no rounding: a tenth of the sweep
        {255, 0.125, false, 25.5, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(CaptureSetup::SweepTimeBaseMs(c.sweepMs, c.pow2, c.periodMs), c.timeBase)
            << c.sweepMs;
        if (c.pow2) {
            EXPECT_EQ(CaptureSetup::SweepSampleCount(c.sweepMs, c.periodMs), c.count) << c.sweepMs;
            // the sweep covers at least that many samples
            EXPECT_GE(10 * c.timeBase / c.periodMs, static_cast<double>(c.count)) << c.sweepMs;
        }
    }
}

TEST(CaptureSetup, ABufferWithoutDataIsAFailedCapture) {
    const auto recs = records({0.1, 0.2});
    EXPECT_FALSE(CaptureSetup::IsFailedCapture(true, recs));
    EXPECT_TRUE(CaptureSetup::IsFailedCapture(false, recs)); // old samples left in place
    EXPECT_TRUE(CaptureSetup::IsFailedCapture(true, {}));
}

TEST(AnalysisTraces, TracesWithoutNewDataGoOutAsOneZeroElement) {
    halvane::AnalysisTraces t;
    t.fftMag = {1, 2, 3};
    t.filtered1 = {4, 5};
    t.filtered1First = 47;
    t.filtered2 = {6, 7};
    t.filtered2Ready = true;
    t.settleForPlots();
    EXPECT_EQ(t.fftMag, std::vector<double>{0.0});
    EXPECT_EQ(t.filtered1, std::vector<double>{0.0});
    EXPECT_EQ(t.filtered1First, 0);
    EXPECT_EQ(t.filtered2, (std::vector<double>{6, 7}));
    EXPECT_FALSE(t.fftReady || t.filtered1Ready || t.filtered2Ready);
    // the next buffer without a check: everything empty
    t.settleForPlots();
    EXPECT_EQ(t.filtered2, std::vector<double>{0.0});
}

TEST(StepResultRows, TwelveRowsInOrderWithTheirFormats) {
    halvane::StepResultValues v;
    v.trqSel = 2;
    v.settlingTime = 12.5;
    v.bestTrqSel = 0;
    v.bestSettle = -1;
    v.numOS = 3;
    v.os1Ampl = 0.08;
    v.os2Ampl = 1234.56789;
    v.resonLvl = 12.0004;
    v.resonThreshDb = 10;
    v.resonLowLvl = 0;
    v.resonLowThreshDb = 18;
    v.resonFreq = 317.46031746;
    const auto rows = halvane::StepResultRows::rows(v);
    const char* expected[12][2] = {{"TrqSel", "2"},
                                   {"Settle", "12.5"},
                                   {"Best TrqSel", "0"},
                                   {"Best Settle", "-1"},
                                   {"NumOS", "3"},
                                   {"OS 1 amp", "0.08"},
                                   {"OS 2 amp", "1,234.568"},
                                   {"Resonance level", "12"},
                                   {"Reson Thresh", "10"},
                                   {"Reson low level", "0"},
                                   {"Reson Low Thresh", "18"},
                                   {"Reson Freq", "317.46"}};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].index, i);
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].label.toStdString(), expected[i][0]);
        EXPECT_EQ(rows[static_cast<std::size_t>(i)].value.toStdString(), expected[i][1]) << expected[i][0];
    }
    v.resonFreq = -1;
    v.settlingTime = 0.1 + 0.2;
    v.bestSettle = 20 / 15.0; // a period that is no binary fraction: three decimals, not fifteen digits
    const auto again = halvane::StepResultRows::rows(v);
    EXPECT_EQ(again[11].value.toStdString(), "-1.00");
    EXPECT_EQ(again[1].value.toStdString(), "0.3");
    EXPECT_EQ(again[3].value.toStdString(), "1.333");
    v.settlingTime = 1234.5;
    EXPECT_EQ(halvane::StepResultRows::rows(v)[1].value.toStdString(), "1,234.5");
}
