// The gain step searches and the KV_KP phase against scripted step results: a
// fake step test hands out given overshoots, motion, ringing and saturation flags,
// while the gains go to the real node ("Axis A") and the tuning log is the real
// one. Also the step-resonance detune's two decisions as tables.

#include "TunerFixture.h"

#include "halvane/phases/GainSearches.h"
#include "halvane/phases/KvKpPhase.h"
#include "halvane/phases/SearchSteps.h"
#include "halvane/phases/StepResonance.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuninglog/TuningLog.h"

#include <QtCore/QFile>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

using namespace halvane;

namespace {

/// What one scripted step test reports.
struct Result {
    int numOS = 1;
    double motion = 1.0;
    bool ringing = false;
    bool trqSatAtStart = false;
    bool trqSatAtRef = false;
    bool resonating = false;
    double settling = 30;
    double os1Ampl = 0.05;
    double prevOS1Ampl = 0;
    double refCrossTime = 10;
    double refPosn = 0;
};

Result os(int n) {
    Result r;
    r.numOS = n;
    if (n == 0) r.os1Ampl = 0;
    return r;
}

/// n overshoots with the motion the step made.
Result moved(int n, double motion) {
    Result r = os(n);
    r.motion = motion;
    return r;
}

/// One overshoot of the given amplitude.
Result overshoot(double os1Ampl) {
    Result r = os(1);
    r.os1Ampl = os1Ampl;
    return r;
}

/// One overshoot with the torque saturated at the reference crossing.
Result trqSatAtRef() {
    Result r = os(1);
    r.trqSatAtRef = true;
    return r;
}

Result ring() {
    Result r;
    r.numOS = 2;
    r.ringing = true;
    return r;
}

Result settles(double ms, int numOS = 1) {
    Result r = os(numOS);
    r.settling = ms;
    return r;
}

/// A step test that takes one call to start and hands out the next scripted result on the
/// call after; the step-resonance test, detune and search, the bias update and the final
/// step test take two calls each and find nothing.
class ScriptedSteps final : public SearchSteps {
public:
    std::deque<Result> script;
    int tests = 0;
    int detunes = 0;
    int resonTests = 0;
    int resonSearches = 0;
    bool outOfScript = false;
    /// Handed out once the script is used up (then it does not count as out of script).
    std::optional<Result> fallback;

    /// The result as a finished step test leaves it.
    static void apply(PhaseContext& ctx, const Result& r) {
        CaptureResults& c = ctx.capture().results();
        c.step.numOS = r.numOS;
        c.motion = r.motion;
        c.step.ringing = r.ringing;
        c.step.trqSatAtStart = r.trqSatAtStart;
        c.step.trqSatAtRef = r.trqSatAtRef;
        c.step.settlingTime = r.settling;
        c.step.os1Ampl = r.os1Ampl;
        c.step.prevOS1Ampl = r.prevOS1Ampl;
        c.step.refCrossTime = r.refCrossTime;
        c.step.refPosn = r.refPosn;
        c.resonance.resonating = r.resonating;
    }
    Progress PosnStepMove(PhaseContext& ctx) override {
        PositionStepTest& test = ctx.stepTest();
        if (test.beginTest()) {
            ++ctx.work().stepTests;
            ++tests;
            return Progress::Running;
        }
        Result r;
        if (script.empty()) {
            outOfScript = !fallback;
            if (fallback) r = *fallback;
        } else {
            r = script.front();
            script.pop_front();
        }
        apply(ctx, r);
        test.endTest();
        return Progress::Finished;
    }
    bool stepTestIdle(PhaseContext& ctx) override { return ctx.stepTest().idle(); }
    void restartStepTest(PhaseContext& ctx) override { ctx.stepTest().restart(); }
    void restartResonMove(PhaseContext& ctx) override { ctx.stepTest().restartResonMove(); }
    ResonProgress StepResonTest(PhaseContext& ctx) override {
        if (ctx.stepTest().resonMoveIdle()) ++resonTests;
        return twoCalls(ctx);
    }
    ResonProgress StepResonDetune(PhaseContext& ctx) override {
        if (ctx.stepTest().resonMoveIdle()) ++detunes;
        return twoCalls(ctx);
    }
    Progress StepResonSearch(PhaseContext&, bool entry, bool) override {
        if (entry) ++resonSearches;
        return twoCalls(entry);
    }
    Progress UpdateTrqBias(PhaseContext&, bool entry) override { return twoCalls(entry); }
    Progress RunStepTest(PhaseContext&, bool entry) override { return twoCalls(entry); }

private:
    /// A resonance move: the first call starts it, the second ends it.
    static ResonProgress twoCalls(PhaseContext& ctx) {
        PositionStepTest& test = ctx.stepTest();
        if (test.beginResonMove()) return ResonProgress::Running;
        test.endResonMove();
        return ResonProgress::Finished;
    }
    /// A state run whole: its entry call starts it, the next ends it.
    static Progress twoCalls(bool entry) { return entry ? Progress::Running : Progress::Finished; }
};

class ScriptedSearch : public tunertest::TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        if (HasFatalFailure()) return;
        playTheTuner(); // the tests drive the searches and write their test values themselves
        start();
        // What the searches hold is the tuner's, as in a run.
        journal().claim(QString::fromLatin1(MotorJournal::kTunerOwner), QString::fromLatin1(MotorJournal::kTunerEnding));
        setStroke(-8000, 8000);
        TuneWorkingValues& w = work();
        ctx().stepTest().restart();
        ctx().stepTest().restartResonMove();
        w.kpStepFactor = 0.1;
        w.kvDetuneFactor = 0.2;
        w.kvCeiling = 2000;
        w.bestKv = -1;
        setGain(1, 10000);
        setGain(296, 5000);
        setGain(10, 100);
        setGain(298, 0);
    }

