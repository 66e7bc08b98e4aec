// The oscilloscope's logic on recording graphs and a scripted acquisition engine:
// mode sequences, the block walk, level and cursor entries, redraws, pan,
// references, the monitor frame and the sections.

#include "MapProfile.h"
#include "RecordingGraph.h"
#include "ScriptedEngine.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValueObj.h"
#include "panels/scope/osc/Oscilloscope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>

using namespace panels::osc;
using netlib::AcqSampleRec;

namespace {

QString text(int id) {
    switch (id) {
    case 2398: return QStringLiteral("Internal Variable: ");
    case 4026: return QStringLiteral("Filter: ");
    case 7205: return QStringLiteral("Scope");
    case 7214: return QStringLiteral("<No stored references>");
    case 7215: return QStringLiteral("Ref 0");
    case 7216: return QStringLiteral("Ref 1");
    default: return QString::number(id);
    }
}

class Osc : public ::testing::Test {
protected:
    RecordingGraph graph, strip;
    ScriptedEngine engine;
    netlib::ScopeObj scope;
    netlib::MonitorPortObj port;
    MapProfile profile;
    Oscilloscope osc{graph, strip, text};

    void SetUp() override {
        scope.LiveAcq()->bindEngine(&engine);
        scope.LiveAcq()->setDescription(2000, QStringLiteral("cnts"), QStringLiteral("0"), QStringLiteral("Tracking Error"));
        osc.setProfile(&profile);
        osc.initializeGraph({}, {});
    }
    netlib::DataAcq* live() { return scope.LiveAcq(); }
    Oscilloscope::Node node() {
        Oscilloscope::Node n;
        n.scope = &scope;
        n.monitorPort = &port;
        n.monitorVariables = {{1, QStringLiteral("Commanded Position")}, {27, QStringLiteral("Tracking Error")},
                              {3, QStringLiteral("Velocity")}};
        n.monitorFilters = {{0, QStringLiteral("Off")}, {1, QStringLiteral("Light")}, {2, QStringLiteral("Medium")}};
        return n;
    }
    /// Bound, scope shown, the stored mode applied by the first tick.
    void attachShown() {
        osc.attach(node());
        osc.showState(SCOPE_PLUS_STRIP_CHART, false, true);
        osc.tick(false);
    }
    /// One whole sweep from -0.5 ms: 5 records before the trigger and `after` after it.
    void sweep(int after, const std::function<float(int)>& f = [](int i) { return 0.01f * i; }) {
        engine.trigger(-0.5);
        engine.fill(4 + after, f);
        engine.complete();
    }
    /// The same from -0.5 to 1.375 ms, record i (the trigger record included) of value f(i).
    void capture(const std::function<float(int)>& f) {
        engine.trigger(-0.5, f(0));
        engine.fill(15, f);
        engine.complete();
    }
};

} // namespace

TEST_F(Osc, SingleRunsOneBufferThenShowsAndStoresStop) {
    attachShown();
    osc.chooseMode(3);
    EXPECT_EQ(engine.mode, 3);
    EXPECT_TRUE(engine.running);
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("3"));
    osc.tick(false);
    EXPECT_EQ(osc.view().shownMode, 3);
    EXPECT_TRUE(osc.view().singleGreen);
    sweep(8);
    EXPECT_FALSE(engine.running);
    EXPECT_EQ(engine.mode, 0);
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("0"));
    EXPECT_EQ(osc.view().shownMode, 0);
    EXPECT_FALSE(osc.view().singleGreen);
}

TEST_F(Osc, ForceWhileStoppedTakesOneBufferAndReturnsToStop) {
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    attachShown();
    ASSERT_FALSE(engine.running);
    osc.force();
    EXPECT_TRUE(engine.forceArmed);
    EXPECT_TRUE(engine.running);
    EXPECT_EQ(engine.forceTriggers, 1);
    sweep(8);
    EXPECT_FALSE(engine.running);
    EXPECT_EQ(engine.mode, 0);

    // In Normal, Force triggers and the mode stays.
    osc.chooseMode(4);
    osc.force();
    EXPECT_EQ(engine.forceTriggers, 2);
    EXPECT_FALSE(engine.forceArmed && engine.mode == 0);
    sweep(8);
    EXPECT_TRUE(engine.running);
    EXPECT_EQ(engine.mode, 4);
}

