// How a run ends, whatever ends it: a stop in the middle of a phase, a pulled
// cable, a silent or reset node, a refused write (and a refused put-back), a
// stopped drive or a stop while the run is paused, a search that cannot move its
// gain, a phase that never ends, a simulation that falls behind the clock. Every run ends within its
// watchdog with a message; what the run set only for its tests (the gains' test
// values, the E-stop deceleration, the limits, "Optimizer Running") is put back,
// at once or when the node answers again; a stop keeps the gains found and leaves
// the motor as enabled as it was before the run.

#include "TunerFixture.h"
#include "support/WritableParams.h"

#include "halvane/phases/KfaPhase.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/RunControl.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

#include <map>
#include <utility>
#include <memory>
#include <random>
#include <set>

using namespace halvane;
using tunertest::Entry;
using testsupport::expectAllBackAsBefore;
using testsupport::writableParams;

namespace {

/// Every gain the run writes (the journal holds them).
constexpr int kGains[] = {1, 296, 298, 295, 297, 10, 5, 4, 6, 7, 8, 354, 49};

class RunEnd : public tunertest::TunerFixture {
public:
    /// A new fixture for the next case of a table: a new network and tuner, no events.
    void freshCase() {
        TearDown();
        SetUp();
        events.clear();
    }
    /// Loads the scenario (built-in or a shipped one) with every phase option off.
    void load(const QString& name = QStringLiteral("built-in"), double strokeMin = -8000,
              double strokeMax = 8000) {
        start(name == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                : netlib::sim::Scenario::load(name));
        onlyInit();
        setStroke(strokeMin, strokeMax);
    }
    /// What a run must leave in the motor once it has ended and the motor answers: read now.
    struct Settings {
        std::map<int, double> gains;
        double estopDecel = 0, trackLimit = 0, torqueLimit = 0;
        std::int64_t optimizerRunning = 0;
        bool enableReq = false;
    };
    Settings read() const {
        Settings s;
        for (int n : kGains)
            s.gains[n] = value(n);
        s.estopDecel = value(102);
        s.trackLimit = value(23);
        s.torqueLimit = param(13)->AltValue()->DblValue();
        s.optimizerRunning = param(168)->Field(QStringLiteral("Optimizer Running"))->FieldVal();
        s.enableReq = node()->EnableReq();
        return s;
    }
    /// The safety and test settings are as before; the gains listed in found may differ.
    void expectBackAsBefore(const Settings& before, std::initializer_list<int> found = {}) {
        const Settings now = read();
        for (int n : kGains) {
            if (std::find(found.begin(), found.end(), n) != found.end()) continue;
            EXPECT_EQ(now.gains.at(n), before.gains.at(n)) << "P" << n;
        }
        EXPECT_EQ(now.estopDecel, before.estopDecel) << "the E-stop deceleration";
        EXPECT_EQ(now.trackLimit, before.trackLimit) << "the tracking limit";
        EXPECT_EQ(now.torqueLimit, before.torqueLimit) << "the torque limit";
        EXPECT_EQ(now.optimizerRunning, 0) << "Optimizer Running";
        EXPECT_EQ(now.enableReq, before.enableReq) << "the enable request";
    }
    QString stopMessage() const {
        const QStringList stops = events.filter(QStringLiteral("StoppingForError"));
        return stops.isEmpty() ? QString() : stops.first();
    }
    bool runUntilState(const QString& state, double maxMs = 600000) {
        return runUntil([&] { return tuner->TuneStateEnumStr() == state || ended(); }, maxMs) &&
               tuner->TuneStateEnumStr() == state;
    }
    /// A stable set of gains with every gain a phase zeroes above 0, and the E-stop deceleration
    /// the user chose.
    void startGains() {
        // With the user's tracking limit, which is not the counts per revolution INIT sets for its moves.
        const std::pair<int, double> gains[] = {{1, 15000}, {296, 6000}, {295, 4000},     {298, 3}, {297, 2},
                                                {10, 500},  {4, 15000},  {102, 15000000}, {23, 6000}};
        for (const auto& [n, v] : gains)
            param(n)->Value()->setDblValue(v);
    }
    /// A KFA run (INIT, then KFA) from the start set.
    void kfaRun() {
        load();
        startGains();
        tuner->options().TuneKfa = true;
    }
    netlib::sim::SimHub* hub() const { return netlib::sim::SimControl::hub(*net, 3); }
    /// A new tuner with phases, bound to the node, with every phase option off.
    void bindTuner(PhaseList phases) {
        tuner.reset();
        tuner = std::make_unique<toolAutoTune>(std::move(phases), *journals);
        record();
        tuner->NetRefs(node(), net.get());
        onlyInit();
        setStroke(-8000, 8000);
    }
    /// A tuner whose phase of phase's major state is phase (the others are the real ones).
    void usePhase(std::unique_ptr<TunePhase> phase) {
        PhaseList phases = tuningPhases();
        ASSERT_TRUE(phases.replace(std::move(phase)));
        bindTuner(std::move(phases));
    }
};

/// A phase's test setting: Ki-out held at 0 (put back at every end of the run).
void holdKiOutAtZero(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    ctx.journal().hold(b.held(298));
    b.held(298).Value()->setDblValue(0);
}

/// A measurement that never has enough: with Ki-out at 0 for its tests it runs a torque square
/// wave, and every capture it takes in asks for another.
class EndlessCaptures final : public TunePhase {
public:
    const PhaseInfo& info() const override { return KfaPhase::kInfo; }
    void start(PhaseContext& ctx) override {
        holdKiOutAtZero(ctx);
        need(need(ctx.drive()).StimGen()).StartStimulus(2, 20.0, 40);
        ctx.capture().SetMonitorPort(35, 40.0, 0.0);
        ctx.capture().SetCaptureSweep(20.0, false);
    }
    void tick(PhaseContext& ctx) override {
        TunerCapture& cap = ctx.capture();
        if (cap.waitForScope) return;
        cap.waitForScope = true;
        cap.SetupScopeCapture(1, 0.0, 3);
        cap.expectCapture();
    }
    bool done() const override { return false; }
};

/// A phase that never finishes and names no wait: Ki-out at 0 for its tests, and nothing else.
class EndlessWithoutWait final : public TunePhase {
public:
    const PhaseInfo& info() const override { return KfaPhase::kInfo; }
    void start(PhaseContext& ctx) override { holdKiOutAtZero(ctx); }
    void tick(PhaseContext&) override {}
    bool done() const override { return false; }
};

/// A phase whose wait never ends: a move that never finishes.
class StuckWait final : public TunePhase {
public:
    const PhaseInfo& info() const override { return KfaPhase::kInfo; }
    static constexpr double kLimitSec = 3;
    void start(PhaseContext&) override {}
    void tick(PhaseContext& ctx) override { ctx.watchdog().expect(TunerWatchdog::Wait::Move, kLimitSec); }
    bool done() const override { return false; }
};

// ---------------------------------------------------------------------------
// A node lost during KFA: the E-stop deceleration and the gains wait for it
// ---------------------------------------------------------------------------

TEST_F(RunEnd, ANodeLostDuringAKfaCaptureGetsItsGainsAndEStopDecelerationBackWhenItAnswersAgain) {
    const struct {
        const char* fault;
        std::function<void(RunEnd&, bool)> set;
    } faults[] = {
        {"cable pulled", [](RunEnd& t, bool on) { t.hub()->setCablePulled(on); }},
        {"node silent", [](RunEnd& t, bool on) { t.sim()->setCommLost(on); }},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(f.fault);
        freshCase();
        kfaRun();
        const Settings before = read();
        tuner->SaveTuning();
        tuner->StartTuning();
        // The E-stop deceleration follows the test move; Ki-out is 0 while its capture is pending.
        ASSERT_TRUE(runUntil([&] {
            return tuner->TuneStateEnumStr() == QStringLiteral("KFA: COARSE") && value(298) == 0 &&
                   value(102) != before.estopDecel;
        }));
        f.set(*this, true);
        ticks(2);
        ASSERT_EQ(tuner->RunState(), 5);
        EXPECT_EQ(stopMessage(), connectionLostEvent("Kfa"));
        ticks(40);
        EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
        debug.clear();
        f.set(*this, false);
        ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
        ticks(2);
        EXPECT_TRUE(debug.contains(QStringLiteral("The motor has taken back what was waiting: the gains from "
                                                  "before the run and the settings changed for its tests are back in it")))
            << debug.join(QLatin1Char('\n')).toStdString();
        expectBackAsBefore(before);
        EXPECT_EQ(sim()->committed(102), before.estopDecel) << "a power cycle keeps the E-stop deceleration";
        // Nothing waits any more: a new run starts from the values before.
        EXPECT_FALSE(tuner->runControl().putBackPending());
    }
}

TEST_F(RunEnd, AKfaRunPutsTheEStopDecelerationBackAlsoWhenTheNodeIsBoundAgainAfterItWasAway) {
    kfaRun();
    const Settings before = read();
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return value(102) != before.estopDecel && value(298) == 0; }));
    hub()->setCablePulled(true);
    // The main window lets go of a node it lost: the tuner is unbound while the node is away.
    tuner->ClearRefs();
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_TRUE(tuner->runControl().putBackPending());
    hub()->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
    EXPECT_NE(value(102), before.estopDecel) << "nothing is written without a binding";
    tuner->NetRefs(node(), net.get());
    expectBackAsBefore(before);
}

