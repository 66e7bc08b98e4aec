// The oscilloscope on the simulated network: a capture of the servo taking hold
// in Single with pre-trigger data, references, the F3 key, and a cable pulled in
// the middle of a capture.

#include "support/PanelTestHost.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/ValueObj.h"
#include "MapProfile.h"
#include "RecordingGraph.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "panels/scope/osc/Oscilloscope.h"

#include <gtest/gtest.h>
#include <map>

using namespace panels::osc;

namespace {

using Profile = MapProfile;

class OscNet : public ::testing::Test {
protected:
    /// The built-in network online on port 3 after one second, on the manual clock.
    testsupport::PanelTestHost online{netlib::sim::Scenario::builtIn(), QStringLiteral("3"), 1000};
    netlib::NetLib* const lib = &online.net();
    void advance(double ms) { online.clock().advanceMs(ms); }
    netlib::PhysDriveObj* node(int i) const { return online.node(i); }
    netlib::sim::SimNode* simNode(int i) const { return online.simNode(i); }

    RecordingGraph graph, strip;
    Profile profile;
    std::unique_ptr<Oscilloscope> osc;
    netlib::PhysDriveObj* n = nullptr;

    void SetUp() override {
        n = node(1);
        osc = std::make_unique<Oscilloscope>(graph, strip, [](int id) {
            return id == 2398 ? QStringLiteral("Internal Variable: ") : QString::number(id);
        });
        osc->setProfile(&profile);
        osc->initializeGraph({}, {});
        // Tick with the network library, as the panel does.
        QObject::connect(lib->AppEvents(), &netlib::AppEvents::TimerTick, [this] { osc->tick(false); });
    }
    void TearDown() override {
        osc.reset();
    }
    Oscilloscope::Node scopeNode() {
        Oscilloscope::Node s;
        s.scope = n->Scope();
        s.monitorPort = n->MonitorPort(0);
        for (netlib::ValNumObj* v : n->MonitorVariables()) s.monitorVariables.emplace_back(v->ItemNumber(), v->ItemName());
        for (netlib::ValNumObj* v : n->MonitorFilters()) s.monitorFilters.emplace_back(v->ItemNumber(), v->ItemName());
        return s;
    }
    netlib::DataAcq* live() { return n->Scope()->LiveAcq(); }
    int sourceIndex(const QString& name) {
        const auto& e = osc->view().sources.entries;
        for (size_t i = 0; i < e.size(); ++i)
            if (e[i].text == name) return static_cast<int>(i);
        return -1;
    }
    bool waitFor(const std::function<bool()>& done, int ms) {
        for (int t = 0; t < ms && !done(); t += 5) advance(5);
        return done();
    }
};

} // namespace

TEST_F(OscNet, SingleCaptureOnEnableShowsTheServoTakingHoldWithPreTriggerData) {
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("5"); // 50 ms a sweep
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    osc->attach(scopeNode());
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    advance(50);
    // F3 picks the tracking error only while the scope is shown.
    osc->hotKey(3);
    advance(50);
    EXPECT_DOUBLE_EQ(n->MonitorPort(0)->VariableValue()->Value()->DblValue(), 27);
    const int enable = sourceIndex(QStringLiteral("Enable"));
    ASSERT_GE(enable, 0);
    osc->chooseSource(enable);
    EXPECT_EQ(live()->TriggerSource(), 7);
    osc->chooseMode(3);
    advance(100);
    ASSERT_TRUE(live()->Armed());
    n->setEnableReq(true);
    ASSERT_TRUE(waitFor([&] { return live()->HasSamples(1) && osc->view().shownMode == 0; }, 2000));
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("0"));
    EXPECT_FALSE(live()->AcqRunning());

    // Pre-trigger data: the trace starts before 0 and runs to the end of the sweep.
    const auto& pts = graph.t(osc->liveTrace()).points;
    ASSERT_GT(pts.size(), 300u);
    EXPECT_LT(pts.front().first, -4.0);
    EXPECT_GE(pts.back().first, live()->DataEnd());
    // The enable row steps up at the trigger.
    bool low = false, high = false;
    for (const auto& [x, y] : strip.t(0).points) {
        if (x < 0 && y == 1.0) low = true;
        if (x >= 0 && y == 2.0) high = true;
    }
    EXPECT_TRUE(low);
    EXPECT_TRUE(high);

    // STO 0 keeps it; Clr drops it again.
    osc->refStore(0);
    advance(50);
    EXPECT_TRUE(n->Scope()->RefTrace0()->HasSamples(1));
    ASSERT_NE(osc->refTrace(0), NoTrace);
    EXPECT_EQ(graph.t(osc->refTrace(0)).points.size(), n->Scope()->RefTrace0()->samples().size());
    osc->clearRefs();
    advance(50);
    EXPECT_FALSE(n->Scope()->RefTrace0()->HasSamples(1));

    // Hidden, the F key does nothing.
    osc->showState(SCOPE_NONE, false, true);
    n->MonitorPort(0)->SetVariable(3);
    advance(50);
    osc->hotKey(3);
    EXPECT_DOUBLE_EQ(n->MonitorPort(0)->VariableValue()->Value()->DblValue(), 3);
}