public:
    PhaseContext& ctx() { return tuner->context(); }
    TuneWorkingValues& work() { return ctx().work(); }
    void setGain(int n, double v) { param(n)->Value()->setDblValue(v); }
    netlib::ValueObj& held(int n) { return ctx().node().held(n); }

protected:
    /// Calls search once per tick from its entry until it finishes (at most 200 calls).
    bool runSearch(const std::function<Progress(bool entry)>& search) {
        bool entry = true;
        for (int i = 0; i < 200; ++i)
            if (search(std::exchange(entry, false)) == Progress::Finished) return true;
        return false;
    }
    /// The comments of the log's "Transition" lines.
    QStringList transitions() const {
        QFile f(logFile());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QStringList fields = QString::fromLocal8Bit(line.trimmed()).split(QLatin1Char('\t'));
            if (fields.first() == QLatin1String("Transition")) out << fields.last();
        }
        return out;
    }

    ScriptedSteps steps;
    GainSearches searches{steps};
};

// ---------------------------------------------------------------------------
// Each search: its finishing comment, the gains it leaves and the tests it made
// ---------------------------------------------------------------------------

struct SearchCase {
    const char* name;
    std::function<void(ScriptedSearch&)> setup; ///< gains and options beyond the fixture's
    std::vector<Result> script;
    const char* search; ///< which search runs
    QString comment;    ///< the "Transition" comment; empty: finishes without a line
    double kv, kp;      ///< the gains afterwards
    int tests;          ///< step tests started
};

void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchTable : public ScriptedSearch, public ::testing::WithParamInterface<SearchCase> {
public:
    void run(const QString& which) {
        netlib::ValueObj& kp = held(296);
        std::function<Progress(bool)> call;
        if (which == QLatin1String("IncrKvMotion"))
            call = [&](bool entry) { return searches.IncrKvMotion(ctx(), entry); };
        if (which == QLatin1String("IncrKpRing"))
            call = [&](bool entry) { return searches.IncrKpRing(ctx(), entry, kp, 0.1, false); };
        if (which == QLatin1String("ReduceKpTo1OS"))
            call = [&](bool entry) { return searches.ReduceKpTo1OS(ctx(), entry, kp, 0.1); };
        if (which == QLatin1String("ReduceGainTo1OS"))
            call = [&](bool entry) { return searches.ReduceGainTo1OS(ctx(), entry, kp, 0.1, 4000); };
        if (which == QLatin1String("IncrGainToRemoveOS"))
            call = [&](bool entry) { return searches.IncrGainToRemoveOS(ctx(), entry, kp, 0.1); };
        if (which == QLatin1String("RemoveOS"))
            call = [&](bool entry) { return searches.RemoveOS(ctx(), entry); };
        if (which == QLatin1String("RemoveKv2OS"))
            call = [&](bool entry) { return searches.RemoveKv2OS(ctx(), entry); };
        if (which == QLatin1String("TuneKpZero"))
            call = [&](bool entry) { return searches.TuneKpZero(ctx(), entry); };
        ASSERT_TRUE(call) << which.toStdString();
        ASSERT_TRUE(runSearch(call)) << "the search did not finish";
    }
};