TEST_F(RunEnd, AValueTheMotorRefusesToTakeBackIsTriedAgainAlsoWhileAnotherMotorIsAttachedAndHoldsUpRuns) {
    kfaRun();
    const double kiOut = value(298);
    ASSERT_NE(kiOut, 0);
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr() == QStringLiteral("KFA: COARSE") && value(298) == 0; }));
    sim()->failWrite(298, netlib::NetErrors::WriteFailed);
    debug.clear();
    tuner->StopTuning();
    EXPECT_TRUE(debug.contains(QStringLiteral("Not back in the motor yet (refused): Integral Gain (Ki, P298); tried again until the motor "
                                              "takes them")))
        << debug.join(QLatin1Char('\n')).toStdString();
    ticks(20);
    EXPECT_TRUE(tuner->runControl().putBackPending()) << "still tried";
    EXPECT_EQ(value(298), 0);
    // A user's edit of the value that waits is refused with the reason: its put-back would follow.
    try {
        const netlib::UserEdit user;
        node()->Param(298)->Value()->setDblValue(7, user);
        ADD_FAILURE() << "the user's edit was taken";
    } catch (const netlib::OutsideError& e) {
        EXPECT_EQ(e.description(), QStringLiteral("The motor has not yet taken back Integral Gain (Ki, P298) as it was before the "
                                                  "tuner changed it: change it once the motor has taken it back"));
    }
    EXPECT_EQ(value(298), 0);
    // While it is held no run starts on the motor, and the refusal names what is not back.
    QStringList refused;
    QObject::connect(tuner.get(), &TunerSignals::StartRefused, [&](const QString& text) { refused << text; });
    tuner->SaveTuning();
    tuner->StartTuning();
    EXPECT_EQ(tuner->RunState(), 0);
    ASSERT_EQ(refused.size(), 1);
    // The refusal says whose values they are and what lets them land first; the list follows.
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("The tuner has ended, but the motor has not taken back all it "
                                                     "changed")))
        << refused[0].toStdString();
    EXPECT_TRUE(refused[0].contains(QStringLiteral("Disable the motor and clear its alerts")))
        << refused[0].toStdString();
    EXPECT_TRUE(refused[0].endsWith(QStringLiteral("Not back in the motor yet: Integral Gain (Ki, P298)"))) << refused[0].toStdString();
    // Another motor attached: the first one's value is still tried, and goes into it alone.
    sim(2)->clearLog();
    tuner->NetRefs(node(2), net.get());
    EXPECT_TRUE(tuner->runControl().putBackPending()) << "not given up for the other motor";
    sim()->clearFaults();
    ticks(10);
    EXPECT_EQ(value(298), kiOut) << "the user's value, not a value the run left behind";
    EXPECT_EQ(sim()->committed(298), kiOut) << "kept over a power cycle";
    EXPECT_FALSE(tuner->runControl().putBackPending());
    EXPECT_TRUE(logOf(Entry::Write, 298, 2).isEmpty()) << "nothing into the other motor";
}

