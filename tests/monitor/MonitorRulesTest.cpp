// What the auto-tune monitor shows and sets, as tables without a window: the option
// boxes and presets, the run-state look, the tune-state and time texts, the result
// rows, the first cursor of the scope graph, the spectrum's scan, range and marker
// colour, and the debug log's trimming.
#include "halvane/tuning/monitor/AutoTuneMonitorRules.h"
#include "halvane/tuning/monitor/MonitorDebugLog.h"

#include <QtGui/QColor>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace halvane;
namespace R = halvane::AutoTuneMonitorRules;

namespace {

std::string s(const QString& q) {
    return q.toStdString();
}

} // namespace

// ---------------------------------------------------------------------------
// Option boxes
// ---------------------------------------------------------------------------

TEST(MonitorOptions, TheBoxesTheirDefaultsAndThePresets) {
    struct Row {
        const char* name;
        bool loadDefault;
        std::optional<bool> kvKp;
        std::optional<bool> full;
    };
    const Row rows[] = {
        {"chkTuneTrqBias", true, false, true},     {"chkTuneKvKp", true, true, true},
        {"chkTuneKiKnv", true, false, true},       {"chkTuneKfa", true, false, true},
        {"chkTuneKfv", true, false, true},         {"chkTuneKfj", true, false, true},
        {"chkTuneResonStroke", true, false, true}, {"chkDeferKp0Ki0Tuning", true, false, true},
        {"chkForceFFT", false, false, false},      {"chkForceSettling", false, {}, {}},
        {"chkRepeatTest", false, {}, {}},          {"chkTestResonance", true, {}, {}},
        {"chkUnidirectionalPos", false, {}, {}},   {"chkUnidirectionalNeg", false, {}, {}},
    };
    ASSERT_EQ(R::optionBoxes().size(), std::size(rows));
    auto mark = [](std::optional<bool> v) {
        return !v ? R::PresetMark::Unchanged : (*v ? R::PresetMark::Tick : R::PresetMark::Clear);
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const R::OptionBox* box = R::optionBox(QString::fromLatin1(r.name));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->loadDefault, r.loadDefault);
        EXPECT_EQ(box->kvKpTest, mark(r.kvKp));
        EXPECT_EQ(box->fullTest, mark(r.full));
    }
    // Each option of the tuner is written by exactly one box (the two directions by the pair).
    TunerOptions o{};
    const TunerOptions before = o;
    for (const R::OptionBox& b : R::optionBoxes())
        if (b.option) o.*(b.option) = !(o.*(b.option));
    EXPECT_NE(o.ForceFFT, before.ForceFFT);
    EXPECT_NE(o.Defer0OSTuning, before.Defer0OSTuning);
    EXPECT_NE(o.EnableResonanceTest, before.EnableResonanceTest);
    EXPECT_EQ(o.Unidirectional, before.Unidirectional);
    EXPECT_EQ(o.StepDirPositive, before.StepDirPositive);
}

TEST(MonitorOptions, TheTwoDirectionsExcludeEachOther) {
    struct Case {
        R::Unidirectional boxes; // after the user's click
        bool positiveClicked;
        R::Unidirectional then;
        bool unidirectional;
        bool stepDirPositive;
    };
    const Case cases[] = {
        {{true, false}, true, {true, false}, true, true},
        {{true, true}, false, {false, true}, true, false}, // negative ticked while positive was
        {{true, true}, true, {true, false}, true, true},
        {{false, false}, true, {false, false}, false, false},
        {{false, true}, true, {false, true}, true, false}, // clearing positive leaves negative
    };
    for (const Case& c : cases) {
        const R::Unidirectional after = R::clickUnidirectional(c.boxes, c.positiveClicked);
        EXPECT_EQ(after.positive, c.then.positive);
        EXPECT_EQ(after.negative, c.then.negative);
        TunerOptions o;
        R::writeUnidirectional(after, o);
        EXPECT_EQ(o.Unidirectional, c.unidirectional);
        EXPECT_EQ(o.StepDirPositive, c.stepDirPositive);
    }
}

// ---------------------------------------------------------------------------
// Run state, tune state, time, result rows
// ---------------------------------------------------------------------------