TEST_F(Osc, StopWhileACaptureFillsWaitsForItsBuffer) {
    attachShown(); // Normal, the stored default
    ASSERT_EQ(engine.mode, 4);
    engine.trigger(-0.5);
    engine.fill(3, [](int) { return 0.1f; });
    const int stops = engine.stops;
    osc.chooseMode(0);
    EXPECT_TRUE(engine.running);
    EXPECT_EQ(engine.stops, stops);
    EXPECT_TRUE(osc.stopAtBufferEnd());
    engine.fill(5, [](int) { return 0.1f; });
    engine.complete();
    EXPECT_FALSE(engine.running);
    EXPECT_EQ(osc.view().shownMode, 0);
}

TEST_F(Osc, BindingAndParkingKeepTheUsersStoredMode) {
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("1");
    osc.attach(node());
    EXPECT_EQ(engine.mode, 0); // a node always comes up stopped
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("1"));
    EXPECT_EQ(osc.pendingAcqMode(), 1);
    osc.tick(false); // the scope is hidden: nothing applied yet
    EXPECT_EQ(engine.mode, 0);
    osc.showState(SCOPE_SHOW, false, true);
    engine.modeWrites.clear();
    osc.tick(false);
    EXPECT_EQ(engine.mode, 1);
    // Applying the mode reports it back once; the report does not apply it again.
    EXPECT_EQ(engine.modeWrites, std::vector<int>{1});

    osc.showState(SCOPE_NONE, false, true); // parks the acquisition
    EXPECT_EQ(engine.mode, 0);
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("1"));
    osc.release();
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("1"));
    osc.attach(node());
    osc.showState(SCOPE_SHOW, false, true);
    osc.tick(false);
    EXPECT_EQ(engine.mode, 1);

    // The optimizer running keeps a hidden scope's acquisition going.
    osc.showState(SCOPE_NONE, true, true);
    EXPECT_EQ(engine.mode, 1);
}

TEST_F(Osc, BlockWalkPlotsInvalidAsZeroStopsAtDataEndAndCapturesCursorValues) {
    attachShown();
    osc.setCursorX(1, 0.35, true);
    engine.trigger(-0.5, 0.2f);
    const long live = osc.liveTrace();
    std::vector<AcqSampleRec> block;
    for (int i = 1; i <= 6; ++i) block.push_back(ScriptedEngine::rec(-0.5 + i * 0.125, 0.1f * i, i != 2));
    engine.deliver(block);
    const auto& pts = graph.t(live).points;
    // The trigger record came alone (its block reached the end of the data, so its value was
    // repeated one period on); then six records up to DataEnd (0.25) and the last value again.
    ASSERT_EQ(pts.size(), 9u);
    EXPECT_DOUBLE_EQ(pts[0].first, -0.5);
    EXPECT_DOUBLE_EQ(pts[0].second, 0.2f);
    EXPECT_DOUBLE_EQ(pts[1].first, -0.375);
    EXPECT_DOUBLE_EQ(pts[1].second, 0.2f);
    EXPECT_DOUBLE_EQ(pts[3].second, 0.0); // valid flag 0: plotted as 0, not skipped
    EXPECT_DOUBLE_EQ(pts[7].first, 0.25);
    EXPECT_DOUBLE_EQ(pts[8].first, 0.375);
    EXPECT_DOUBLE_EQ(pts[8].second, pts[7].second);
    // A block whose records lie past the data plots nothing.
    const auto stripPoints = strip.t(0).points.size();
    osc.walkBlock(block);
    EXPECT_EQ(graph.t(live).points.size(), 9u);
    EXPECT_EQ(strip.t(0).points.size(), stripPoints);

    // Cursor X1 at 0.35: captured from the sample nearest to it (0.375) once the walk reaches it.
    engine.fill(2, [](int) { return 0.75f; });
    EXPECT_FLOAT_EQ(static_cast<float>(osc.valueAtX1()), 0.75f);
}