// A refused put-back of a setting the run held but never changed (the motor shows the user's value
// already) is not named as not back: the error's message and the journal name only what is really
// not back, and nothing waits for it.
TEST_F(RunEnd, ARefusedPutBackOfAValueTheMotorShowsAlreadyIsNotNamedAsNotBack) {
    load();
    tuner->options().TuneKvKp = true;
    const double kv = value(1), kip = value(7);
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1 || (tuner->TuneStateEnumStr().startsWith(QStringLiteral("KV_KP")) && value(1) != kv); }, 120000))
        << tuner->stopReason().toStdString();
    ASSERT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
    ASSERT_TRUE(journal().holds(*param(7))) << "the run holds Kip";
    ASSERT_EQ(value(7), kip) << "and has not changed it";
    sim()->failWrite(7, netlib::NetErrors::WriteFailed);
    sim()->failWrite(1, netlib::NetErrors::WriteFailed);
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 5000));
    ticks(5);
    ASSERT_EQ(tuner->RunState(), 5);
    const QString kvLabel = MotorJournal::labelOf(*param(1));
    EXPECT_TRUE(tuner->stopReason().contains(QStringLiteral("Not back in the motor yet (refused): %1;").arg(kvLabel)))
        << tuner->stopReason().toStdString();
    EXPECT_FALSE(tuner->stopReason().contains(MotorJournal::labelOf(*param(7)))) << tuner->stopReason().toStdString();
    EXPECT_EQ(journal().notBack(), QStringList{kvLabel});
    sim()->clearFaults();
    ticks(5);
    EXPECT_FALSE(tuner->runControl().putBackPending());
    EXPECT_EQ(value(1), kv);
    EXPECT_EQ(value(7), kip);
}

// A put-back the motor can never take (the parameter went away under the run) is not dropped
// silently: the user hears which setting was not put back after which procedure, and why.
TEST_F(RunEnd, APutBackThatFailsForGoodIsToldWithItsReason) {
    load();
    tuner->options().TuneKvKp = true;
    const double kv = value(1);
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1 || (tuner->TuneStateEnumStr().startsWith(QStringLiteral("KV_KP")) && value(1) != kv); }, 120000))
        << tuner->stopReason().toStdString();
    ASSERT_TRUE(journal().holds(*param(6))) << "the run holds Kfj";
    const QString label = MotorJournal::labelOf(*param(6));
    tuner->journals().takeNotices();
    sim()->removeParam(6);
    tuner->StopTuning();
    ticks(5);
    EXPECT_FALSE(tuner->runControl().putBackPending()) << "nothing waits for what can never land";
    const QStringList notices = tuner->journals().takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_EQ(notices.first(), QStringLiteral("Not put back into %1 after an auto-tune run (the motor cannot take "
                                              "them; check these settings):\n- %2: Parameter 6 not supported")
                                   .arg(journal().motorName(), label));
}

