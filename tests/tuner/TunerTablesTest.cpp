// The tuner's rules as tables: the power-option key, the order of the phases over
// option sets (also of a list with a phase added or left out), the progress estimate,
// the phase list's refusals, INIT's steps and torque-limit cap, the watchdog's measure
// and messages, and the designs of the feed-forward test moves.
#include "halvane/phases/InitPhase.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/PhaseSequencer.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuner/xmlKeyGen.h"
#include "netlib/api/OutsideError.h"

#include <QtCore/QStringList>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

using namespace halvane;
using S = PhaseSequencer;

namespace {

/// The composed list's phases that the sequencer's and the estimate's tables below name: their rules
/// are checked on these, so a phase added to the list changes none of those tables
/// (TheComposedListNamesEachStateOnceInTheOrderOfTheRun and SequenceOverOptionSets pin the list itself).
std::vector<const PhaseInfo*> tabledPhases() {
    static const QStringList names{"INIT",     "TRQ",   "SPEC_MOVE", "POSN_STIM", "PROF_MOVE",
                                   "STEP_BEFORE", "TRQ_BIAS", "KV_KP", "RESON", "KI_KNV",
                                   "KFA",      "KFV",   "KFJ",       "STEP_AFTER"};
    std::vector<const PhaseInfo*> out;
    for (const PhaseInfo* p : tuningPhaseInfos())
        if (names.contains(QLatin1String(p->name))) out.push_back(p);
    return out;
}

/// The major state of the composed list's phase of that name.
int stateOf(const char* name) {
    for (const PhaseInfo* p : tuningPhaseInfos())
        if (QLatin1String(p->name) == QLatin1String(name)) return p->state;
    ADD_FAILURE() << "no phase " << name;
    return -1;
}

TEST(TunerTables, PowerOptionKey) {
    const struct {
        const char* model;
        bool platform;
        const char* key;
    } cases[] = {
        {"VYQ-JOVYOX-ABCD7-X", true, "PwrOpt_YOX7"},
        {"VYQ-VYQYOX-ABCD7-X", true, "PwrOpt_YOX7"},
        {"VYQ-jovyox-ABCD7-X", true, "PwrOpt_7"},
        {"VYQ-B23M-ABCD7-X", true, "PwrOpt_7"},
        {"VYQ-JOVYOX-ABCD-X", true, "PwrOpt_YOX"},
        {"VYQ-B23M-48V-A", true, "PwrOpt_"},
        {"VYQ-JOVYOX-ABCD7", true, ""},
        {"VYQ-JOVYOX-ABCD7-X", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(xmlKeyGen::BuildPwrOptKey(QString::fromLatin1(c.model).split(QLatin1Char('-')), c.platform),
                  QString::fromLatin1(c.key))
            << c.model;
}

/// The major states a run passes from INIT to its end ("complete", "repeat" or, after 20
/// states, "..."), with the names the states get, in the order of the phase list phases.
QStringList sequence(TunerOptions options, OneShotRequests oneShots, bool resonating = false,
                     const std::vector<const PhaseInfo*>& phases = tuningPhaseInfos()) {
    const S seq(phases);
    QStringList out{QStringLiteral("INIT")};
    int state = S::Init;
    for (int i = 0; i < 20; ++i) {
        const S::Next n = seq.after(state, options, oneShots, resonating);
        if (n.complete) return out << QStringLiteral("complete");
        if (n.repeat) return out << QStringLiteral("repeat");
        out << n.name;
        state = n.state;
    }
    return out << QStringLiteral("...");
}

/// Every option a phase of the composed list names, switched on or off; the result's two steps
/// (ResponseSteps), which only the tuning wizard's runs take, stay off.
TunerOptions allSetTo(bool on) {
    TunerOptions o;
    for (const PhaseInfo* p : tuningPhaseInfos())
        if (p->option) o.*(p->option) = on;
    o.ResponseSteps = false;
    return o;
}

TunerOptions allOff() {
    return allSetTo(false);
}

TEST(TunerTables, SequenceOverOptionSets) {
    const TunerOptions all = allSetTo(true);
    TunerOptions onlyKfj = allOff();
    onlyKfj.TuneKfj = true;
    TunerOptions repeat = allSetTo(true);
    repeat.RepeatTest = true;
    const OneShotRequests none;
    auto shot = [](bool OneShotRequests::*flag) {
        OneShotRequests r;
        r.*flag = true;
        return r;
    };
    const struct {
        const char* what;
        QStringList got;
        QStringList want;
    } cases[] = {
        {"every option",
         sequence(all, none),
         {"INIT", "TRQ_BIAS", "KV_KP", "RESON", "KI_KNV", "KFA", "KFV", "KFJ", "complete"}},
        {"every option False", sequence(allOff(), none), {"INIT", "complete"}},
        {"only KFJ", sequence(onlyKfj, none), {"INIT", "KFJ", "complete"}},
        {"RepeatTest",
         sequence(repeat, none),
         {"INIT", "TRQ_BIAS", "KV_KP", "RESON", "KI_KNV", "KFA", "KFV", "KFJ", "repeat"}},
        {"TRQ", sequence(all, shot(&OneShotRequests::trq)), {"INIT", "TRQ", "complete"}},
        {"SPEC_MOVE", sequence(all, shot(&OneShotRequests::specMove)), {"INIT", "SPEC_MOVE", "complete"}},
        {"POSN_STIM", sequence(all, shot(&OneShotRequests::posnStim)), {"INIT", "POSN_STIM", "complete"}},
        {"PROF_MOVE", sequence(all, shot(&OneShotRequests::profMove)), {"INIT", "PROF_MOVE", "complete"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;

    // RESON that keeps finding a resonance sends the run back to KV_KP, renamed; so does a
    // resonance after KV_KP when RESON is left out (passed as if it had run).
    const S seq(tuningPhaseInfos());
    OneShotRequests r;
    const S::Next afterReson = seq.after(stateOf("RESON"), all, r, true);
    EXPECT_EQ(afterReson.state, stateOf("KV_KP"));
    EXPECT_EQ(afterReson.name, QStringLiteral("KV_KP_RETUNE"));
    EXPECT_EQ(seq.after(stateOf("KV_KP"), all, r, true).name, QStringLiteral("RESON"));
    TunerOptions noReson = all;
    noReson.TuneResonanceStroke = false;
    EXPECT_EQ(seq.after(stateOf("KV_KP"), noReson, r, true).name, QStringLiteral("KV_KP_RETUNE"));
    EXPECT_EQ(seq.after(stateOf("KV_KP"), noReson, r, false).name, QStringLiteral("KI_KNV"));
    // a one-shot request is used once; the restore and stop states stay
    OneShotRequests trq = shot(&OneShotRequests::trq);
    seq.after(S::Init, all, trq, false);
    EXPECT_FALSE(trq.any());
    EXPECT_EQ(seq.after(S::RestoreAndStop, all, r, false).state, S::RestoreAndStop);
}

/// A tuning phase that is in no list the program composes: it always runs (no option).
const PhaseInfo kExtra{.state = 40, .name = "EXTRA", .estimateSec = 100};

TEST(TunerTables, TheRunFollowsTheListItIsGiven) {
    const TunerOptions all = allSetTo(true);
    TunerOptions onlyKfj = allOff();
    onlyKfj.TuneKfj = true;
    const OneShotRequests none;
    // A phase added after KFA runs there, in every run; its estimate counts from TRQ_BIAS on.
    std::vector<const PhaseInfo*> added = tabledPhases();
    const auto kfa = std::find_if(added.begin(), added.end(),
                                  [](const PhaseInfo* p) { return p->state == stateOf("KFA"); });
    added.insert(kfa + 1, &kExtra);
    EXPECT_EQ(sequence(all, none, false, added), QStringList({"INIT", "TRQ_BIAS", "KV_KP", "RESON", "KI_KNV",
                                                              "KFA", "EXTRA", "KFV", "KFJ", "complete"}));
    EXPECT_EQ(sequence(onlyKfj, none, false, added), QStringList({"INIT", "EXTRA", "KFJ", "complete"}));
    EXPECT_EQ(S(added).progress(stateOf("TRQ_BIAS"), all, 1578, 0), 1) << "10 of 1578 s";
    EXPECT_EQ(S(added).progress(40, onlyKfj, 50, 0), 31) << "50 of 160 s";
    // A phase left out of the list is not run.
    std::vector<const PhaseInfo*> without = tabledPhases();
    std::erase_if(without, [](const PhaseInfo* p) { return p->state == stateOf("KV_KP"); });
    EXPECT_EQ(sequence(all, none, false, without),
              QStringList({"INIT", "TRQ_BIAS", "RESON", "KI_KNV", "KFA", "KFV", "KFJ", "complete"}));
}

TEST(TunerTables, TheComposedListNamesEachStateOnceInTheOrderOfTheRun) {
    QStringList names;
    QList<int> states;
    for (const PhaseInfo* p : tuningPhaseInfos()) {
        names << QLatin1String(p->name);
        states << p->state;
    }
    EXPECT_EQ(names, QStringList({"INIT", "TRQ", "SPEC_MOVE", "POSN_STIM", "PROF_MOVE", "STEP_BEFORE", "TRQ_BIAS",
                                  "KV_KP", "RESON", "KI_KNV", "KFA", "KFV", "KFJ", "STEP_AFTER"}));
    EXPECT_EQ(states, QList<int>({3, 11, 12, 13, 14, 15, 4, 5, 8, 6, 7, 9, 10, 16}));
    // A second phase of a state, one in a state the tuner keeps, or INIT's state taken by
    // another phase is a fault of the composition.
    struct Stand final : TunePhase {
        explicit Stand(const PhaseInfo& i) : i(i) {}
        const PhaseInfo& info() const override { return i; }
        void start(PhaseContext&) override {}
        void tick(PhaseContext&) override {}
        bool done() const override { return true; }
        const PhaseInfo& i;
    };
    const PhaseInfo kvKpAgain{.state = stateOf("KV_KP"), .name = "KV_KP2"};
    const PhaseInfo atRest{.state = S::Stop, .name = "STOP2"};
    const PhaseInfo atInit{.state = S::Init, .name = "INIT2"};
    for (const PhaseInfo* bad : {&kvKpAgain, &atRest, &atInit}) {
        PhaseList list = tuningPhases();
        EXPECT_THROW(list.add<Stand>(*bad), std::invalid_argument) << bad->name;
        EXPECT_EQ(list.infos().size(), 14u) << bad->name;
    }
}

TEST(TunerTables, ProgressEstimate) {
    const TunerOptions all = allSetTo(true);
    TunerOptions onlyKfj = allOff();
    onlyKfj.TuneKfj = true;
    const struct {
        int state;
        TunerOptions options;
        double sec;
        int startPct;
        int pct;
    } cases[] = {
        // TRQ_BIAS with every phase after it: 10 of 1478 s
        {stateOf("TRQ_BIAS"), all, 10, 0, 1},
        {stateOf("TRQ_BIAS"), all, 500, 0, 1}, // a phase counts no more than its own
                                               // estimate
        {stateOf("KV_KP"), all, 600, 1, 42},   // 600 of 1468 s after 1 %
        {stateOf("RESON"), all, 600, 42, 95},  // 42 + 69: capped at 95 while RESON runs
        {stateOf("KFJ"), onlyKfj, 30, 0, 50},
        {stateOf("KFJ"), onlyKfj, 90, 0, 95},
        {S::Init, all, 30, 77, 0},
        {S::Idle, all, 30, 77, -1},
        {stateOf("TRQ"), all, 30, 77, -1},
    };
    const S seq(tabledPhases());
    for (const auto& c : cases)
        EXPECT_EQ(seq.progress(c.state, c.options, c.sec, c.startPct), c.pct) << c.state << " at " << c.sec;
    double total = 0;
    for (const char* s : {"TRQ_BIAS", "KV_KP", "RESON", "KI_KNV", "KFA", "KFV", "KFJ"})
        total += seq.info(stateOf(s))->estimateSec;
    EXPECT_EQ(total, 1478);
}

TEST(TunerTables, InitStepDirectionAndTorqueCap) {
    using P = InitPhase::PlanInputs;
    auto in = [](double min, double max, double pos, double volts) {
        P p;
        p.countsPerRev = 8000;
        p.strokeMin = min;
        p.strokeMax = max;
        p.position = pos;
        p.busVolts = volts;
        p.trqLim = 100;
        return p;
    };
    const struct {
        const char* what;
        P in;
        int step;
        bool positive, center;
        double centerPosn, startPosn;
        std::optional<double> cap;
    } cases[] = {
        {"600-count stroke, 48 V", in(0, 600, 0, 48), 200, true, false, 0, 200, {}},
        {"600-count stroke, 24 V", in(0, 600, 0, 24), 200, true, false, 0, 200, 50.0},
        {"600-count stroke from its middle", in(0, 600, 300, 48), -200, false, true, 400, 300, {}},
        {"600-count stroke near its end", in(0, 600, 500, 48), -200, false, false, 0, 300, {}},
        {"full stroke, 48 V", in(-8000, 8000, 0, 48), -667, false, true, 333.5, 0, {}},
        {"full stroke, 24 V", in(-8000, 8000, 0, 24), -667, false, true, 333.5, 0, 50.0},
        {"full stroke below its middle", in(-8000, 8000, -4000, 48), 667, true, true, -4333.5, -4000, {}},
        {"no room back, a step forward", in(0, 8000, 0, 30), 667, true, false, 0, 667, {}},
        {"no room either way, a step back", in(0, 2000, 1500, 48), -667, false, false, 0, 833, {}},
    };
    for (const auto& c : cases) {
        const InitPhase::Plan p = InitPhase::plan(c.in);
        EXPECT_EQ(p.stepSize, c.step) << c.what;
        EXPECT_EQ(p.stepDirPositive, c.positive) << c.what;
        EXPECT_EQ(p.centerMovePending, c.center) << c.what;
        if (c.center) {
            EXPECT_EQ(p.centerPosn, c.centerPosn) << c.what;
        }
        EXPECT_TRUE(p.startMovePending) << c.what;
        EXPECT_EQ(p.startPosn, c.startPosn) << c.what;
        EXPECT_EQ(p.trqLimCap, c.cap) << c.what;
    }
    // 30 degrees of 4000 counts; the cap only lowers
    P p4000 = in(0, 100000, 0, 30);
    p4000.countsPerRev = 4000;
    EXPECT_EQ(InitPhase::plan(p4000).stepSize, 333);
    EXPECT_EQ(InitPhase::plan(p4000).trqLimCap, std::nullopt) << "a cap of 100 leaves a limit of 100";
    EXPECT_EQ(InitPhase::torqueLimitCap(24, 40), std::nullopt);
    // one way: the option's direction; a one-shot run makes no move
    P oneWay = in(0, 600, 300, 48);
    oneWay.unidirectional = true;
    oneWay.stepDirPositive = false;
    EXPECT_EQ(InitPhase::plan(oneWay).stepSize, -200);
    EXPECT_EQ(InitPhase::plan(oneWay).startPosn, 100);
    P oneShot = in(0, 600, 300, 48);
    oneShot.oneShot = true;
    const InitPhase::Plan shot = InitPhase::plan(oneShot);
    EXPECT_FALSE(shot.startMovePending);
    EXPECT_FALSE(shot.centerMovePending);
    EXPECT_EQ(shot.stepSize, 200) << "a one-shot run keeps the step positive";
    EXPECT_FALSE(shot.stepDirPositive);
    // steps are 32 bits: a motor of a million counts per revolution steps 83,333 counts
    P huge = in(0, 1e7, 0, 48);
    huge.countsPerRev = 1e6;
    EXPECT_EQ(std::abs(InitPhase::plan(huge).stepSize), 83333);
    huge.countsPerRev = 1e11;
    huge.strokeMax = 1e11;
    EXPECT_THROW(InitPhase::plan(huge), netlib::OutsideError);
}

TEST(TunerTables, WatchdogMeasuresTheMotorsTimeAndNamesWhatDidNotCome) {
    TunerWatchdog w;
    w.pass(1e9, 1e9);
    EXPECT_FALSE(w.expired());
    w.expect(TunerWatchdog::Wait::Enable, 2);
    w.pass(1.5, 1.5);
    w.expect(TunerWatchdog::Wait::Enable, 2); // the same wait keeps its deadline
    w.pass(0.5, 0.5);
    EXPECT_FALSE(w.expired());
    w.pass(0.01, 0.01);
    EXPECT_TRUE(w.expired());
    EXPECT_EQ(w.message(), QStringLiteral("The motor was not enabled within 2 s"));
    w.satisfied(TunerWatchdog::Wait::Move); // another wait's end changes nothing
    EXPECT_TRUE(w.expired());
    w.satisfied(TunerWatchdog::Wait::Enable);
    EXPECT_FALSE(w.expired());
    // A motor that fell behind the clock: only its own time counts, up to ten times the limit of run time.
    w.expect(TunerWatchdog::Wait::Move, 4.2);
    w.pass(1.0, 20.0);
    w.pass(3.0, 20.0);
    EXPECT_FALSE(w.expired());
    w.pass(0.0, 2.01);
    EXPECT_TRUE(w.expired());
    w.expect(TunerWatchdog::Wait::Retry, TunerWatchdog::kRetrySec, QStringLiteral("Error tuning TrqBias: refused"));
    EXPECT_EQ(w.message(), QStringLiteral("Error tuning TrqBias: refused (tried again for 10 s)"));
    const struct {
        TunerWatchdog::Wait wait;
        double limit;
        const char* text;
    } texts[] = {
        {TunerWatchdog::Wait::Arming, 1, "The capture was not armed within 1 s"},
        {TunerWatchdog::Wait::Capture, 2.255, "The capture did not complete within 2.255 s"},
        {TunerWatchdog::Wait::Move, 2.5, "The move did not finish within 2.5 s"},
        {TunerWatchdog::Wait::RmsLevel, 60, "The RMS level did not fall below its limit within 60 s"},
    };
    for (const auto& t : texts) {
        w.expect(t.wait, t.limit);
        EXPECT_EQ(w.message(), QString::fromLatin1(t.text));
    }
}

/// The designs of the test moves: velocity (with the winding's limit of parameter 41 only when it
/// is above 0), acceleration (limited by the last step response unless its times are both 0),
/// distance and duration, capped at a third of the stroke and at 1000 ms (KFA, velocity kept) or
/// 500 ms (the trapezoid, velocity scaled with the cap).
TEST(TunerTables, TestMoveDesigns) {
    struct Case {
        const char* what;
        bool kfa;
        double scale, velFraction;
        double p41, countsRatio, posnScale;
        double stepSize, settling, refCross, stroke;
        TestMoves::Move want;
    };
    // Parameter 42 is 40000 or 4000; with 41 above 0 the winding allows 6000 (x posnScale / countsRatio for KFA).
    const Case cases[] = {
        {"KFA, no limit: a step of 1 count limits nothing without step times", true, 1, 0, 0, 1, 1, 1, 0, 0, 1e9,
         {10000, 100000, 1000, 200}},
        {"KFA, a third of a 600-count stroke: 400 counts in 800 ms become 200 in 800 x sqrt(0.5)", true, 0.25, 0,
         0, 1, 1, 1, 0, 0, 600, {1000, 2500, 200, 800 * std::sqrt(0.5)}},
        {"KFA, 2000 ms capped at 1000 ms: a quarter of the distance, the velocity kept", true, 0.1, 0, 0, 1, 1, 1,
         0, 0, 1e9, {1000, 1000, 250, 1000}},
        {"KFA, the winding's velocity over the counts ratio", true, 1, 0, 1, 2, 1, 1, 0, 0, 1e9,
         {3000, 30000, 300, 200}},
        {"KFA, the winding's velocity and the distance with the position scale", true, 1, 0, 1, 2, 2, 1, 0, 0, 1e9,
         {6000, 60000, 300, 200}},
        {"KFA, the step limits the acceleration by its settling time", true, 1, 0, 0, 1, 1, -5, 20, 0, 1e9,
         {10000, 50000, 2000, 400}},
        {"KFA, by 1.5 x its reference crossing when that is shorter", true, 1, 0, 0, 1, 1, -5, 20, 10, 1e9,
         {10000, 5.0 / (0.0075 * 0.0075), 1125, 225}},
        {"KFA, by the settling time when 1.5 x the crossing is not shorter", true, 1, 0, 0, 1, 1, -5, 20, 15, 1e9,
         {10000, 50000, 2000, 400}},
        {"trapezoid, no limit", false, 10, 0.25, 0, 1, 1, 1, 0, 0, 1e9, {10000, 1e6, 300, 40}},
        {"trapezoid, 800 ms capped at 500 ms: distance and velocity scaled", false, 0.5, 0.25, 0, 1, 1, 1, 0, 0,
         1e9, {6250, 50000, 6000 * 0.625 * 0.625, 500}},
        {"trapezoid, a third of the stroke: duration and velocity scaled", false, 10, 0.25, 0, 1, 1, 1, 0, 0, 600,
         {10000 * std::sqrt(2.0 / 3.0), 1e6, 200, 40 * std::sqrt(2.0 / 3.0)}},
        {"trapezoid, the winding's velocity without the counts ratio", false, 10, 0.25, 1, 2, 1, 1, 0, 0, 1e9,
         {6000, 600000, 180, 40}},
        {"trapezoid, the distance over the position scale", false, 10, 0.25, 0, 1, 2, 1, 0, 0, 1e9,
         {10000, 1e6, 150, 40}},
        {"trapezoid, the step limit", false, 1, 0.25, 0, 1, 1, -5, 20, 10, 1e9,
         {10000, 5.0 / (0.0075 * 0.0075), 3375, 450}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestMoves::DesignInputs in;
        in.p42 = c.kfa && c.scale < 1 ? 4000 : 40000;
        in.p41 = c.p41;
        in.p359 = 100;
        in.p24 = 10;
        in.p38 = 2;
        in.p18 = 6;
        in.countsRatio = c.countsRatio;
        in.posnScale = c.posnScale;
        in.stepSize = c.stepSize;
        in.settlingTime = c.settling;
        in.refCrossTime = c.refCross;
        in.strokeMin = -c.stroke / 2;
        in.strokeMax = c.stroke / 2;
        const TestMoves::Move m = c.kfa ? TestMoves::kfaMove(in, c.scale) : TestMoves::testMove(in, c.scale, c.velFraction);
        EXPECT_NEAR(m.vel, c.want.vel, 1e-6 * c.want.vel);
        EXPECT_NEAR(m.accel, c.want.accel, 1e-6 * c.want.accel);
        EXPECT_NEAR(m.dist, c.want.dist, 1e-6 * c.want.dist);
        EXPECT_NEAR(m.ms, c.want.ms, 1e-6 * c.want.ms);
    }
}

} // namespace