TEST_F(OscNet, APositionSweepShowsTheMoveWhereverTheMotorStands) {
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("50"); // 500 ms a sweep
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    osc->attach(scopeNode());
    osc->showState(SCOPE_PLUS_STRIP_CHART, false, true);
    advance(50);
    // Far from where positions start: a position read as such would lie off the plot.
    n->setEnableReq(true);
    advance(200);
    n->Motion()->MovePosn(60000, 1);
    ASSERT_TRUE(waitFor([&] { return std::abs(n->PositionParam()->Value()->DblValue() - 60000) < 20; }, 5000));
    advance(200);

    // Choosing the measured position gives it a range that suits a position.
    int position = -1;
    for (size_t i = 0; i < osc->view().variables.entries.size(); ++i)
        if (osc->view().variables.entries[i].text.startsWith(QStringLiteral("Measured Position")))
            position = static_cast<int>(i);
    ASSERT_GE(position, 0);
    osc->chooseVariable(position);
    advance(50);
    netlib::MonitorPortObj* port = n->MonitorPort(0);
    EXPECT_DOUBLE_EQ(port->GainValue()->Value()->DblValue(), 2000);
    EXPECT_EQ(osc->view().valueScale, 2000.0) << "the value axis reads in counts";
    EXPECT_EQ(osc->view().valueUnit, QStringLiteral("counts"));

    // A move of 1,000 counts captured from its start: the trace starts at 0 and ends near
    // +1,000 counts, on the plot.
    const int moveStart = sourceIndex(QStringLiteral("Move Start"));
    ASSERT_GE(moveStart, 0);
    osc->chooseSource(moveStart);
    osc->chooseMode(3);
    advance(100);
    ASSERT_TRUE(live()->Armed());
    n->Motion()->MovePosn(1000, 1);
    ASSERT_TRUE(waitFor([&] { return live()->HasSamples(1) && osc->view().shownMode == 0; }, 3000));
    const auto& pts = graph.t(osc->liveTrace()).points;
    ASSERT_GT(pts.size(), 300u);
    double atTrigger = 2, last = pts.back().second;
    for (const auto& [x, y] : pts)
        if (x <= 0) atTrigger = y;
    EXPECT_NEAR(atTrigger, 0.0, 0.01);
    EXPECT_NEAR(last * 2000, 1000, 25) << "the travel, not the position 61,000";
    for (const auto& [x, y] : pts) EXPECT_LT(std::abs(y), 0.99) << "at " << x;
    // The cursor readouts have no "?" (a value at the end of the range).
    EXPECT_FALSE(osc->view().x1Label.contains(QLatin1Char('?')));
    EXPECT_FALSE(osc->view().x2Label.contains(QLatin1Char('?')));
}

TEST_F(OscNet, CablePulledMidCaptureLeavesTheModeAndComesBackRunning) {
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("50"); // half a second a sweep
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("4");
    osc->attach(scopeNode());
    osc->showState(SCOPE_SHOW, false, true);
    advance(50);
    ASSERT_EQ(live()->AcquireMode(), 4);
    osc->chooseSource(sourceIndex(QStringLiteral("Move Start")));
    advance(100);
    osc->force();
    ASSERT_TRUE(waitFor([&] { return live()->AcqState() == 2 && live()->DataEnd() > 100; }, 1000));

    netlib::sim::SimNode* sn = simNode(1);
    auto* hub = netlib::sim::SimControl::hub(*lib, 3);
    hub->setCablePulled(true);
    advance(50);
    sn->clearLog();
    osc->chooseMode(0); // Stop asked while the node is away: the capture is still "filling"
    advance(500);
    EXPECT_EQ(sn->logCount(netlib::sim::SimNode::LogEntry::Write), 0);
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("0"));

    // Plugged again: the cut capture is dropped and Stop holds; Normal can be chosen again.
    hub->setCablePulled(false);
    advance(1500);
    EXPECT_NE(live()->AcqState(), 2);
    EXPECT_FALSE(live()->AcqRunning());
    EXPECT_EQ(osc->view().shownMode, 0);
    osc->chooseMode(4);
    advance(50);
    EXPECT_TRUE(live()->AcqRunning());
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("4"));
}

TEST_F(OscNet, CablePulledInNormalComesBackInNormal) {
    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("50");
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("1");
    osc->attach(scopeNode());
    osc->showState(SCOPE_SHOW, false, true);
    ASSERT_TRUE(waitFor([&] { return live()->AcqState() == 2 && live()->DataEnd() > 100; }, 3000));
    auto* hub = netlib::sim::SimControl::hub(*lib, 3);
    hub->setCablePulled(true);
    advance(500);
    EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("1"));
    hub->setCablePulled(false);
    advance(1500);
    EXPECT_EQ(live()->AcquireMode(), 1);
    EXPECT_TRUE(live()->AcqRunning());
    // Auto keeps sweeping after the re-plug.
    const double before = live()->DataEnd();
    ASSERT_TRUE(waitFor([&] { return live()->HasSamples(1) && live()->DataEnd() != before; }, 3000));
}