// ---------------------------------------------------------------------------
// A stop in the middle of a phase
// ---------------------------------------------------------------------------

TEST_F(RunEnd, AStopInTheMiddleOfAPhasePutsBackItsTestSettingsKeepsTheGainsFoundAndTheEnable) {
    const struct {
        const char* what;
        bool TunerOptions::*option;
        const char* state;
        std::function<bool(RunEnd&)> when; ///< the moment of the stop, within that state
        std::initializer_list<int> found;  ///< gains the run may have found by then
        bool enabledBefore;
    } cases[] = {
        {"KFA with its capture pending (Ki-out 0)", &TunerOptions::TuneKfa, "KFA: COARSE",
         [](RunEnd& t) { return t.value(298) == 0; }, {5}, false},
        {"KFA, a motor the user had enabled", &TunerOptions::TuneKfa, "KFA: COARSE",
         [](RunEnd& t) { return t.value(298) == 0; }, {5}, true},
        {"KI_KNV's first step test, Kp-out at Kp0", &TunerOptions::TuneKiKnv, "KI_KNV: KI ZERO STEP RESP",
         [](RunEnd& t) { return t.value(296) == t.value(295); }, {}, false},
        {"KI_KNV raising Ki-out until it rings", &TunerOptions::TuneKiKnv, "KI_KNV: INCR KI ZERO RING",
         [](RunEnd& t) { return t.value(296) == t.value(295); }, {}, false},
        {"KI_KNV bringing Ki-out back to one overshoot", &TunerOptions::TuneKiKnv, "KI_KNV: REDUCE KIZERO TO 1OS",
         [](RunEnd& t) { return t.value(296) == t.value(295); }, {}, false},
        {"KI_KNV raising Knv, Ki0 not yet found", &TunerOptions::TuneKiKnv, "KI_KNV: INCR KNV TO NO OS",
         [](RunEnd& t) { return t.value(296) == t.value(295); }, {}, false},
        {"KV_KP with the zero set, Ki and Knv at 0", &TunerOptions::TuneKvKp, "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, {1, 296, 7, 8, 354, 49}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        load();
        startGains();
        if (c.enabledBefore) {
            node()->setEnableReq(true);
            ASSERT_TRUE(runUntil([&] { return node()->IsEnabled(); }));
        }
        tuner->options().*c.option = true;
        const Settings before = read();
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntilState(QString::fromLatin1(c.state))) << stopMessage().toStdString();
        ASSERT_TRUE(runUntil([&] { return c.when(*this) || ended(); }));
        ASSERT_FALSE(ended()) << stopMessage().toStdString();
        tuner->StopTuning();
        EXPECT_EQ(tuner->RunState(), 0);
        expectBackAsBefore(before, c.found);
        if (!c.enabledBefore) EXPECT_TRUE(runUntil([&] { return !node()->IsEnabled(); }, 1000));
        // Nothing more goes into the motor on the ticks after the stop.
        const Settings after = read();
        ticks(20);
        const Settings later = read();
        EXPECT_EQ(later.gains, after.gains);
    }
}

TEST_F(RunEnd, AnAlertWhileKiKnvRaisesKiOutEndsThePhaseAndTheRunPutsTheSnapshotBack) {
    load();
    startGains();
    tuner->options().TuneKiKnv = true;
    const Settings before = read();
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntilState(QStringLiteral("KI_KNV: INCR KI ZERO RING")));
    ASSERT_TRUE(runUntil([&] { return value(298) > 5; }));
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
    debug.clear();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 5000));
    EXPECT_TRUE(debug.contains(QStringLiteral("Shutdown while tuning KiKnv")));
    EXPECT_NE(tuner->RunState(), 1);
    ticks(2); // the journal goes back on the tick after the error stop
    expectBackAsBefore(before);
}

// ---------------------------------------------------------------------------
// Runs end
// ---------------------------------------------------------------------------

TEST_F(RunEnd, TrqBiasWithItsWritesRefusedEndsWithinItsWatchdog) {
    load();
    tuner->options().TuneTrqBias = true;
    sim()->failWrite(49, netlib::NetErrors::WriteFailed);
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 60000)) << tuner->TuneStateEnumStr().toStdString();
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_TRUE(stopMessage().startsWith(QStringLiteral("StoppingForError Error tuning TrqBias: ")))
        << stopMessage().toStdString();
    EXPECT_TRUE(stopMessage().endsWith(QStringLiteral(" (tried again for 10 s) ERROR")));
    EXPECT_FALSE(node()->IsEnabled() && !runUntil([&] { return !node()->IsEnabled(); }, 1000));
}