TEST_F(Osc, LevelEntriesAreScaledAndBadOnesWriteNothing) {
    attachShown();
    EXPECT_TRUE(osc.typeLevel(500));
    EXPECT_DOUBLE_EQ(live()->TriggerLevel(), 0.25);
    EXPECT_EQ(profile.values[QStringLiteral("trigLevel")], QStringLiteral("0.25"));
    const int writes = profile.writesOf(QStringLiteral("trigLevel"));
    for (double bad : {3000.0, -2000.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(osc.typeLevel(bad)) << bad;
        EXPECT_DOUBLE_EQ(live()->TriggerLevel(), 0.25) << bad;
    }
    EXPECT_EQ(profile.writesOf(QStringLiteral("trigLevel")), writes);
    EXPECT_DOUBLE_EQ(osc.view().levelValue, 500);

    live()->setDescription(0, QString(), QStringLiteral("0"), QString());
    EXPECT_TRUE(osc.typeLevel(123));
    EXPECT_DOUBLE_EQ(live()->TriggerLevel(), 0.0);
    EXPECT_EQ(profile.values[QStringLiteral("trigLevel")], QStringLiteral("0"));
}

TEST_F(Osc, TypedCursorTimesAreCheckedAndShowBringsFarCursorsBack) {
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("1");
    attachShown();
    const int writes = profile.writesOf(QStringLiteral("CursorX1"));
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), 1e12, -1e12}) EXPECT_FALSE(osc.typeCursor(1, bad));
    EXPECT_EQ(profile.writesOf(QStringLiteral("CursorX1")), writes);
    EXPECT_TRUE(osc.typeCursor(1, -0.75));
    EXPECT_EQ(profile.values[QStringLiteral("CursorX1")], QStringLiteral("-0.75"));
    EXPECT_TRUE(osc.typeCursor(2, 5000));
    EXPECT_DOUBLE_EQ(osc.view().x2, 5000);
    osc.showCursors(); // 1 ms/div, trigger at 10 %: window -1..9
    EXPECT_DOUBLE_EQ(osc.view().x1, -0.75);
    EXPECT_DOUBLE_EQ(osc.view().x2, 7.0);
    EXPECT_EQ(profile.values[QStringLiteral("CursorX2")], QStringLiteral("7"));
}

TEST_F(Osc, TriggerCursorPlacementLeavesTheUpdatingGuardAsItWas) {
    attachShown();
    ASSERT_FALSE(osc.updatingUI());
    osc.setCursorTrigger(0.25, true);
    EXPECT_FALSE(osc.updatingUI());
    EXPECT_DOUBLE_EQ(live()->TriggerLocation(), 0.25);
    EXPECT_EQ(osc.view().trigPos.caption0, QStringLiteral("25"));
    osc.setCursorTrigger(0.5, true);
    EXPECT_EQ(osc.view().trigPos.selected, 1);
    EXPECT_EQ(osc.view().trigPos.caption0, QStringLiteral("10"));
}

TEST_F(Osc, FullRedrawRebuildsTheLiveTraceAndQuickRedrawKeepsIt) {
    attachShown();
    sweep(11);
    const long before = osc.liveTrace();
    const size_t points = graph.t(before).points.size();
    ASSERT_GE(points, 16u);
    osc.requestRedraw(true);
    osc.tick(false);
    EXPECT_EQ(osc.liveTrace(), before);
    EXPECT_EQ(graph.t(before).points.size(), points);
    osc.requestRedraw(false);
    osc.tick(false);
    EXPECT_NE(osc.liveTrace(), before);
    EXPECT_FALSE(graph.t(before).alive);
    // The replay walks the stored records as one block: each once, the last once more.
    EXPECT_EQ(graph.t(osc.liveTrace()).points.size(), engine.buf.size() + 1);
    EXPECT_EQ(graph.t(osc.liveTrace()).name, QStringLiteral("MainValue"));
}

