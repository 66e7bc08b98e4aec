// The strip chart's rows on a recording graph: input words, drive and move codes,
// samples past the end of the data.

#include "RecordingGraph.h"
#include "panels/scope/osc/StripChart.h"

#include <gtest/gtest.h>

using namespace panels::osc;

namespace {

class Strip : public ::testing::Test {
protected:
    RecordingGraph g;
    QStringList traced;
    StripChart chart{g, [this](const QString& t) { traced << t; }};

    void SetUp() override { chart.reset(); }
    /// The last point of a trace.
    std::pair<double, double> last(long trace) { return g.t(trace).points.back(); }
    /// Segments (traces past the ten fixed ones) of a colour.
    int segmentsOf(const QColor& c) {
        int n = 0;
        for (const auto* s : g.segments()) n += s->colour == c;
        return n;
    }
};

} // namespace

TEST_F(Strip, ResetBuildsTheTenFixedTraces) {
    ASSERT_EQ(g.traces.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(g.t(i).name, (i == 1 || i == 3 || i == 5) ? QStringLiteral("overlay") : QStringLiteral("overview")) << i;
        EXPECT_EQ(g.t(i).mode, i == 7 ? 2 : 10) << i;
        EXPECT_EQ(g.t(i).width, 1) << i;
        EXPECT_TRUE(g.t(i).shown);
    }
    EXPECT_EQ(g.t(9).colour, QColor(192, 192, 192));
    EXPECT_TRUE(g.t(9).points.empty());
}

TEST_F(Strip, InputWordsSetRowLevelsAndBands) {
    struct Case {
        float word;
        double enable, inputA, inputB;
        double bandB;
    } cases[] = {
        {6, 2.0, 5.5, 8.0, 8.0},    // enable and input A set
        {24, 1.0, 4.5, 9.0, 8.25},  // input B with its steps bit
        {2.5, 2.0, 4.5, 8.0, 8.0},  // 2.5 rounds to 2
        {3.5, 1.0, 5.5, 8.0, 8.0},  // 3.5 rounds to 4
    };
    for (const Case& c : cases) {
        chart.reset();
        chart.process(c.word, 0, 0, true, 0.0, true);
        EXPECT_DOUBLE_EQ(chart.rowLevel(0), c.enable) << c.word;
        EXPECT_DOUBLE_EQ(chart.rowLevel(1), c.inputA) << c.word;
        EXPECT_DOUBLE_EQ(chart.rowLevel(2), c.inputB) << c.word;
        EXPECT_DOUBLE_EQ(chart.rowBandLevel(2), c.bandB) << c.word;
        EXPECT_DOUBLE_EQ(last(0).second, c.enable);
        EXPECT_DOUBLE_EQ(last(4).second, c.inputB);
    }
    // Word 6: grey bands of width 6.5 on enable and input A, a black band on input B.
    chart.reset();
    chart.process(6, 0, 0, true, 0.0, true);
    const auto segs = g.segments();
    ASSERT_GE(segs.size(), 3u);
    EXPECT_EQ(segs[0]->colour, QColor(192, 192, 192));
    EXPECT_DOUBLE_EQ(segs[0]->width, 6.5);
    EXPECT_DOUBLE_EQ(segs[0]->points[0].second, 1.25);
    EXPECT_DOUBLE_EQ(segs[1]->points[0].second, 4.75);
    EXPECT_EQ(segs[2]->colour, QColor(Qt::black));
    EXPECT_DOUBLE_EQ(segs[2]->points[0].second, 8.0);
}

TEST_F(Strip, StepsBitOpensAGreenSegmentEachSampleAndAGreyOneWhenItEnds) {
    chart.process(24, 0, 0, true, 0.0, true);
    const int green0 = segmentsOf(QColor(0, 255, 0));
    chart.process(24, 0, 0, false, 0.125, true);
    chart.process(24, 0, 0, false, 0.25, true);
    EXPECT_EQ(segmentsOf(QColor(0, 255, 0)), green0 + 2);
    const int grey0 = segmentsOf(QColor(192, 192, 192));
    chart.process(8, 0, 0, false, 0.375, true);
    EXPECT_EQ(segmentsOf(QColor(192, 192, 192)), grey0 + 1);
}

TEST_F(Strip, DriveStatesDrawTheirLineAndSegments) {
    chart.process(0, 0, 0, true, 0.0, true);
    EXPECT_DOUBLE_EQ(chart.driveLevel(), 11.2);
    EXPECT_EQ(chart.driveBandTrace(), NoTrace);
    chart.process(0, 9, 0, false, 0.125, true);
    EXPECT_DOUBLE_EQ(chart.driveLevel(), 12.5);
    ASSERT_NE(chart.driveBandTrace(), NoTrace);
    const auto& seg = g.t(chart.driveBandTrace());
    EXPECT_EQ(seg.colour, QColor(0, 0, 255));
    EXPECT_DOUBLE_EQ(seg.width, 8);
    EXPECT_DOUBLE_EQ(seg.points[0].second, 11.75);
    chart.process(0, 11, 0, false, 0.25, true);
    EXPECT_DOUBLE_EQ(chart.driveLevel(), 12.5);
    EXPECT_TRUE(traced.contains(QStringLiteral(".ExceptionToVolts unknown state 11")));
    EXPECT_NE(chart.driveBandTrace(), NoTrace);
}