TEST_F(RunEnd, APhaseThatAlwaysAsksForAnotherCaptureEndsTheRunAtTheCapNamingThePhase) {
    load();
    startGains();
    usePhase(std::make_unique<EndlessCaptures>());
    tuner->options().TuneKfa = true;
    const Settings before = read();
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntilState(QStringLiteral("KFA: INIT")));
    const unsigned long long first = tuner->context().capture().captureNumber();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 1'000'000)) << tuner->TuneStateEnumStr().toStdString();
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessage(), QStringLiteral("StoppingForError Error tuning Kfa: KFA did not finish within %1 captures ERROR")
                                 .arg(RunControl::kMaxCapturesPerPhase));
    EXPECT_EQ(tuner->context().capture().captureNumber() - first, RunControl::kMaxCapturesPerPhase + 1);
    ticks(2); // the journal goes back on the tick after the error stop
    expectBackAsBefore(before);
    EXPECT_FALSE(node()->StimGen()->Running()) << "the square wave stopped";
}

/// KFA that the user stops with Esc on its last tick: the drive is found stopped after the
/// sequencer has moved on to the next phase.
class EscAsKfaEnds final : public TunePhase {
public:
    const PhaseInfo& info() const override { return KfaPhase::kInfo; }
    void start(PhaseContext&) override { m_done = false; }
    void tick(PhaseContext& ctx) override {
        need(ctx.drive()).Motion()->NodeStop(17);
        m_done = true;
    }
    bool done() const override { return m_done; }

private:
    bool m_done = false;
};

TEST_F(RunEnd, EveryStopNamesItsPhaseOnceAndAStopWithEscSaysTheUserMadeIt) {
    const struct {
        const char* what;
        std::function<void(RunEnd&)> setUp; ///< the run's options (and phases)
        const char* state;                  ///< the stop comes in this state
        std::function<void(RunEnd&)> stop;
        const char* message;
    } cases[] = {
        {"Esc while KV_KP searches", [](RunEnd& t) { t.tuner->options().TuneKvKp = true; }, "KV_KP: INCR KP RING",
         [](RunEnd& t) { t.node()->Motion()->NodeStop(17); }, "Error tuning KvKp: Stopped by the user (ESC)"},
        {"Esc on the tick KFA ends, KFV next",
         [](RunEnd& t) {
             t.usePhase(std::make_unique<EscAsKfaEnds>());
             t.tuner->options().TuneKfa = t.tuner->options().TuneKfv = true;
         },
         "INIT: INIT", [](RunEnd&) {}, "Error tuning Kfa: Stopped by the user (ESC)"},
        {"the torque bias refused until its retries give up",
         [](RunEnd& t) { t.tuner->options().TuneTrqBias = true; }, "TRQ_BIAS: SETTLE",
         [](RunEnd& t) { t.sim()->failWrite(49, netlib::NetErrors::WriteFailed); },
         "Error tuning TrqBias: Parameter write failed (tried again for 10 s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        load();
        c.setUp(*this);
        tuner->StartTuning();
        ASSERT_TRUE(runUntilState(QString::fromLatin1(c.state))) << stopMessage().toStdString();
        c.stop(*this);
        ASSERT_TRUE(runUntil([&] { return ended(); }, 120000));
        EXPECT_EQ(tuner->RunState(), 5);
        EXPECT_EQ(stopMessage(), QStringLiteral("StoppingForError %1 ERROR").arg(QLatin1String(c.message)));
    }
}

TEST_F(RunEnd, ARefusedWriteEndsTheRunWithThePhasesName) {
    const struct {
        const char* what;
        bool TunerOptions::*option;
        const char* state;
        int refused;
        const char* message;
    } cases[] = {
        {"KV_KP", &TunerOptions::TuneKvKp, "KV_KP: INCR KP RING", 296, "Error tuning KvKp: "},
        {"KI_KNV", &TunerOptions::TuneKiKnv, "KI_KNV: INCR KI ZERO RING", 298, "Error tuning KiKnv: "},
        {"completion", nullptr, "INIT: INIT", 23, "Error completing the run after %1: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        load();
        if (c.option) tuner->options().*c.option = true;
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntilState(QString::fromLatin1(c.state))) << stopMessage().toStdString();
        ticks(1);
        sim()->failWrite(c.refused, netlib::NetErrors::WriteFailed);
        ASSERT_TRUE(runUntil([&] { return ended(); }, 120000));
        EXPECT_EQ(tuner->RunState(), 5);
        // The completion's error names the last phase the run went through (INIT with every option
        // off, unless the list has a phase that runs in every run).
        QString message = QString::fromLatin1(c.message);
        if (!c.option) message = message.arg(QLatin1String(lastPhaseOf(tuner->options()).errorName));
        EXPECT_TRUE(stopMessage().startsWith(QStringLiteral("StoppingForError ") + message))
            << stopMessage().toStdString();
    }
}

/// The manual clock of a busy machine: while starved, a repeating timer of starvedFromMs or more
/// fires at most once per 1000 ms of clock, as a late timer of an event loop fires once. With
/// every timer starved the network ticks come late and the simulated motor catches up only part
/// of the time that passed; with the network ticks alone, the motor runs on time.
class StarvedClock : public platform::ManualClock {
public:
    static constexpr double kLateMs = 1000;
    int startTimer(double intervalMs, Callback fn, bool singleShot = false) override {
        if (singleShot) return ManualClock::startTimer(intervalMs, std::move(fn), true);
        auto last = std::make_shared<double>(-kLateMs);
        return ManualClock::startTimer(intervalMs, [this, intervalMs, fn = std::move(fn), last] {
            if (starved && intervalMs >= starvedFromMs && nowMs() - *last < kLateMs) return;
            *last = nowMs();
            fn();
        });
    }
    bool starved = false;
    double starvedFromMs = 0;
};

/// The built-in network on a busy clock, installed as the program's clock while it lasts.
class BusyNetwork {
public:
    explicit BusyNetwork(RunEnd& test) : t(test) {
        platform::Clock::setInstance(&clock);
        t.net = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        t.net->setPortList(QStringLiteral("3"));
        t.net->setPortsOpen(true);
        clock.advanceMs(3000);
        t.nodes.clear();
        for (netlib::PhysDriveObj* n : t.net->Nodes())
            t.nodes << n;
    }
    ~BusyNetwork() {
        t.tuner.reset();
        t.net.reset();
        platform::Clock::setInstance(&t.clock.clock);
    }
    /// Network ticks until done (at most n).
    void ticksUntil(const std::function<bool()>& done, int n) {
        for (int i = 0; i < n && !done(); ++i) {
            clock.advanceMs(RunEnd::kTickMs);
            QCoreApplication::sendPostedEvents();
        }
    }

    StarvedClock clock;

private:
    RunEnd& t;
};

TEST_F(RunEnd, AStarvedSimulationDoesNotEndARunForTheTimeItsMotorDidNotHave) {
    BusyNetwork busy(*this);
    bindTuner(tuningPhases());
    tuner->options().TuneKfa = true;
    tuner->SaveTuning();
    tuner->StartTuning();
    busy.clock.starved = true;
    busy.ticksUntil([&] { return ended(); }, 40000);
    EXPECT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();
}

TEST_F(RunEnd, ALateTickCountsTheTimeTheMotorHadSoAStuckWaitStillEndsWithinItsLimit) {
    // The servo loop runs on time, the network ticks come a second late.
    BusyNetwork busy(*this);
    busy.clock.starvedFromMs = kTickMs;
    usePhase(std::make_unique<StuckWait>());
    tuner->options().TuneKfa = true;
    tuner->StartTuning();
    auto stuck = [&] {
        return tuner->TuneStateEnumStr().startsWith(QLatin1String("KFA")) &&
               tuner->context().watchdog().waiting() == TunerWatchdog::Wait::Move;
    };
    busy.ticksUntil([&] { return stuck() || ended(); }, 1000);
    ASSERT_TRUE(stuck()) << stopMessage().toStdString();
    busy.clock.starved = true;
    const double waitFrom = busy.clock.nowMs();
    busy.ticksUntil([&] { return ended(); }, 40000);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessage(), QStringLiteral("StoppingForError Error tuning Kfa: The move did not finish within 3 s ERROR"));
    // within the limit and the late ticks around it, long before ten times the limit
    EXPECT_LE(busy.clock.nowMs() - waitFrom, 1000 * StuckWait::kLimitSec + 2 * StarvedClock::kLateMs);
}