TEST_F(Osc, AFullRedrawOfTheBufferTheTracesAlreadyHoldWalksNothingAgain) {
    attachShown();
    sweep(11);
    // The tuner picks its next capture's trigger source: the buffer shown is walked once more.
    live()->setTriggerSource(2);
    osc.tick(false);
    const long walked = osc.liveTrace();
    const auto points = graph.t(walked).points;
    const auto rows = strip.traces.size();
    const auto enableRow = strip.t(0).points;
    ASSERT_EQ(points.size(), engine.buf.size() + 1);
    // The same buffer under other settings (source, time base): no walk, the same traces,
    // while the caption and the ranges follow the settings.
    live()->setTriggerSource(7);
    osc.tick(false);
    live()->setTimeBaseMs(2.0);
    osc.tick(false);
    EXPECT_EQ(osc.liveTrace(), walked);
    EXPECT_EQ(graph.t(walked).points, points);
    EXPECT_EQ(strip.traces.size(), rows);
    EXPECT_EQ(strip.t(0).points, enableRow);
    EXPECT_DOUBLE_EQ(graph.xMax - graph.xMin, 20.0);
    EXPECT_TRUE(osc.view().caption.startsWith(QStringLiteral("Scope: 2"))) << osc.view().caption.toStdString();
    // A new capture is drawn, and a full redraw of it walks it again.
    sweep(11, [](int i) { return -0.01f * i; });
    const long captured = osc.liveTrace();
    live()->setTriggerSource(2);
    osc.tick(false);
    EXPECT_NE(osc.liveTrace(), captured);
    ASSERT_EQ(graph.t(osc.liveTrace()).points.size(), engine.buf.size() + 1);
    EXPECT_FLOAT_EQ(graph.t(osc.liveTrace()).points[3].second, -0.03f);
}

TEST_F(Osc, ATickShowsTheViewToTheControlsOnceForAllItsSteps) {
    attachShown();
    sweep(11);
    osc.tick(false);
    int shown = 0;
    QObject::connect(&osc, &Oscilloscope::changed, [&] { ++shown; });
    osc.tick(false);
    EXPECT_EQ(shown, 0); // nothing changed
    // The tuner sets up its next capture: another trigger source and mode, the monitor frame
    // and a full redraw, all served by one tick. Each showing lays the whole panel out again.
    live()->setTriggerSource(2);
    live()->setAcquireMode(1);
    osc.requestMonitorFrame();
    osc.requestRedraw(false);
    osc.tick(false);
    EXPECT_EQ(shown, 1);
    const ListModel& sources = osc.view().sources;
    ASSERT_GE(sources.selected, 0);
    EXPECT_EQ(sources.entries[static_cast<std::size_t>(sources.selected)].data, 2);
    EXPECT_EQ(osc.view().shownMode, 1);
}

TEST_F(Osc, CapturesDrawnInTheTicksReadNoStoredSettingAndKeepTheStoredCursorPlaces) {
    profile.values[QStringLiteral("CursorX1")] = QStringLiteral("0.35");
    attachShown();
    const int reads = profile.reads;
    // Captures, and the tuner setting up the next one (a new trigger source: a full redraw), each
    // drawn in a tick.
    for (int i = 0; i < 3; ++i) {
        sweep(11);
        osc.tick(false);
        live()->setTriggerSource(i % 2 == 0 ? 2 : 0);
        osc.requestRedraw(false);
        osc.tick(false);
    }
    EXPECT_EQ(profile.reads, reads);
    // The stored place of cursor 1 and the default of cursor 2 hold for each capture; a dragged
    // cursor's new place is what the next capture keeps.
    EXPECT_DOUBLE_EQ(osc.view().x1, 0.35);
    EXPECT_DOUBLE_EQ(osc.view().x2, live()->SweepLength() * 0.66667);
    EXPECT_TRUE(osc.typeCursor(2, 1.25));
    sweep(11);
    osc.requestRedraw(false);
    osc.tick(false);
    EXPECT_DOUBLE_EQ(osc.view().x2, 1.25);
    EXPECT_EQ(profile.reads, reads);
}

TEST_F(Osc, PanningMovesTheStripChartWithTheScope) {
    attachShown();
    const int scopeSets = graph.rangeSets;
    osc.panned(2);
    osc.panned(3);
    EXPECT_DOUBLE_EQ(osc.timeOffset(), 5);
    EXPECT_DOUBLE_EQ(strip.xMin, live()->SweepStart() - 5);
    EXPECT_DOUBLE_EQ(strip.xMax, live()->SweepStart() - 5 + live()->SweepLength());
    EXPECT_DOUBLE_EQ(strip.yMax, 17.5);
    EXPECT_EQ(graph.rangeSets, scopeSets);
}