TEST(MonitorDisplay, EveryRunStateHasItsCaptionColourAndButton) {
    struct Case {
        int state;
        const char* caption;
        bool buttonFace;
        QColor colour;
        const char* button;
    };
    const Case cases[] = {
        {0, "IDLE", true, {}, "Start"},
        {1, "RUNNING", false, QColor(0, 255, 0), "Pause"},
        {2, "IDLE", true, {}, "Start"},
        {3, "PAUSED", false, QColor(255, 255, 0), "Resume"},
        {4, "BREAKPOINT", false, QColor(255, 255, 0), "Resume"},
        {5, "ERROR", false, QColor(255, 128, 128), "Start"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto look = R::runStateLook(c.state);
        ASSERT_TRUE(look);
        EXPECT_EQ(s(look->caption), c.caption);
        EXPECT_EQ(look->buttonFace, c.buttonFace);
        if (!c.buttonFace) EXPECT_EQ(look->background, c.colour);
        EXPECT_EQ(s(look->startCaption), c.button);
    }
    for (int unknown : {-1, 6, 99})
        EXPECT_FALSE(R::runStateLook(unknown)) << unknown;
}

TEST(MonitorDisplay, TuneStateAndElapsedTime) {
    EXPECT_EQ(s(R::tuneStateText(QStringLiteral("KV_KP: STEP"), 45)), "KV_KP: STEP(45%) ");
    // A tuner that names no state yet shows nothing rather than its bare separator.
    EXPECT_EQ(s(R::tuneStateText(QStringLiteral(": "), 0)), "");
    EXPECT_EQ(s(R::tuneStateName(QStringLiteral(": "))), "");
    EXPECT_EQ(s(R::tuneStateName(QStringLiteral("IDLE: IDLE"))), "IDLE: IDLE");
    const struct {
        double sec;
        const char* text;
    } times[] = {{0, "00:00:00"},     {3725, "01:02:05"},  {59.4, "00:00:59"},
                 {86399, "23:59:59"}, {86400, "00:00:00"}, {90061, "01:01:01"}};
    for (const auto& t : times)
        EXPECT_EQ(s(R::elapsedText(t.sec)), t.text) << t.sec;
}

TEST(MonitorDisplay, ResultRowsAreZeroToEleven) {
    for (int i : {0, 5, 11})
        EXPECT_TRUE(R::isResultRow(i)) << i;
    for (int i : {-1, 12, 100})
        EXPECT_FALSE(R::isResultRow(i)) << i;
    EXPECT_EQ(s(R::resultRowOutOfBounds()), "m_autotune_PostATData - index out of bounds");
}

// ---------------------------------------------------------------------------
// Scope data
// ---------------------------------------------------------------------------

TEST(MonitorScope, TheFirstCursorSitsOnTheSampleThatPassesItsMark) {
    struct Case {
        std::size_t count;
        int lastIndex;
        double mark0;
        double periodMs;
        bool drawn;
        int lastShown;
        bool shown;
        std::optional<int> sample;
    };
    const Case cases[] = {
        {100, 99, 10, 1, true, 99, true, 10},    // 10 ms at 1 ms: sample 10 (10 + 0.01 > 10)
        {100, 99, 9.995, 1, true, 99, true, 10}, // 9.995 is not passed by sample 9
        {100, 99, 10.5, 0.5, true, 99, true, 21},
        {100, 99, -1, 1, true, 99, false, std::nullopt}, // no mark: hidden
        {100, 50, 80, 1, true, 50, true, std::nullopt},  // past the last sample shown
        {100, 0, 10, 1, false, -1, true, std::nullopt},  // nothing captured
        {10, 500, 3, 1, true, 9, true, 3},               // an index past the records: the records there are
        {0, 5, 1, 1, false, -1, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark0);
        const R::ScopePlan p = R::planScope(c.count, c.lastIndex, c.mark0, c.periodMs, 2.5);
        EXPECT_EQ(p.drawn, c.drawn);
        EXPECT_EQ(p.lastShown, c.lastShown);
        EXPECT_EQ(p.cursor0Shown, c.shown);
        EXPECT_EQ(p.cursor0Sample, c.sample);
        if (p.drawn) {
            EXPECT_DOUBLE_EQ(p.xTo, (c.count - 1) * c.periodMs);
            EXPECT_DOUBLE_EQ(p.yFrom, -2.5);
            EXPECT_DOUBLE_EQ(p.yTo, 2.5);
        }
    }
}

// ---------------------------------------------------------------------------
// Spectrum
// ---------------------------------------------------------------------------

TEST(MonitorSpectrum, TheScanFindsTheRangeAndTheMarkedBin) {
    // 8 bins at 800 Hz: bin width 100 Hz, bins 1 to 4 drawn; bin 0 never counts.
    const std::vector<double> spectrum = {50, 0.002, 0, 0.3, 0.04, 7, 7, 7};
    const R::SpectrumScan scan = R::scanSpectrum(spectrum, 800, 300);
    EXPECT_DOUBLE_EQ(scan.binHz, 100);
    EXPECT_EQ(scan.lastBin, 4u);
    EXPECT_DOUBLE_EQ(scan.lowest, 0.002);
    EXPECT_DOUBLE_EQ(scan.highest, 0.3);
    ASSERT_TRUE(scan.markerAmplitude);
    EXPECT_DOUBLE_EQ(*scan.markerAmplitude, 0.3);
    EXPECT_FALSE(R::scanSpectrum(spectrum, 800, 250).markerAmplitude) << "no bin lies exactly there";
    EXPECT_FALSE(R::scanSpectrum(spectrum, 800, -1).markerAmplitude);
    // Only above 30 Hz counts for the top: a 10 Hz bin width puts bins 1 to 3 below it.
    const R::SpectrumScan low = R::scanSpectrum({0, 9, 9, 9, 0.5, 0.1, 0, 0}, 80, -1);
    EXPECT_DOUBLE_EQ(low.highest, 0.5);
    const R::SpectrumScan none = R::scanSpectrum({}, 800, -1);
    EXPECT_EQ(none.lastBin, 0u);
    EXPECT_DOUBLE_EQ(none.lowest, 1e99);
}

TEST(MonitorSpectrum, TheLogRangeFromTheExponentBoxesOrTheData) {
    struct Case {
        double lowest;
        double highest;
        const char* minText;
        const char* maxText;
        double from;
        double to;
        long divisions;
        bool fellBack;
    };
    const Case cases[] = {
        {0.002, 0.3, "-4", "-1", -4, -1, 3, false}, // the stored texts: 10^-4 to 10^-1
        {0.002, 0.3, "0", "0", -3, 0, 3, false},    // from the data: 10^-3 to 10^0
        {0.002, 30, "0", "0", -3, 2, 5, false},
        {0.002, 0.3, "abc", "", -3, 0, 3, false}, // not a number: automatic
        {0.002, 0.3, "-6", "0", -6, 0, 6, false},
        {0.002, 0.3, "-3.5", "-0.5", -4, -1, 3, false},
        {1e99, 1e-99, "0", "0", -4, -1, 3, true}, // no positive magnitude: the stored span
        {1e99, 1e-99, "-5", "0", -4, -1, 3, true},
        {0.002, 0.3, "1e999", "nan", -3, 0, 3, false}, // no usable number: automatic
        {0.002, 0.3, "-1", "-4", -4, -1, 3, true},     // boxes the wrong way round
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minText) + " / " + c.maxText);
        const R::SpectrumRange r = R::spectrumRange(c.lowest, c.highest, QString::fromLatin1(c.minText),
                                                    QString::fromLatin1(c.maxText));
        EXPECT_DOUBLE_EQ(r.yFrom, c.from);
        EXPECT_DOUBLE_EQ(r.yTo, c.to);
        EXPECT_EQ(r.divisions, c.divisions);
        EXPECT_EQ(r.fellBack, c.fellBack);
        EXPECT_GT(r.divisions, 0);
    }
}