TEST_F(RunEnd, APhaseThatNamesNoWaitAndNeverEndsIsEndedByTheRunsTimeBoundWithEverythingBack) {
    // With every phase the default bound is twice the phases' estimates and ten minutes, far
    // above the longest full run on a shipped load (about 150 s); the setting replaces it.
    tuner.reset();
    start();
    double estimates = 0;
    const TunerOptions defaults;
    for (const PhaseInfo* phase : tuningPhaseInfos())
        if (phase->kind == PhaseInfo::Kind::Tuning && (!phase->option || defaults.*(phase->option)))
            estimates += phase->estimateSec;
    const double bound = PhaseSequencer(tuningPhaseInfos()).runTimeLimitSec(defaults);
    EXPECT_EQ(bound, 2 * estimates + PhaseSequencer::kRunAllowanceSec);
    EXPECT_GT(bound, 2 * 300) << "the wizard's run with unlimited rotation takes about three minutes";
    halvane::XmlRegShimware::XmlSaveSetting(QString::fromLatin1(RunControl::kRunTimeLimitKey),
                                            QStringLiteral("20"));
    startGains();
    usePhase(std::make_unique<EndlessWithoutWait>());
    tuner->options().TuneKfa = true;
    const std::map<int, QString> before = writableParams(*sim());
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QLatin1String("KFA")) && value(298) == 0; },
                         60000));
    const double from = clock.clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 60000)) << tuner->TuneStateEnumStr().toStdString();
    EXPECT_LT(clock.clock.nowMs() - from, 20000) << "within the bound of the whole run";
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessage(), QStringLiteral("StoppingForError Error tuning Kfa: The run did not finish within 20 s ERROR"));
    ticks(4);
    EXPECT_FALSE(node()->EnableReq());
    expectAllBackAsBefore(before, writableParams(*sim()), false);
}