TEST_P(SearchTable, FinishesWithItsCommentAndLeavesItsGains) {
    const SearchCase& c = GetParam();
    tuner->options().EnableResonanceTest = false;
    if (c.setup) c.setup(*this);
    steps.script.assign(c.script.begin(), c.script.end());
    // The two reductions judge the test that ended the previous state at once.
    const QString search = QString::fromLatin1(c.search);
    if (search.startsWith(QLatin1String("Reduce"))) {
        ScriptedSteps::apply(ctx(), steps.script.front());
        steps.script.pop_front();
    }
    run(search);
    EXPECT_FALSE(steps.outOfScript) << "judged a result the script does not hold";
    EXPECT_TRUE(steps.script.empty()) << "finished before the script's end";
    EXPECT_EQ(transitions(), c.comment.isEmpty() ? QStringList{} : QStringList{c.comment});
    EXPECT_NEAR(value(1), c.kv, 1e-9 * c.kv);
    EXPECT_NEAR(value(296), c.kp, 1e-9 * c.kp);
    EXPECT_EQ(steps.tests, c.tests);
}

const double f1 = 1.1; // 1 + kpStepFactor
const double v1 = 1.2; // 1 + kvDetuneFactor

/// A gain as its register holds it: the nearest whole number.
double R(double v) {
    return std::nearbyint(v);
}

/// Kp through RemoveKv2OS's fractional steps: up by f^(e/2), down by f^e with e halved after
/// each raise, twice over (Kv one step down in between).
double kpAfterFractionalSteps() {
    double kp = 5000;
    for (int round = 0; round < 2; ++round)
        for (const double e : {0.25, 0.125}) {
            kp = R(kp * std::pow(f1, e));
            kp = R(kp / std::pow(f1, e));
        }
    return kp;
}