TEST_F(Osc, ReferencesStoreShowClearAndSurviveRelease) {
    profile.values[QStringLiteral("refA")] = QStringLiteral("0");
    attachShown();
    EXPECT_EQ(osc.view().ref0Caption, QStringLiteral("0n"));
    EXPECT_EQ(osc.view().ref1Caption, QStringLiteral("0ff"));
    EXPECT_TRUE(osc.view().refToolTipEmpty);
    EXPECT_EQ(osc.view().refToolTip, QStringLiteral("<No stored references>"));
    sweep(11);
    osc.refStore(0);
    EXPECT_TRUE(scope.RefTrace0()->HasSamples(1));
    EXPECT_TRUE(scope.Ref0Shown());
    EXPECT_EQ(osc.view().ref0Caption, QStringLiteral("0ff"));
    EXPECT_EQ(profile.values[QStringLiteral("refA")], QStringLiteral("-1"));
    EXPECT_TRUE(osc.view().refToolTip.startsWith(QStringLiteral("Ref 0: Tracking Error (2,000 cnts)"))) << osc.view().refToolTip.toStdString();
    osc.tick(false);
    ASSERT_NE(osc.refTrace(0), NoTrace);
    EXPECT_EQ(graph.t(osc.refTrace(0)).points.size(), scope.RefTrace0()->samples().size());

    osc.release();
    osc.attach(node());
    EXPECT_TRUE(scope.RefTrace0()->HasSamples(1));

    osc.clearRefs();
    EXPECT_FALSE(scope.RefTrace0()->HasSamples(1));
    EXPECT_EQ(osc.view().ref0Caption, QStringLiteral("0ff"));
    osc.refOnOff(1);
    osc.refOnOff(1);
    EXPECT_EQ(profile.values[QStringLiteral("refB")], QStringLiteral("-1"));
}

TEST_F(Osc, HidingTheScopeKeepsReferencesAndReportsHeights) {
    attachShown();
    sweep(11);
    osc.refStore(0);
    osc.tick(false);
    const QString tip = osc.view().refToolTip;
    osc.showState(SCOPE_NONE, false, true);
    EXPECT_TRUE(scope.RefTrace0()->HasSamples(1)) << "hiding the scope keeps the stored reference";
    EXPECT_TRUE(osc.tick(false));
    EXPECT_EQ(osc.view().section.hostHeight(), 1290);
    EXPECT_FALSE(osc.tick(false)); // told once
    osc.scopeButton(false);
    EXPECT_EQ(osc.scopeState(), SCOPE_SHOW);
    EXPECT_TRUE(osc.tick(false));
    EXPECT_EQ(osc.view().section.hostHeight(), 6660);
    EXPECT_TRUE(scope.RefTrace0()->HasSamples(1));
    EXPECT_EQ(osc.view().refToolTip, tip) << "shown again, the reference is described again";
    osc.advancedButton();
    EXPECT_EQ(osc.view().section.hostHeight(), 8565);
}

TEST_F(Osc, MonitorFrameListsAndHotKeysActOnlyOnRealEntriesWhileShown) {
    port.VariableValue()->Value()->setDblValue(1);
    port.FilterValue()->Value()->setDblValue(2.2);
    osc.attach(node());
    osc.tick(false);
    const ListModel& filters = osc.view().filters;
    ASSERT_EQ(filters.entries.size(), 4u);
    EXPECT_EQ(filters.entries[3].text, QStringLiteral("Filter: 2.2"));
    osc.chooseFilter(3);
    EXPECT_DOUBLE_EQ(port.FilterValue()->Value()->DblValue(), 2.2);
    osc.chooseFilter(1);
    EXPECT_DOUBLE_EQ(port.FilterValue()->Value()->DblValue(), 1);

    EXPECT_EQ(osc.view().variables.entries[1].text, QStringLiteral("Tracking Error [F3]"));
    osc.hotKey(3); // scope hidden
    EXPECT_DOUBLE_EQ(port.VariableValue()->Value()->DblValue(), 1);
    osc.showState(SCOPE_SHOW, false, true);
    osc.hotKey(3);
    EXPECT_DOUBLE_EQ(port.VariableValue()->Value()->DblValue(), 27);
    osc.hotKey(5); // no variable 35 on this node
    EXPECT_DOUBLE_EQ(port.VariableValue()->Value()->DblValue(), 27);
}