TEST_F(RunEnd, AStopEndsAResonanceMoveStartedOutsideARun) {
    load();
    node()->setEnableReq(true);
    ticks(10);
    tuner->PerformResonMove();
    double low = value(68), high = low;
    for (int i = 0; i < 60; ++i) {
        ticks();
        low = std::min(low, value(68));
        high = std::max(high, value(68));
    }
    ASSERT_GT(high - low, 100) << "the resonance move runs";
    tuner->StopTuning();
    ticks(10); // the stop's deceleration
    const double stoppedAt = value(68);
    ticks(60);
    EXPECT_NEAR(value(68), stoppedAt, 5) << "the move goes on after the stop";
}

// ---------------------------------------------------------------------------
// Every writable parameter before and after each end of a run
// ---------------------------------------------------------------------------

TEST_F(RunEnd, EveryEndOfARunUnderAFaultPutsBackEveryWritableParameterAlsoOverAPowerCycle) {
    const std::set<int> gains(std::begin(kGains), std::end(kGains));
    const struct {
        const char* what;
        const char* state;                 ///< the fault comes in this state (with `when` true)
        std::function<bool(RunEnd&)> when;
        bool paused;                       ///< the run is paused before the fault
        std::function<void(RunEnd&)> fault;
        bool error;                        ///< the run ends in ERROR (else a stop by the user)
        std::set<int> refused;             ///< still refused once the run has ended, accepted later
    } cases[] = {
        {"a node reset while KV_KP searches", "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, false,
         [](RunEnd& t) { t.node()->ResetNode(); }, true, {}},
        {"a node reset while the run is paused", "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, true,
         [](RunEnd& t) { t.node()->ResetNode(); }, true, {}},
        {"a stop by the user while the node resets (the wizard let go on the reset)", "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, true,
         [](RunEnd& t) {
             t.sim()->beginReset();
             t.tuner->StopTuning();
             t.sim()->finishReset();
         },
         true, {}},
        {"a node reset that the main window answers by letting go of the node", "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, false,
         [](RunEnd& t) {
             t.sim()->beginReset();
             t.tuner->ClearRefs(); // bound again once the node answers (below)
             t.sim()->finishReset();
         },
         true, {}},
        {"every gain write refused while KV_KP searches, accepted again after the run", "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, false,
         [](RunEnd& t) {
             for (int n : kGains)
                 t.sim()->failWrite(n, netlib::NetErrors::WriteFailed);
         },
         true, {1, 296, 298, 295, 297, 10, 5, 4, 6, 7, 8, 354, 49}},
        {"the tracking limit refused while the run completes, accepted again", "INIT: INIT",
         [](RunEnd&) { return true; }, false,
         [](RunEnd& t) { t.sim()->failWrite(23, netlib::NetErrors::WriteFailed); }, true, {23}},
        {"Esc while the run is paused", "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, true,
         [](RunEnd& t) { t.node()->Motion()->NodeStop(17); }, true, {}},
        {"the drive shuts down while the run is paused", "KI_KNV: INCR KI ZERO RING",
         [](RunEnd& t) { return t.value(296) == t.value(295); }, true,
         [](RunEnd& t) { t.sim()->latchAlert(QStringLiteral("Over Current")); }, true, {}},
        {"a stop by the user while the run is paused", "KV_KP: INCR KP RING",
         [](RunEnd& t) { return t.value(298) == 0 && t.value(10) == 0; }, true,
         [](RunEnd& t) { t.tuner->StopTuning(); }, false, {}},
        {"a stop by the user while KI_KNV runs", "KI_KNV: INCR KI ZERO RING",
         [](RunEnd& t) { return t.value(296) == t.value(295); }, false,
         [](RunEnd& t) { t.tuner->StopTuning(); }, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        freshCase();
        load();
        startGains();
        TunerOptions& o = tuner->options();
        o.TuneKvKp = o.TuneKiKnv = QString::fromLatin1(c.state) != QLatin1String("INIT: INIT");
        const std::map<int, QString> before = writableParams(*sim());
        const bool enabledBefore = node()->EnableReq();
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntilState(QString::fromLatin1(c.state))) << stopMessage().toStdString();
        ASSERT_TRUE(runUntil([&] { return c.when(*this) || ended(); }, 120000));
        ASSERT_FALSE(ended()) << stopMessage().toStdString();
        if (c.paused) {
            tuner->PauseTuning();
            ticks(5);
        } else if (!c.refused.empty()) {
            ticks(1);
        }
        c.fault(*this);
        EXPECT_TRUE(runUntil([&] { return ended(); }, 120000)) << "the run is over";
        EXPECT_EQ(tuner->RunState(), c.error ? 5 : 0) << stopMessage().toStdString();
        if (c.error) {
            EXPECT_TRUE(stopMessage().startsWith(QStringLiteral("StoppingForError Error ")))
                << "the message names the phase: " << stopMessage().toStdString();
        }
        if (QString::fromLatin1(c.what).contains(QLatin1String("reset")))
            EXPECT_TRUE(stopMessage().contains(QStringLiteral(": Node reset during the run"))) << stopMessage().toStdString();
        // The node answers again (after its reset, with its alert cleared), and is bound.
        ASSERT_TRUE(runUntil([&] { return node()->IsOnline() && node()->NodeState() != 8; }, 10000));
        if (!tuner->context().drive()) tuner->NetRefs(node(), net.get());
        ticks(10);
        if (node()->AlertPresent() || node()->NodeState() == 4) {
            node()->ClearNodeAlerts();
            node()->Motion()->NodeStop(248);
        }
        ticks(10);
        EXPECT_EQ(node()->EnableReq(), enabledBefore) << "the enable request";
        if (!c.refused.empty()) {
            expectAllBackAsBefore(before, writableParams(*sim()), !c.error, c.refused);
            EXPECT_TRUE(tuner->runControl().putBackPending()) << "the refused values wait";
            sim()->clearFaults();
            ticks(2);
        }
        EXPECT_FALSE(tuner->runControl().putBackPending());
        expectAllBackAsBefore(before, writableParams(*sim()), !c.error);
        // What the node keeps over a power cycle is as before too.
        ASSERT_NO_FATAL_FAILURE(powerCycle());
        expectAllBackAsBefore(before, writableParams(*sim()), !c.error);
    }
}