INSTANTIATE_TEST_SUITE_P(
    Searches, SearchTable,
    ::testing::Values(
        // the counter rule: end, other, end confirms with the gains unchanged
        SearchCase{"EndOtherEnd",
                   {},
                   {ring(), os(1), ring()},
                   "IncrKpRing",
                   "Ringing: exit counter = 2, continue counter = 1",
                   10000,
                   5000,
                   3},
        // end, other, other clears both counters and changes the gain on the second other
        SearchCase{"EndOtherOther",
                   {},
                   {ring(), os(1), os(1), ring(), ring()},
                   "IncrKpRing",
                   "Ringing: exit counter = 2, continue counter = 0",
                   10000,
                   5000 * f1* f1,
                   5},
        // with two overshoots or more the gain rises once per step, else twice
        SearchCase{"RingStepWithTwoOS",
                   {},
                   {os(2), ring(), ring()},
                   "IncrKpRing",
                   "Ringing: exit counter = 2, continue counter = 0",
                   10000,
                   5000 * f1,
                   3},
        SearchCase{"RingStepWithNoOS",
                   {},
                   {os(0), ring(), ring()},
                   "IncrKpRing",
                   "Ringing: exit counter = 2, continue counter = 0",
                   10000,
                   5000 * f1* f1,
                   3},
        SearchCase{"RingAtMax",
                   [](ScriptedSearch& t) { t.setGain(296, 65535); },
                   {os(0), os(0)},
                   "IncrKpRing",
                   "Ringing: exit counter = 2, continue counter = 0",
                   10000,
                   65535,
                   2},
        // one overshoot twice; the first result is the previous state's, judged at once
        SearchCase{"OneOS",
                   {},
                   {os(2), os(1), os(1)},
                   "ReduceKpTo1OS",
                   "One OS seen: exit counter = 2, continue counter = 0",
                   10000,
                   R(5000 / f1),
                   2},
        // Kp is a register of whole numbers: 10 / 1.1 is held as 9, 11 / 1.1 as 10
        SearchCase{"KpBelow10",
                   [](ScriptedSearch& t) { t.setGain(296, 10); },
                   {os(2)},
                   "ReduceKpTo1OS",
                   "Kp < 10",
                   10000,
                   9,
                   0},
        SearchCase{"KpAt10GoesOn",
                   [](ScriptedSearch& t) { t.setGain(296, 11); },
                   {os(2), os(1), os(1)},
                   "ReduceKpTo1OS",
                   "One OS seen: exit counter = 2, continue counter = 0",
                   10000,
                   10,
                   2},
        // a second reversal at the finer step finishes without a comment
        SearchCase{"SecondReversal",
                   {},
                   {os(0), os(2), os(0), os(2)},
                   "ReduceKpTo1OS",
                   {},
                   10000,
                   R(R(R(5000 * (0.1 / 4 + 1)) / (0.1 / 2 + 1)) * (0.1 / 8 + 1)),
                   3},
        SearchCase{"ParamAtMaxNoOS",
                   [](ScriptedSearch& t) { t.setGain(296, 65535); },
                   {os(0)},
                   "ReduceKpTo1OS",
                   "Param at max with no OS",
                   10000,
                   65535,
                   0},
        // too little motion raises Kv instead of judging the overshoots
        SearchCase{"LittleMotion",
                   {},
                   {moved(1, 0.4), os(1), os(1)},
                   "ReduceKpTo1OS",
                   "One OS seen: exit counter = 2, continue counter = 0",
                   10000 * v1,
                   5000,
                   2},
        SearchCase{"NoSingleOS",
                   {},
                   {os(0), os(2)},
                   "ReduceGainTo1OS",
                   "Could not get a single OS",
                   10000,
                   5000 * (0.1 / 4 + 1),
                   1},
        SearchCase{"GainAtMin",
                   {},
                   {os(2), os(2), os(2), os(1)},
                   "ReduceGainTo1OS",
                   "Could not get a single OS",
                   10000,
                   4000,
                   3},
        // an overshoot of exactly 0.005 gets no half step
        SearchCase{"OvershootAt0005",
                   {},
                   {overshoot(0.005)},
                   "IncrGainToRemoveOS",
                   "No OS improvement seen",
                   10000,
                   5000,
                   1},
        SearchCase{"OvershootAbove0005",
                   {},
                   {overshoot(0.0051), os(1)},
                   "IncrGainToRemoveOS",
                   "No OS improvement seen",
                   10000,
                   5000 * (0.1 / 2 + 1),
                   2},
        SearchCase{"NoOSSeen", {}, {os(0)}, "IncrGainToRemoveOS", "No OS seen", 10000, 5000, 1},
        SearchCase{"MotionAt05",
                   {},
                   {moved(1, 0.5), moved(1, 0.5001)},
                   "IncrKvMotion",
                   "Motion detected 0.5",
                   10000 * v1,
                   5000,
                   2},
        SearchCase{"MotionKpByOS",
                   {},
                   {moved(0, 0.1), moved(2, 0.1), os(1)},
                   "IncrKvMotion",
                   "Motion detected 1",
                   10000 * v1* v1,
                   5000 * f1 / f1,
                   3},
        SearchCase{"MotionTrqSat",
                   {},
                   {[] {
                       Result r = os(1);
                       r.motion = 0.3;
                       r.trqSatAtRef = true;
                       return r;
                   }()},
                   "IncrKvMotion",
                   "TrqSat at RefCross; Motion = 0.3",
                   10000,
                   5000,
                   1},
        SearchCase{"OSRemoved", {}, {os(1), os(1), os(0)}, "RemoveOS", "OS removed", 10000 * v1* v1, 5000, 3},
        SearchCase{"KvAtMaximum",
                   {},
                   {os(1), trqSatAtRef()},
                   "RemoveOS",
                   "Kv at Maximum value",
                   10000 * v1,
                   5000,
                   2},
        SearchCase{"RemoveOSLowersKpWithTwoOS",
                   {},
                   {os(2), os(1), os(0)},
                   "RemoveOS",
                   "OS removed",
                   10000 * v1,
                   R(5000 / f1),
                   3},
        SearchCase{"Kv2OSOneOS", {}, {os(1)}, "RemoveKv2OS", "One OS seen", R(R(10000 / v1) / v1), 5000, 1},
        SearchCase{"Kv2OSBelowCeiling",
                   [](ScriptedSearch& t) {
                       t.work().bestKv = 12000;
                       t.work().kvCeiling = 9000;
                   },
                   {},
                   "RemoveKv2OS",
                   "Kv lower than previously tested value",
                   R(10000 / v1),
                   5000,
                   0},
        SearchCase{"Kv2OSKpMaxed",
                   [](ScriptedSearch& t) { t.setGain(296, 65535); },
                   {os(0)},
                   "RemoveKv2OS",
                   "Kp Maxed out",
                   R(10000 / v1),
                   65535,
                   1},
        // Kp up by f^0.25 and down, up by f^0.125 and down; then Kv one step down (2000), and
        // after the same again Kv is at its minimum
        SearchCase{"Kv2OSBelowMin",
                   [](ScriptedSearch& t) { t.setGain(1, 2400 * v1); },
                   {os(0), os(2), os(0), os(2), os(2), os(0), os(2), os(0), os(2), os(2)},
                   "RemoveKv2OS",
                   "Kv lower than min value",
                   2000,
                   kpAfterFractionalSteps(),
                   10},
        SearchCase{"KpZero",
                   {},
                   {os(1), os(0), os(1), os(0)},
                   "TuneKpZero",
                   "No OS seen: exit counter = 2, continue counter = 1",
                   10000,
                   5000,
                   4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptedSearch, TuneKpZeroKeepsTheLargestKpWithoutOvershootAsKpZero) {
    steps.script = {os(1), os(1), os(0), os(0)};
    ASSERT_TRUE(runSearch([&](bool entry) { return searches.TuneKpZero(ctx(), entry); }));
    EXPECT_EQ(value(295), R(R(R(5000 / f1) / f1) / f1));
    EXPECT_EQ(value(296), 5000) << "Kp as it was";
}

TEST_F(ScriptedSearch, ASearchWhoseStepLeavesASmallGainWhereItWasEnds) {
    // Gains are whole numbers in the motor: 4 x 1.05 and 2 x 1.2 x 1.2 round back to where
    // they were, so every later step test would repeat the last one.
    const struct {
        const char* search;
        int gain;
        double start;
        Result result; ///< every step test's result
        std::function<Progress(netlib::ValueObj&, bool)> call;
    } cases[] = {
        {"ReduceGainTo1OS", 298, 4, os(0),
         [this](netlib::ValueObj& g, bool entry) {
             return searches.ReduceGainTo1OS(ctx(), entry, g, 0.2, 1);
         }},
        {"IncrKpRing", 298, 2, os(1),
         [this](netlib::ValueObj& g, bool entry) {
             return searches.IncrKpRing(ctx(), entry, g, 0.2, false);
         }},
        {"ReduceKpTo1OS", 296, 10, os(0),
         [this](netlib::ValueObj& g, bool entry) { return searches.ReduceKpTo1OS(ctx(), entry, g, 0.1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        setGain(c.gain, c.start);
        steps.script.clear();
        steps.fallback = c.result;
        steps.tests = 0;
        ScriptedSteps::apply(ctx(), c.result);
        const QStringList before = transitions();
        ASSERT_TRUE(runSearch([&](bool entry) { return c.call(held(c.gain), entry); }))
            << "the search repeats its test for ever";
        EXPECT_EQ(value(c.gain), c.start);
        EXPECT_LE(steps.tests, 2);
        EXPECT_EQ(transitions().mid(before.size()),
                  QStringList{QStringLiteral("The step left the gain at %1 (whole numbers): the search ends")
                                  .arg(c.start)});
    }
}

TEST_F(ScriptedSearch, ResonanceTestsRunBetweenTheStepsWhenEnabled) {
    // IncrKvMotion and RemoveOS detune after each gain change; IncrKpRing tests once the
    // response crosses the reference sooner than 75 % of the first loop's crossing.
    tuner->options().EnableResonanceTest = true;
    Result slow = os(0);
    slow.motion = 0.1;
    steps.script = {slow, slow, os(1)};
    ASSERT_TRUE(runSearch([&](bool entry) { return searches.IncrKvMotion(ctx(), entry); }));
    EXPECT_EQ(steps.detunes, 2);

    work().baseRefCrossTime = 10;
    Result fast = os(1);
    fast.refCrossTime = 7.4;
    steps.script = {fast, ring(), ring()};
    ASSERT_TRUE(
        runSearch([&](bool entry) { return searches.IncrKpRing(ctx(), entry, held(296), 0.1, true); }));
    EXPECT_EQ(steps.resonTests, 1) << "due after the step that crossed at 7.4 ms (75 % of 10 ms is 7.5)";
    steps.resonTests = 0;
    steps.script = {ring(), ring()};
    ASSERT_TRUE(
        runSearch([&](bool entry) { return searches.IncrKpRing(ctx(), entry, held(296), 0.1, false); }));
    EXPECT_EQ(steps.resonTests, 0);
}

// ---------------------------------------------------------------------------
// The phase: the loop's judgement and the start of a retune
// ---------------------------------------------------------------------------

class ScriptedPhase : public ScriptedSearch {
protected:
    void SetUp() override {
        ScriptedSearch::SetUp();
        if (HasFatalFailure()) return;
        TunerOptions& o = tuner->options();
        o.EnableResonanceTest = false;
        o.TuneTrqBias = false;
        phase.start(ctx());
    }
    /// Ticks the phase until it reaches state (at most 500 ticks); the states passed through.
    bool runTo(int state) {
        for (int i = 0; i < 500; ++i) {
            const int before = phase.state();
            phase.tick(ctx());
            if (phase.state() != before) visited << phase.state();
            if (phase.state() == state) return true;
        }
        return false;
    }
    /// One loop from "INCR KP RING": ringing twice, then one overshoot twice settling in ms.
    static std::vector<Result> loop(double ms) { return {ring(), ring(), os(1), settles(ms)}; }
    void script(std::initializer_list<std::vector<Result>> parts) {
        for (const auto& p : parts)
            steps.script.insert(steps.script.end(), p.begin(), p.end());
    }

    KvKpPhase phase{steps};
    QList<int> visited;
};

struct JudgeCase {
    double best;     ///< settling of the first loop
    double settling; ///< of the second
    bool goesOn;     ///< REMOVE OS follows; else the give-up to TUNE KPZERO
};

void PrintTo(const JudgeCase& c, std::ostream* os) {
    *os << "best " << c.best << ", then " << c.settling;
}

class Judgement : public ScriptedPhase, public ::testing::WithParamInterface<JudgeCase> {};

TEST_P(Judgement, ALoopGoesOnWithinTheBestPlus5msOrTwiceTheBest) {
    const JudgeCase c = GetParam();
    // motion, loop 1, REMOVE OS (one overshoot, Kv up, none), loop 2
    script({{os(1)}, loop(c.best), {os(1), os(0)}, loop(c.settling)});
    ASSERT_TRUE(runTo(10)); // the first REMOVE OS
    const double firstKv = work().bestKv;
    EXPECT_EQ(work().bestSettle, c.best);
    ASSERT_TRUE(runTo(4));
    ASSERT_TRUE(runTo(c.goesOn ? 10 : 11));
    EXPECT_TRUE(steps.script.empty());
    if (c.goesOn) {
        EXPECT_EQ(work().bestSettle, std::min(c.best, c.settling));
        EXPECT_EQ(work().bestKv, c.settling < c.best ? value(1) : firstKv)
            << "equal settling keeps the first set";
    } else {
        EXPECT_EQ(transitions().last(), QStringLiteral("Settling time increased"));
        EXPECT_EQ(value(1), firstKv) << "the best set is back";
        EXPECT_EQ(tuner->context().capture().results().step.settlingTime, c.best);
    }
}

INSTANTIATE_TEST_SUITE_P(Loops, Judgement,
                         ::testing::Values(JudgeCase{20, 25, true}, JudgeCase{20, 40, true},
                                           JudgeCase{20, 40.5, false}, JudgeCase{3, 8, true},
                                           JudgeCase{3, 8.5, false}, JudgeCase{20, 20, true},
                                           JudgeCase{20, 12, true}),
                         [](const auto& info) {
                             return QStringLiteral("best%1_then%2")
                                 .arg(info.param.best)
                                 .arg(info.param.settling)
                                 .replace(QLatin1Char('.'), QLatin1Char('_'))
                                 .toStdString();
                         });

TEST_F(ScriptedPhase, TheFirstLoopIsAcceptedWhateverItsSettlingAndBecomesTheBest) {
    script({{os(1)}, loop(900)});
    ASSERT_TRUE(runTo(10));
    EXPECT_EQ(work().bestSettle, 900);
    EXPECT_EQ(work().bestKv, 10000);
    EXPECT_EQ(visited, (QList<int>{2, 4, 5, 10}));
}

TEST_F(ScriptedPhase, TwoOvershootsAboveKv2000LowerKvAndTheNextLoopEndsAtTheMaximum) {
    for (const double kv : {2000.0, 2001.0}) {
        SCOPED_TRACE(kv);
        phase.start(ctx());
        visited.clear();
        // the reduction ends without a comment on two overshoots (its second reversal)
        script({{os(1)}, {ring(), ring()}, {os(0), os(2), os(0), os(2)}});
        ASSERT_TRUE(runTo(4));
        setGain(1, kv);
        ASSERT_TRUE(runTo(kv > 2000 ? 6 : 10));
        if (kv > 2000) {
            EXPECT_TRUE(work().kvAtMax);
            // Kv one step lower is below 2000: back to INCR KP RING, and the next loop gives up
            script({loop(30)});
            ASSERT_TRUE(runTo(11));
            EXPECT_TRUE(transitions().contains(QStringLiteral("Kv lower than previously tested value")));
            EXPECT_EQ(transitions().last(), QStringLiteral("Kv is at the maximum"));
        } else {
            EXPECT_FALSE(work().kvAtMax);
        }
        steps.script.clear();
    }
}

TEST_F(ScriptedPhase, TheGiveUpsPutTheBestSetBackAndEndWithTheFinalStepTest) {
    // torque saturated at the reference crossing in the second loop
    Result sat = settles(25);
    sat.trqSatAtRef = true;
    script({{os(1)}, loop(30), {os(1), os(0)}, {ring(), ring(), os(1), sat}});
    ASSERT_TRUE(runTo(11));
    EXPECT_EQ(transitions().last(), QStringLiteral("Trq Sat at ref crossing"));
    EXPECT_EQ(work().bestSettle, 25) << "the saturated loop was the better one and is kept";
    ASSERT_TRUE(runTo(0));
    EXPECT_TRUE(phase.done());
    EXPECT_EQ(visited.mid(visited.size() - 4), (QList<int>{11, 12, 13, 0}));
    EXPECT_EQ(tuner->TuneStateEnumStr().section(QStringLiteral(": "), 1), QStringLiteral("COMPLETE"));
    EXPECT_EQ(ctx().node().heldField(TunerField::EnableFineTuning).FieldVal(), 1);
    EXPECT_EQ(ctx().node().heldField(TunerField::DisableNonLinearGains).FieldVal(), 1)
        << "KpZero is left to RESON, which keeps the non-linear gains off";
}

TEST_F(ScriptedPhase, ARetuneKeepsKvAndKpStartsWithTheResonanceSearchAndOwesOneTorqueStep) {
    work().kvKpRetune = true;
    setGain(1, 30000);
    setGain(296, 8000);
    ctx().torque().setTrqSel(0);
    ctx().torque().AdjustTrqGains(0);
    phase.start(ctx());
    script({loop(30)});
    ASSERT_TRUE(runTo(4));
    EXPECT_EQ(value(1), 30000);
    EXPECT_EQ(value(296), 8000);
    EXPECT_EQ(steps.resonSearches, 1);
    ASSERT_TRUE(runTo(10));
    EXPECT_EQ(visited, (QList<int>{3, 4, 5, 10}));
    EXPECT_EQ(ctx().torque().trqSel(), 1) << "the owed torque step, paid on the way to REMOVE OS";
    EXPECT_FALSE(work().trqDetunePending);
}

TEST_F(ScriptedPhase, AnAlertEndsThePhaseThroughCleanupInTheSameTick) {
    script({{os(1)}});
    ASSERT_TRUE(runTo(4));
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Move Underrun")));
    phase.tick(ctx());
    EXPECT_EQ(phase.state(), 0);
    EXPECT_TRUE(phase.done());
    EXPECT_TRUE(debug.contains(QStringLiteral("Alert while tuning KvKp")));
    EXPECT_FALSE(events.contains(QStringLiteral("UpdateRunState 5"))) << "no error stop of its own";
}

TEST_F(ScriptedPhase, ASearchWithoutEndStopsTheRunAfter400StepTests) {
    // REMOVE OS lowers Kp for as long as two overshoots show
    script({{os(1)}, loop(30)});
    steps.fallback = os(2);
    ASSERT_TRUE(runTo(10));
    const long long before = work().stepTests;
    for (int i = 0; i < 2000 && !events.contains(QStringLiteral("UpdateRunState 5")); ++i)
        phase.tick(ctx());
    EXPECT_TRUE(events.contains(
        QStringLiteral("StoppingForError KV_KP did not converge within 400 step tests ERROR")));
    EXPECT_EQ(work().stepTests, 401) << "stopped as the 401st test began";
    EXPECT_GT(before, 0);
}

TEST(KvKpBias, TheBiasIsWrittenBackFromOnePerCentOfParameter40) {
    EXPECT_EQ(KvKpPhase::finalTrqBias(0.1, 10), 0.1);
    EXPECT_EQ(KvKpPhase::finalTrqBias(-0.1, 10), -0.1);
    EXPECT_EQ(KvKpPhase::finalTrqBias(0.0999, 10), 0);
    EXPECT_EQ(KvKpPhase::finalTrqBias(1.3, 10), 1.3);
}

// ---------------------------------------------------------------------------
// The step-resonance detune's decisions
// ---------------------------------------------------------------------------

struct DetuneCase {
    const char* name;
    bool kvAtMax, room;
    double kv, kvCeiling, freq;
    bool loud;
    bool stepTorque, lowerKv, pending, atMax;
};

void PrintTo(const DetuneCase& c, std::ostream* os) {
    *os << c.name;
}

class DetuneTable : public ::testing::TestWithParam<DetuneCase> {};

TEST_P(DetuneTable, AResonanceStepsTheTorqueRowsOrLowersKv) {
    const DetuneCase c = GetParam();
    const StepResonance::Verdict v =
        StepResonance::judgeResonance(c.kvAtMax, c.room, c.kv, c.kvCeiling, 0.2, c.freq, c.loud);
    EXPECT_EQ(v.stepTorque, c.stepTorque);
    EXPECT_EQ(v.lowerKv, c.lowerKv);
    EXPECT_EQ(v.trqDetunePending, c.pending);
    EXPECT_EQ(v.kvAtMax, c.atMax);
}

INSTANTIATE_TEST_SUITE_P(
    Detune, DetuneTable,
    ::testing::Values(
        DetuneCase{"At399Hz", false, true, 10000, 5000, 399, true, true, true, false, false},
        DetuneCase{"At400Hz", false, true, 10000, 5000, 400, true, true, false, false, false},
        DetuneCase{"At399HzQuiet", false, true, 10000, 5000, 399, false, true, false, false, false},
        DetuneCase{"Kv12000", false, true, 12000, 5000, 700, true, true, false, false, false},
        DetuneCase{"KvAbove12000", false, true, 12000.5, 5000, 700, true, false, true, true, false},
        DetuneCase{"KvNearCeiling", false, true, 30000, 25000, 700, true, true, false, false, false},
        DetuneCase{"KvAtMax", true, true, 10000, 5000, 700, true, false, true, false, false},
        DetuneCase{"EmptyTable", false, false, 10000, 5000, 700, true, false, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DetuneRaiseBack, CleanCyclesRaiseKvByQuarterStepsUpToOneStepAboveTheCeiling) {
    // two steps down, a clean cycle: 1.75 steps
    StepResonance::RaiseBack r = StepResonance::raiseKvBack(2, false, 30000, 30000 / 1.44, 25000, 0.2);
    EXPECT_TRUE(r.raise);
    EXPECT_EQ(r.kvDetuneSteps, 1.75);
    EXPECT_DOUBLE_EQ(r.kv, 30000 / std::pow(1.2, 1.75));
    EXPECT_EQ(QString::number(r.kvDetuneSteps), QStringLiteral("1.75"));
    // within 1 of 1.2 x the ceiling: the steps start again from 0 and the next clean cycle ends
    r = StepResonance::raiseKvBack(0.25, false, 40000, 29000, 25000, 0.2);
    EXPECT_EQ(r.kv, 30000);
    EXPECT_EQ(r.kvDetuneSteps, 0);
    EXPECT_FALSE(StepResonance::raiseKvBack(0, false, 40000, 29000, 25000, 0.2).raise);
    EXPECT_FALSE(StepResonance::raiseKvBack(1, true, 40000, 29000, 25000, 0.2).raise) << "Kv may not go up";
    EXPECT_FALSE(StepResonance::raiseKvBack(1, false, 40000, 29999.5, 25000, 0.2).raise);
}

} // namespace