TEST_F(Osc, ASweepJustTriggeredLeavesTheSweepBeforeOnScreenUntilItsFirstRecordsCome) {
    attachShown();
    sweep(11);
    osc.tick(false);
    const long shown = osc.liveTrace();
    const auto before = graph.t(shown).points;
    ASSERT_GE(before.size(), engine.buf.size());
    // Auto at a short time base: the next sweep triggers, its records come with a later event.
    engine.state = ScriptedEngine::Filling;
    engine.start = -0.5;
    engine.buf = {ScriptedEngine::rec(-0.5, 0.5f)};
    engine.cb.triggered();
    osc.tick(false); // the picture of this tick
    EXPECT_EQ(osc.liveTrace(), shown);
    EXPECT_EQ(graph.t(shown).points, before);
    // Its first records start it as a trigger always did: a new trace from the sweep's start.
    engine.deliver({engine.buf[0]});
    engine.fill(15, [](int i) { return 0.5f + 0.01f * i; });
    engine.complete();
    EXPECT_NE(osc.liveTrace(), shown);
    EXPECT_FALSE(graph.t(shown).alive);
    const auto& now = graph.t(osc.liveTrace()).points;
    ASSERT_EQ(now.size(), before.size()); // a sweep of as many records, walked alike
    EXPECT_DOUBLE_EQ(now.front().first, -0.5);
    EXPECT_FLOAT_EQ(now.front().second, 0.5f);
}

TEST_F(Osc, TheCursorReadoutShowsTheCaptureOnScreenAtEveryPosition) {
    // Records every 0.125 ms from -0.5 (record 0) to 1.375 (record 15); two captures with
    // different values, the second of the other sign.
    const auto first = [](int i) { return 0.01f * static_cast<float>(i); };
    const auto second = [](int i) { return -0.1f - 0.02f * static_cast<float>(i); };
    const struct {
        const char* where;
        double x;
        int record; // -1: no sample there
    } cases[] = {{"on a sample", 0.25, 6},      {"on the trigger", 0.0, 4},   {"between, nearer before", 0.3, 6},
                 {"between, nearer after", 0.33, 7}, {"first sample", -0.5, 0}, {"last sample", 1.375, 15},
                 {"before the sweep", -0.7, -1},   {"past the last sample", 1.45, -1}, {"far off", 40.0, -1}};
    attachShown();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(osc.typeCursor(1, c.x));
        capture(first);
        capture(second);
        const std::optional<double> expected =
            c.record < 0 ? std::nullopt : std::optional<double>(cursorDisplayValue(2000, second(c.record)));
        EXPECT_EQ(osc.cursorValue(1), expected);
        EXPECT_EQ(osc.view().x1Label, c.record < 0 ? QStringLiteral("[n/a]")
                                                   : cursorValueText(2000, second(c.record), QStringLiteral("0")));
        // Moving the cursor onto the same place reads the same sample.
        ASSERT_TRUE(osc.typeCursor(1, c.x));
        EXPECT_EQ(osc.cursorValue(1), expected);
    }
    // A sweep being drawn: a cursor it has reached shows its sample, one it has not reached yet none.
    ASSERT_TRUE(osc.typeCursor(1, 0.25));
    ASSERT_TRUE(osc.typeCursor(2, 1.375));
    engine.trigger(-0.5, first(0));
    engine.fill(8, first);
    EXPECT_EQ(osc.cursorValue(1), std::optional<double>(cursorDisplayValue(2000, first(6))));
    EXPECT_EQ(osc.view().x2Label, QStringLiteral("[n/a]"));
    engine.fill(7, [&](int i) { return first(8 + i); });
    EXPECT_EQ(osc.cursorValue(2), std::optional<double>(cursorDisplayValue(2000, first(15))));
}