// ---------------------------------------------------------------------------
// Faults injected at a random tick of full runs on the shipped loads
// ---------------------------------------------------------------------------

TEST_F(RunEnd, FaultsAtRandomTicksOfFullRunsEndEachRunAndLeaveNoTestSettingOnceTheNodeAnswers) {
    enum class Fault { CablePulled, NodeSilent, NodeReset, WritesRefused };
    const struct {
        const char* load;
        double strokeMin, strokeMax;
    } loads[] = {{"built-in", -8000, 8000},          {"inertia-mismatch", -8000, 8000},
                 {"resonance-250", -500, 500},       {"resonance-700", -8000, 8000},
                 {"varying-stiffness", -32000, 0},   {"high-friction", -8000, 8000}};
    const Fault faults[] = {Fault::CablePulled, Fault::NodeSilent, Fault::NodeReset, Fault::WritesRefused};
    const char* const faultNames[] = {"cable pulled", "node silent", "node reset", "writes refused"};
    std::mt19937 rng(45);
    int trial = 0;
    for (const auto& l : loads) {
        for (int k = 0; k < 3; ++k, ++trial) {
            const Fault fault = faults[trial % 4];
            const int atTick = std::uniform_int_distribution<int>(20, 3600)(rng);
            SCOPED_TRACE(QStringLiteral("%1, %2 at tick %3").arg(QLatin1String(l.load), QLatin1String(faultNames[trial % 4])).arg(atTick).toStdString());
            freshCase();
            load(QString::fromLatin1(l.load), l.strokeMin, l.strokeMax);
            TunerOptions& o = tuner->options();
            o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv =
                o.TuneKfj = true;
            param(102)->Value()->setDblValue(15000000);
            const Settings before = read();
            tuner->SaveTuning();
            tuner->StartTuning();
            for (int t = 0; t < atTick && !ended(); ++t)
                ticks();
            if (ended()) {
                // The run completed before the fault: nothing to judge here.
                EXPECT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();
                continue;
            }
            const QString stateAtFault = tuner->TuneStateEnumStr();
            RecordProperty(QStringLiteral("trial%1").arg(trial).toStdString(), stateAtFault.toStdString());
            switch (fault) {
            case Fault::CablePulled:
                hub()->setCablePulled(true);
                break;
            case Fault::NodeSilent:
                sim()->setCommLost(true);
                break;
            case Fault::NodeReset:
                node()->ResetNode();
                break;
            case Fault::WritesRefused:
                for (int n : kGains)
                    sim()->failWrite(n, netlib::NetErrors::WriteFailed);
                break;
            }
            // Every wait of a run has its watchdog (the longest is the RMS level's 60 s); a refused
            // write ends the run at the phase's next gain write (a traverse of RESON writes none).
            const double limitSec = fault == Fault::WritesRefused ? 600 : TunerWatchdog::kRmsLevelSec + 10;
            ASSERT_TRUE(runUntil([&] { return ended(); }, 1000 * limitSec))
                << "still " << tuner->TuneStateEnumStr().toStdString() << " (fault in "
                << stateAtFault.toStdString() << ")";
            EXPECT_EQ(tuner->RunState(), 5) << "fault in " << stateAtFault.toStdString();
            EXPECT_FALSE(stopMessage().isEmpty());
            ticks(10);
            hub()->setCablePulled(false);
            sim()->setCommLost(false);
            sim()->clearFaults();
            ASSERT_TRUE(runUntil([&] { return node()->IsOnline() && node()->IsReady(); }, 10000));
            ticks(10);
            EXPECT_FALSE(tuner->runControl().putBackPending());
            // A gain the motor refused to take back keeps what it had; everything else is back.
            if (fault == Fault::WritesRefused)
                expectBackAsBefore(before, {1, 296, 298, 295, 297, 10, 5, 4, 6, 7, 8, 354, 49});
            else
                expectBackAsBefore(before);
        }
    }
}

} // namespace