TEST_F(Strip, DriveBandLevelStaysOnItsRowWhateverTheStates) {
    // States that keep the band level (0 and unknown codes) must not pile the row base up.
    chart.process(0, 5, 0, true, 0.0, true);
    for (int i = 1; i < 200; ++i) chart.process(0, (i % 3 == 0) ? 11 : 0, 0, false, i * 0.125, true);
    EXPECT_DOUBLE_EQ(chart.driveBandLevel(), 11.75);
    for (const auto* s : g.segments())
        for (const auto& p : s->points) ASSERT_LE(p.second, 17.5);
    for (const auto& p : g.t(6).points) ASSERT_LE(p.second, 17.5);
}

TEST_F(Strip, MoveStatesStepTheLineAndOpenMarkersAndBands) {
    chart.process(0, 0, 0, true, 0.0, true);
    EXPECT_DOUBLE_EQ(chart.moveLevel(), 15.25);
    const size_t before = g.traces.size();
    chart.process(0, 0, 3, false, 0.125, true);
    EXPECT_DOUBLE_EQ(chart.moveLevel(), 16.4);
    EXPECT_DOUBLE_EQ(g.t(8).points.back().second, 16.4);
    ASSERT_EQ(g.traces.size(), before + 1);
    EXPECT_EQ(g.traces.back().colour, QColor(192, 192, 192));
    EXPECT_DOUBLE_EQ(g.traces.back().width, 5);
    EXPECT_DOUBLE_EQ(g.traces.back().points[0].second, 15.85);

    chart.process(0, 0, 5, false, 0.25, true);
    EXPECT_DOUBLE_EQ(chart.moveLevel(), 14.2);
    bool band = false, marker = false;
    for (size_t i = before + 1; i < g.traces.size(); ++i) {
        const auto& t = g.traces[i];
        if (t.colour == QColor(255, 192, 128) && t.points[0].second == 14.85) band = true;
        if (t.colour == QColor(192, 192, 192) && t.points[0].second == 14.75) marker = true;
    }
    EXPECT_TRUE(band);
    EXPECT_TRUE(marker);
}

TEST_F(Strip, SamplesPastTheEndOfDataDrawNoSteps) {
    chart.process(0, 0, 0, true, 0.0, true);
    const size_t enablePoints = g.t(0).points.size();
    const size_t drivePoints = g.t(6).points.size();
    chart.process(6, 9, 3, false, 99.0, false);
    EXPECT_EQ(g.t(0).points.size(), enablePoints);
    EXPECT_EQ(g.t(6).points.size(), drivePoints);
    EXPECT_DOUBLE_EQ(chart.rowLevel(0), 2.0); // the state still moves on
}

TEST_F(Strip, AnInputWordOutside16BitsUpdatesNoRow) {
    chart.process(6, 0, 0, true, 0.0, true);
    chart.process(70000.0f, 0, 0, false, 0.125, true);
    EXPECT_DOUBLE_EQ(chart.rowLevel(0), 2.0);
    EXPECT_FALSE(traced.filter(QStringLiteral(".ProcessIOScope err=")).isEmpty());
}

TEST_F(Strip, ARepeatedSampleDrawsNothingUntilTheSweepEnds) {
    auto points = [&] {
        size_t n = 0;
        for (const auto& t : g.traces) n += t.points.size();
        return n;
    };
    // Enable and input A set, drive state 5 (a segment), move state 6 (a band).
    chart.process(6, 5, 6, true, 0.0, true);
    const size_t traces = g.traces.size();
    const size_t drawn = points();
    for (int i = 1; i < 50; ++i) chart.process(6, 5, 6, false, i * 0.125, true);
    EXPECT_EQ(points(), drawn) << "the same sample again draws nothing";
    EXPECT_EQ(g.traces.size(), traces);

    // After the sweep's end the same sample starts its rows' segments again: one grey band each
    // for enable and input A (the drive's segment and the move's band stay closed until their
    // codes change).
    chart.finish(6.25);
    const size_t segments = g.segments().size();
    chart.process(6, 5, 6, false, 6.375, true);
    EXPECT_EQ(g.segments().size(), segments + 2);
    EXPECT_EQ(segmentsOf(QColor(192, 192, 192)), 4);

    // An unknown code is traced on every sample, repeated or not.
    chart.process(6, 11, 6, false, 6.5, true);
    chart.process(6, 11, 6, false, 6.625, true);
    EXPECT_EQ(traced.filter(QStringLiteral(".ExceptionToVolts unknown state 11")).size(), 2);
}