TEST_F(Osc, CapturesAndReferencesAreDrawnInTheirOwnUnitsAtEveryRange) {
    const auto describeAs = [&](double range) {
        live()->setDescription(range, QStringLiteral("cnts"), QStringLiteral("0"), QStringLiteral("Tracking Error"));
        osc.tick(false);
    };
    const auto step = [](float top) { return [top](int i) { return i >= 4 ? top : 0.0f; }; };
    const auto peak = [&](long trace) {
        double top = 0;
        for (const auto& p : graph.t(trace).points) top = std::max(top, p.second);
        return top * live()->FullScale();
    };
    attachShown();
    // A step of 667 counts at a range of 1000 kept as reference 0; then a step clipped at a range of 50.
    describeAs(1000);
    capture(step(0.667f));
    osc.refStore(0);
    describeAs(50);
    capture(step(1.0f));
    ASSERT_TRUE(osc.typeCursor(1, 1.0));
    for (const double range : {1000.0, 200.0, 10.0, 2000.0, 50.0}) {
        SCOPED_TRACE(range);
        describeAs(range);
        ASSERT_NE(osc.refTrace(0), NoTrace);
        EXPECT_NEAR(peak(osc.refTrace(0)), 667, 0.01);
        EXPECT_NEAR(peak(osc.liveTrace()), 50, 1e-6) << "the held capture";
        EXPECT_EQ(osc.cursorValue(1), std::optional<double>(50));
        EXPECT_EQ(osc.view().x1Label, QStringLiteral("50?")) << "clipped where it was taken";
    }
    // Stored at another range than its own, the capture keeps its full scale.
    describeAs(1000);
    osc.refStore(1);
    osc.tick(false);
    EXPECT_DOUBLE_EQ(scope.RefTrace1()->FullScale(), 50);
    EXPECT_NEAR(peak(osc.refTrace(1)), 50, 1e-6);
    EXPECT_TRUE(osc.view().refLines.value(1).startsWith(QStringLiteral("Ref 1: Tracking Error (50 cnts)")))
        << osc.view().refLines.value(1).toStdString();
}

TEST_F(Osc, ACaptureTakenOnceThatEndsUnderAutoArmsTheNextSweep) {
    // The scope in Stop with a capture of the tracking error on screen.
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    attachShown();
    capture([](int i) { return 0.01f * static_cast<float>(i); });
    ASSERT_GT(graph.t(osc.liveTrace()).points.size(), 0u);
    const struct {
        const char* what;
        bool otherVariable;
    } cases[] = {{"Force, then Auto while its capture fills", false},
                 {"another window's capture of its own variable, cut short when it gives the scope back", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine.once = true;
        if (c.otherVariable) {
            // As a calibration takes the scope: its variable, a capture forced while stopped.
            live()->setDescription(100, QStringLiteral("%"), QStringLiteral("0.0"), QStringLiteral("Measured Torque"));
            live()->setAcquireMode(0);
            live()->setForceArm(true);
            live()->StartAcq();
        } else {
            osc.force();
        }
        osc.tick(false);
        engine.trigger(-0.5, 0.9f);
        engine.fill(6, [](int) { return 0.9f; });
        // Auto chosen (or given back with the user's variable) while the capture fills.
        if (c.otherVariable) {
            live()->setDescription(2000, QStringLiteral("cnts"), QStringLiteral("0"), QStringLiteral("Tracking Error"));
            live()->setAcquireMode(1);
        } else {
            osc.chooseMode(1);
        }
        osc.tick(false);
        engine.fill(9, [](int) { return 0.9f; });
        engine.complete();
        osc.tick(false);
        EXPECT_EQ(engine.mode, 1);
        EXPECT_TRUE(engine.running && engine.state == ScriptedEngine::Armed) << "the next sweep is armed";
        EXPECT_EQ(osc.view().shownMode, 1);
        ASSERT_TRUE(osc.typeCursor(1, 0.5));
        if (c.otherVariable) {
            EXPECT_TRUE(graph.t(osc.liveTrace()).points.empty()) << "the torque is not drawn as a tracking error";
            EXPECT_EQ(osc.view().x1Label, QStringLiteral("[n/a]"));
        } else {
            EXPECT_EQ(osc.cursorValue(1), std::optional<double>(1800));
        }
        // Auto's next sweep is drawn.
        capture([](int) { return -0.25f; });
        osc.tick(false);
        EXPECT_EQ(osc.cursorValue(1), std::optional<double>(-500));
        osc.chooseMode(0);
        osc.tick(false);
    }
}