// Single takes the next trigger after it was chosen, whatever ran before it and whenever
// the variable last changed: it turns green, waits, captures the move that follows under
// the present variable and then stops. A sweep that Auto or Normal had begun (Auto fires at
// once after an armed Single, and at once again a sweep after it started) is not its capture.
TEST_F(OscNet, SingleTakesTheNextTriggerWhateverRanBeforeAndWheneverTheVariableChanged) {
    enum class Before { SingleArmedThenAuto, StopThenAuto, NormalCapturingAMove };
    const struct {
        Before before;
        const char* name;
    } befores[] = {{Before::SingleArmedThenAuto, "Single armed, then Auto"},
                   {Before::StopThenAuto, "Stop, then Auto"},
                   {Before::NormalCapturingAMove, "Normal capturing a move"}};
    // No key, or the F key of a variable (F4 measured velocity, F5 measured torque).
    const struct {
        int fKey;
        int variable;
        const char* unit;
    } keys[] = {{0, 4, "counts/sec"}, {4, 3, "counts/sec"}, {5, 35, "%"}};
    const int msSinceChange[] = {0, 300, 700};

    profile.values[QStringLiteral("sweepSetting")] = QStringLiteral("50"); // half a second a sweep
    profile.values[QStringLiteral("AcqMode")] = QStringLiteral("0");
    profile.values[QStringLiteral("trigSrc")] = QStringLiteral("2"); // Move Start
    osc->attach(scopeNode());
    osc->showState(SCOPE_SHOW, false, true);
    n->setEnableReq(true);
    advance(300);
    netlib::MonitorPortObj* port = n->MonitorPort(0);
    int direction = 1;
    auto move = [&] {
        n->Motion()->MovePosn(20000 * direction, 1);
        direction = -direction;
    };
    for (const auto& b : befores)
        for (const auto& k : keys)
            for (const int ms : msSinceChange) {
                SCOPED_TRACE(std::string(b.name) + ", F" + std::to_string(k.fKey) + ", " + std::to_string(ms) +
                             " ms after the change");
                // Stopped, at rest, on the commanded velocity.
                osc->chooseMode(0);
                ASSERT_TRUE(waitFor([&] { return !live()->AcqRunning() && n->Motion()->MotionComplete(); }, 3000));
                port->SetVariable(4);
                advance(100);

                switch (b.before) {
                case Before::SingleArmedThenAuto:
                    osc->chooseMode(3);
                    advance(100);
                    ASSERT_TRUE(live()->Armed());
                    osc->chooseMode(1);
                    break;
                case Before::StopThenAuto:
                    osc->chooseMode(1);
                    break;
                case Before::NormalCapturingAMove:
                    osc->chooseMode(4);
                    advance(100);
                    move();
                    advance(100);
                    ASSERT_EQ(live()->AcqState(), 2) << "Normal captures the move";
                    break;
                }
                if (k.fKey != 0) osc->hotKey(k.fKey);
                ASSERT_DOUBLE_EQ(port->VariableValue()->Value()->DblValue(), k.variable);
                advance(ms);

                osc->chooseMode(3);
                advance(100);
                EXPECT_EQ(live()->AcquireMode(), 3);
                EXPECT_TRUE(live()->Armed()) << "Single waits for its trigger";
                EXPECT_TRUE(osc->view().singleGreen);
                EXPECT_EQ(osc->view().shownMode, 3);
                // Nothing moves that Single could take: it keeps waiting.
                ASSERT_TRUE(waitFor([&] { return n->Motion()->MotionComplete(); }, 3000));
                advance(600);
                EXPECT_TRUE(live()->Armed()) << "Single is still waiting";
                EXPECT_EQ(osc->view().shownMode, 3);

                move();
                ASSERT_TRUE(waitFor([&] { return live()->HasSamples(1) && osc->view().shownMode == 0; }, 3000));
                EXPECT_FALSE(live()->AcqRunning());
                EXPECT_EQ(profile.values[QStringLiteral("AcqMode")], QStringLiteral("0"));
                // The capture is the move, drawn under the present variable.
                EXPECT_EQ(osc->view().valueUnit, QString::fromLatin1(k.unit));
                const auto& pts = graph.t(osc->liveTrace()).points;
                EXPECT_GT(pts.size(), 300u);
                double peak = 0;
                for (const auto& [x, y] : pts)
                    if (x > 0) peak = std::max(peak, std::abs(y));
                EXPECT_GT(peak, 0.02) << "the move is on the trace";
            }
}