TEST(MonitorSpectrum, TheMarkerColourByTheMarkedAmplitude) {
    const double high = 0.006, low = 0.001;
    const struct {
        double a;
        QColor colour;
    } cases[] = {
        {0.01, QColor(239, 0, 0)},   {0.006, QColor(0, 239, 0)}, // exactly at the minimum: green, not red
        {0.0061, QColor(239, 0, 0)}, {0.002, QColor(0, 239, 0)},
        {0.001, QColor(0, 0, 239)},  {0, QColor(0, 0, 239)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(R::markerColour(c.a, high, low), c.colour) << c.a;
}

// ---------------------------------------------------------------------------
// The debug log
// ---------------------------------------------------------------------------

TEST(MonitorDebugLogText, LinesJoinedAndCutWholeFromTheStart) {
    MonitorDebugLog log;
    EXPECT_EQ(log.add(QStringLiteral("10:00:00"), QStringLiteral("one")).droppedLines, 0);
    log.add(QStringLiteral("10:00:01"), QStringLiteral("two"));
    EXPECT_EQ(s(log.text()), "10:00:00 one\r\n10:00:01 two");
    EXPECT_EQ(log.size(), log.text().size());

    // Fill past the limit with lines of 100 characters (98 and the break).
    log.clear();
    const QString body(89, QLatin1Char('x')); // "hh:mm:ss " + 89 = 98
    for (int i = 0; i < 205; ++i)
        log.add(QStringLiteral("10:00:00"), body);
    EXPECT_LE(log.size(), MonitorDebugLog::kLimit + 98 + 2);
    const QString before = log.text();
    ASSERT_GT(before.size(), MonitorDebugLog::kLimit);
    // The next line first cuts whole lines until at most 20,000 remain, then comes last.
    const MonitorDebugLog::Edit e = log.add(QStringLiteral("10:00:01"), QStringLiteral("last"));
    EXPECT_GT(e.droppedLines, 0);
    const QString after = log.text();
    EXPECT_EQ(after.size(), log.size());
    EXPECT_FALSE(after.startsWith(QLatin1Char('\n')));
    EXPECT_FALSE(after.startsWith(QLatin1Char('\r')));
    EXPECT_TRUE(after.endsWith(QStringLiteral("\r\n10:00:01 last")));
    EXPECT_LE(after.size() - QStringLiteral("\r\n10:00:01 last").size(), MonitorDebugLog::kLimit);
    EXPECT_TRUE(before.endsWith(after.left(after.size() - QStringLiteral("\r\n10:00:01 last").size())));
}

TEST(MonitorDebugLogText, OneMessageLongerThanTheLimitStopsTheCutting) {
    MonitorDebugLog log;
    log.add(QStringLiteral("t"), QStringLiteral("first"));
    const QString huge(25000, QLatin1Char('h'));
    log.add(QStringLiteral("t"), huge);
    // Nothing to cut at inside the long line: the next line cuts the first one, then stops.
    const MonitorDebugLog::Edit e = log.add(QStringLiteral("t"), QStringLiteral("next"));
    EXPECT_EQ(e.droppedLines, 1);
    EXPECT_TRUE(log.text().startsWith(QStringLiteral("t hhh")));
    EXPECT_EQ(log.lineCount(), 2);
    // And the line after that cuts the long line away whole.
    EXPECT_EQ(log.add(QStringLiteral("t"), QStringLiteral("again")).droppedLines, 1);
    EXPECT_EQ(s(log.text()), "t next\r\nt again");

    // A single long message in an empty log stays; the log is never left empty by cutting.
    MonitorDebugLog alone;
    alone.add(QStringLiteral("t"), huge);
    EXPECT_EQ(alone.add(QStringLiteral("t"), huge).droppedLines, 0);
    EXPECT_EQ(alone.add(QStringLiteral("t"), QStringLiteral("x")).droppedLines, 1);
    EXPECT_EQ(alone.lineCount(), 2);
}

TEST(MonitorDebugLogText, AMessageWithLineBreaksBecomesSeveralLines) {
    MonitorDebugLog log;
    const MonitorDebugLog::Edit e = log.add(QStringLiteral("t"), QStringLiteral("a\r\nb\nc"));
    EXPECT_EQ(e.lines.size(), 3);
    EXPECT_EQ(log.lineCount(), 3);
    EXPECT_EQ(s(log.text()), "t a\r\nb\r\nc");
    EXPECT_EQ(log.size(), log.text().size());
}
