// Every way a procedure of the tuner can end, on two loads: a full run started as
// the wizard starts it (its area page has written the start gains), the monitor's
// Kv/Kp Test, a run started again after one the user stopped with Esc, a run started
// again while a refused put-back is still held, and the wizard's pages left without
// a run; each ended by completion, an error, the user's stop, Esc, the program
// closing, a node reset, a power loss, a pulled cable or a refusal that heals. Each
// row compares every writable parameter before and after, live and over a power
// cycle; what may differ (the declared results) is listed in support/WritableParams.h.

#include "TunerFixture.h"
#include "support/WritableParams.h"

#include "halvane/tuner/PhaseInfo.h"
#include "halvane/tuner/RunControl.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <tuple>

using namespace halvane;
using testsupport::MayDiffer;
using testsupport::writableParams;

namespace {

enum class Proc { FullRun, KvKpTest, RunAgain, RunAgainHeld, PagesLeft };
enum class End { Complete, Error, UserStop, Esc, Close, NodeReset, PowerLoss, Cable, RefusalHeals };

const char* procName(Proc p) {
    switch (p) {
    case Proc::FullRun: return "full run";
    case Proc::KvKpTest: return "Kv/Kp Test";
    case Proc::RunAgain: return "run again after Esc";
    case Proc::RunAgainHeld: return "run again with a put-back held";
    case Proc::PagesLeft: return "wizard pages left without a run";
    }
    return "";
}

const char* endName(End e) {
    switch (e) {
    case End::Complete: return "complete";
    case End::Error: return "error (alert)";
    case End::UserStop: return "user stop";
    case End::Esc: return "Esc";
    case End::Close: return "close";
    case End::NodeReset: return "node reset";
    case End::PowerLoss: return "power loss";
    case End::Cable: return "cable";
    case End::RefusalHeals: return "refusal that heals";
    }
    return "";
}

/// endName as a test row's name (letters and digits only).
std::string endRowName(End e) {
    std::string name = endName(e);
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
}

/// Every gain a run writes.
constexpr int kGains[] = {1, 4, 5, 6, 7, 8, 10, 49, 295, 296, 297, 298, 354};

/// What an end may leave changed: a completion keeps the gains of the phases that ran (KV_KP
/// without RESON also finds Kp0) and the bits of its completion; a stop by the user during
/// KV_KP the torque bias a full run measured before; every other end nothing.
MayDiffer mayDiffer(Proc p, End e) {
    const bool kvKpOnly = p == Proc::KvKpTest;
    if (p == Proc::PagesLeft) return {{}, {}, false};
    if (e == End::Complete)
        return kvKpOnly ? testsupport::completedRun({1, 295, 296, 7, 8, 354})
                        : testsupport::completedRun(std::set<int>(std::begin(kGains), std::end(kGains)));
    if (e == End::UserStop && p != Proc::PagesLeft && !kvKpOnly) return {{49}, {}};
    return {};
}

struct Load;

class EndTable : public tunertest::TunerFixture {
public:
    void row(const Load& l, Proc p, End e);
    /// A fresh network with the load, the travel, the user's values.
    void startOn(const Load& l);
    /// Every writable parameter as before but what is allowed, and each of exact at its value,
    /// live and after a power cycle.
    void expectAsBefore(const std::map<int, QString>& before, const MayDiffer& allowed,
                        const std::map<int, double>& exact = {});
    netlib::sim::SimHub* hub() const { return netlib::sim::SimControl::hub(*net, 3); }
    /// A tuned motor: every gain a phase zeroes above 0, the user's E-stop deceleration and tracking
    /// limit (not the counts per revolution INIT sets for its moves, so that its put-back shows).
    void userValues() {
        const std::pair<int, double> values[] = {{1, 15000}, {296, 6000}, {295, 4000}, {298, 3},  {297, 2},
                                                 {10, 500},  {4, 150},    {5, 2000},   {6, 9000}, {49, 7},
                                                 {102, 15000000}, {23, 6000}};
        for (const auto& [n, v] : values)
            param(n)->Value()->setDblValue(v);
    }
    /// Every phase option the descriptors name on, as the wizard's Run sets them, but the result's two
    /// steps (ResponseSteps): these runs end with the last tuning phase.
    void fullOptions() {
        for (const PhaseInfo* p : tuningPhaseInfos())
            if (p->option) tuner->options().*(p->option) = true;
        tuner->options().ResponseSteps = false;
        tuner->options().Defer0OSTuning = true;
    }
    void kvKpOptions() {
        onlyInit();
        tuner->options().TuneKvKp = true;
    }
    /// The wizard: the journal of the user's values, the area page's start gains, Run.
    void wizardRun() {
        fullOptions();
        tuner->SaveTuning();
        tuner->SetInitGains();
        ticks(2);
        tuner->StartTuning();
    }
    /// The monitor's Kv/Kp Test.
    void kvKpTest() {
        kvKpOptions();
        tuner->SaveTuning();
        tuner->StartTuning();
    }
    void clearStop() {
        node()->ClearNodeAlerts();
        node()->Motion()->NodeStop(248);
    }

    /// The procedure up to the moment of its end (a run: KV_KP searching).
    void begin(Proc p) {
        switch (p) {
        case Proc::FullRun:
            wizardRun();
            break;
        case Proc::KvKpTest:
            kvKpTest();
            break;
        case Proc::RunAgain:
            kvKpTest();
            ASSERT_TRUE(toKvKpSearch());
            node()->Motion()->NodeStop(17);
            ASSERT_TRUE(runUntil([&] { return ended(); }, 10000));
            ticks(5);
            clearStop();
            ticks(5);
            wizardRun();
            break;
        case Proc::RunAgainHeld:
            kvKpTest();
            ASSERT_TRUE(toKvKpSearch());
            sim()->failWrite(296, netlib::NetErrors::WriteFailed);
            tuner->StopTuning();
            ticks(5);
            ASSERT_TRUE(tuner->runControl().putBackPending());
            // Run pressed while Kp-out is not back yet; the refusal heals a little later.
            wizardRun();
            ticks(5);
            sim()->clearFaults();
            ticks(2);
            if (tuner->RunState() != 1) wizardRun();
            break;
        case Proc::PagesLeft:
            fullOptions();
            tuner->SaveTuning();
            tuner->SetInitGains();
            ticks(5);
            return;
        }
        if (p != Proc::PagesLeft) ASSERT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
    }

    /// Brings about one of the four ends every procedure has (complete, error, Stop, Esc).
    void endBy(End e) {
        switch (e) {
        case End::Complete:
            break;
        case End::Error:
            ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
            break;
        case End::UserStop:
            tuner->StopTuning(); // Stop, or the wizard's Cancel, Back or close
            break;
        case End::Esc:
            node()->Motion()->NodeStop(17);
            break;
        default:
            FAIL() << "not an end every procedure has";
        }
    }

    /// The end e; returns once the run is over and the node answers, bound again.
    void finish(Proc p, End e) {
        const bool run = p != Proc::PagesLeft;
        if (run && e != End::Complete) ASSERT_TRUE(toKvKpSearch()) << tuner->stopReason().toStdString();
        switch (e) {
        case End::Complete:
        case End::Error:
        case End::UserStop:
        case End::Esc:
            ASSERT_NO_FATAL_FAILURE(endBy(e));
            break;
        case End::Close:
            tuner->ClearRefs();
            break;
        case End::NodeReset:
            node()->ResetNode();
            ticks(2);
            if (!run) tuner->StopTuning(); // the wizard closes on the reset
            break;
        case End::PowerLoss:
            sim()->setPoweredOff(true);
            ticks(10);
            if (!run) tuner->StopTuning(); // the wizard is closed meanwhile
            sim()->setPoweredOff(false);
            break;
        case End::Cable:
            hub()->setCablePulled(true);
            ticks(10);
            if (!run) tuner->StopTuning();
            ticks(10);
            hub()->setCablePulled(false);
            break;
        case End::RefusalHeals:
            for (int n : kGains)
                sim()->failWrite(n, netlib::NetErrors::WriteFailed);
            break;
        }
        ASSERT_TRUE(runUntil([&] { return ended(); }, 1200000)) << tuner->TuneStateEnumStr().toStdString();
        ticks(5);
        if (e == End::RefusalHeals) sim()->clearFaults();
        ASSERT_TRUE(runUntil([&] { return node()->IsOnline() && node()->NodeState() != 8; }, 10000));
        if (e != End::Close && !tuner->context().drive()) tuner->NetRefs(node(), net.get());
        ticks(10);
        clearStop();
        ticks(10);
    }
};

struct Load {
    const char* name;
    double strokeMin, strokeMax;
};

void EndTable::startOn(const Load& l) {
    TearDown();
    SetUp();
    start(QString::fromLatin1(l.name) == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                                   : netlib::sim::Scenario::load(QString::fromLatin1(l.name)));
    tuner->options() = TunerOptions();
    setStroke(l.strokeMin, l.strokeMax);
    userValues();
    ticks(2);
}

void EndTable::expectAsBefore(const std::map<int, QString>& before, const MayDiffer& allowed,
                              const std::map<int, double>& exact) {
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "live" : "after a power cycle");
        if (pass == 1) ASSERT_NO_FATAL_FAILURE(powerCycle());
        testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), allowed);
        for (const auto& [n, v] : exact)
            EXPECT_EQ(value(n), v) << "P" << n << ": the value found";
    }
}

/// One row: the procedure on the load, its end, and every writable parameter compared.
void EndTable::row(const Load& l, Proc p, End e) {
    SCOPED_TRACE(std::string(l.name) + ", " + procName(p) + ", " + endName(e));
    ASSERT_NO_FATAL_FAILURE(startOn(l));
    const std::map<int, QString> before = writableParams(*sim());
    const bool enabledBefore = node()->EnableReq();
    ASSERT_NO_FATAL_FAILURE(begin(p));
    ASSERT_NO_FATAL_FAILURE(finish(p, e));
    EXPECT_EQ(tuner->RunState(),
              e == End::Complete ? 2 : e == End::UserStop || e == End::Close || p == Proc::PagesLeft ? 0 : 5)
        << tuner->stopReason().toStdString();
    EXPECT_FALSE(tuner->runControl().putBackPending());
    EXPECT_EQ(node()->EnableReq(), enabledBefore) << "as enabled as before";
    const MayDiffer allowed = mayDiffer(p, e);
    testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), allowed);
    ASSERT_NO_FATAL_FAILURE(powerCycle());
    SCOPED_TRACE("after a power cycle");
    testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), allowed);
}

TEST_F(EndTable, EveryProcedureEndedAnyWayLeavesEveryWritableParameterAsTheUserHadItAlsoOverAPowerCycle) {
    const Load loads[] = {{"built-in", -8000, 8000}, {"high-friction", -8000, 8000}};
    const Proc procs[] = {Proc::FullRun, Proc::KvKpTest, Proc::RunAgain, Proc::RunAgainHeld, Proc::PagesLeft};
    const End ends[] = {End::Complete,  End::Error,     End::UserStop, End::Esc,         End::Close,
                        End::NodeReset, End::PowerLoss, End::Cable,    End::RefusalHeals};
    for (const Load& l : loads)
        for (Proc p : procs)
            for (End e : ends) {
                // Without a run there is nothing to complete, fail, stop with Esc or refuse.
                if (p == Proc::PagesLeft &&
                    (e == End::Complete || e == End::Error || e == End::Esc || e == End::RefusalHeals))
                    continue;
                row(l, p, e);
            }
}

// ---------------------------------------------------------------------------
// Stops late in a full run: a result found by one phase meets a later phase's
// test value (KI_KNV runs Kp-out at Kp0, the feed-forward captures run Ki-out at 0)
// ---------------------------------------------------------------------------

const Load kLoads[] = {{"built-in", -8000, 8000}, {"high-friction", -8000, 8000}};

/// The states a full run enters, counted from INIT (the built-in load enters 41, the
/// high-friction one 38; a row past the run's last state is skipped). The rows run from INIT's
/// first tick on to the last state before KFJ's cleanup, and past it to the completion when a
/// phase follows KFJ.
constexpr int kStatesOfAFullRun = 41;

class LateStops : public EndTable, public ::testing::WithParamInterface<std::tuple<int, bool, int>> {};

TEST_P(LateStops, AStopKeepsTheValuesTheFinishedPhasesFoundAndEscKeepsNothing) {
    const auto [loadIndex, esc, k] = GetParam();
    ASSERT_NO_FATAL_FAILURE(startOn(kLoads[loadIndex]));
    const std::map<int, QString> before = writableParams(*sim());
    const bool enabledBefore = node()->EnableReq();
    wizardRun();
    ASSERT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
    // The results of each phase as they are when it ends (the next phase starts on the tick after).
    std::map<int, double> found;
    int major = tuner->runControl().majorStateIndex();
    QString state = tuner->TuneStateEnumStr();
    int entered = 1;
    const auto tick = [&] {
        ticks();
        const int now = tuner->runControl().majorStateIndex();
        if (now != major)
            for (const PhaseInfo* info : tuningPhaseInfos())
                if (info->state == major)
                    for (int n : info->results)
                        found[n] = value(n);
        major = now;
        if (tuner->TuneStateEnumStr() != state) {
            state = tuner->TuneStateEnumStr();
            ++entered;
        }
    };
    while (entered < k && !ended())
        tick();
    const auto completed = [&] { return ended() || state.startsWith(QLatin1String("COMPLETE")); };
    if (completed() || state.startsWith(QLatin1String("KFJ: CLEANUP")))
        GTEST_SKIP() << "the run enters " << entered << " states: " << state.toStdString();
    // In a feed-forward phase: the moment a move is captured with Ki-out at its test value 0.
    const QString at = state;
    if (at.startsWith(QLatin1String("KF")))
        for (int i = 0; i < 400 && state == at && value(298) != 0 && !ended(); ++i)
            tick();
    if (completed()) GTEST_SKIP() << "the run completes in " << at.toStdString();
    SCOPED_TRACE(state.toStdString() + (esc ? ", Esc" : ", Stop") + ", Kp-out " + std::to_string(value(296)) +
                 ", Ki-out " + std::to_string(value(298)));
    if (esc)
        node()->Motion()->NodeStop(17);
    else
        tuner->StopTuning();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 10000));
    ticks(5);
    clearStop();
    ticks(10);
    EXPECT_EQ(tuner->RunState(), esc ? 5 : 0) << tuner->stopReason().toStdString();
    EXPECT_FALSE(tuner->runControl().putBackPending());
    EXPECT_EQ(node()->EnableReq(), enabledBefore);
    if (esc) {
        expectAsBefore(before, {});
        return;
    }
    // A stop keeps what the finished phases found and nothing else; Kp-out and Ki-out as found,
    // never the test value a later phase runs them at.
    MayDiffer allowed;
    for (int n : kGains)
        allowed.params.insert(n);
    std::map<int, double> exact;
    for (int n : {296, 298})
        if (found.count(n)) exact[n] = found[n];
    expectAsBefore(before, allowed, exact);
}

INSTANTIATE_TEST_SUITE_P(EveryStateOfAFullRun, LateStops,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Bool(),
                                            ::testing::Range(2, kStatesOfAFullRun - 1)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == 0 ? "BuiltIn" : "HighFriction") +
                                    (std::get<1>(info.param) ? "Esc" : "Stop") + "InState" +
                                    std::to_string(std::get<2>(info.param));
                         });

// ---------------------------------------------------------------------------
// Other operating modes, the motor disabled or enabled by the user
// ---------------------------------------------------------------------------

enum class ModeProc { WizardRun, KvKpTest, TuneTrq };
std::string modeRowName(const ::testing::TestParamInfo<std::tuple<int, bool, ModeProc, End>>& info) {
    static const char* const procs[] = {"WizardRun", "KvKpTest", "TuneTrq"};
        return "Mode" + std::to_string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "Enabled" : "Disabled") +
           procs[int(std::get<2>(info.param))] + endRowName(std::get<3>(info.param));
}

class OperatingModes : public EndTable,
                       public ::testing::WithParamInterface<std::tuple<int, bool, ModeProc, End>> {};

TEST_P(OperatingModes, EveryEndCompletesAndPutsTheModeBack) {
    const auto [mode, enabled, proc, end] = GetParam();
    ASSERT_NO_FATAL_FAILURE(startOn(kLoads[0]));
    netlib::FieldObj* modeField = param(171)->Field(QStringLiteral("Operational Mode"));
    ASSERT_NE(modeField, nullptr);
    modeField->setFieldVal(mode);
    if (enabled) {
        node()->setEnableReq(true);
        ASSERT_TRUE(runUntil([&] { return node()->IsEnabled(); }));
    }
    ticks(2);
    const std::map<int, QString> before = writableParams(*sim());
    std::set<int> gains;
    switch (proc) {
    case ModeProc::WizardRun:
        // The wizard keeps the motor enabled after a completed run, for its jog page.
        wizardRun();
        journal().keepOnCompletion(QString::fromLatin1(MotorJournal::kEnableKey));
        gains = std::set<int>(std::begin(kGains), std::end(kGains));
        break;
    case ModeProc::KvKpTest:
        kvKpTest();
        gains = {1, 295, 296, 7, 8, 354};
        break;
    case ModeProc::TuneTrq:
        tuner->TuneTrq();
        gains = {7, 8, 354};
        break;
    }
    ASSERT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
    if (end != End::Complete)
        ASSERT_TRUE(runUntil(
            [&] {
                return ended() || (tuner->runControl().majorStateIndex() > 3 && value(298) == 0) ||
                       tuner->TuneStateEnumStr().startsWith(QLatin1String("TRQ: "));
            },
            600000));
    ASSERT_NO_FATAL_FAILURE(endBy(end));
    ASSERT_TRUE(runUntil([&] { return ended(); }, 1200000));
    ticks(5);
    EXPECT_EQ(tuner->RunState(), end == End::Complete ? 2 : end == End::UserStop ? 0 : 5)
        << tuner->stopReason().toStdString();
    if (proc == ModeProc::WizardRun && end == End::Complete) {
        EXPECT_TRUE(node()->EnableReq()) << "left enabled for the jog page";
        node()->setEnableReq(false); // its Disable button
        ticks(2);
    }
    clearStop();
    if (enabled && !node()->EnableReq()) node()->setEnableReq(true); // an alert's disable, cleared
    ticks(10);
    EXPECT_FALSE(tuner->runControl().putBackPending()) << journal().notBackText().toStdString();
    EXPECT_EQ(node()->EnableReq(), enabled);
    MayDiffer allowed = end == End::Complete ? testsupport::completedRun(gains)
                        : end == End::UserStop ? MayDiffer{gains, {}}
                                                   : MayDiffer{};
    // The user's enable itself is not kept over a power cycle.
    if (enabled) allowed.params.insert({265, 407});
    expectAsBefore(before, allowed);
}

INSTANTIATE_TEST_SUITE_P(Modes7And8, OperatingModes,
                         ::testing::Combine(::testing::Values(7, 8), ::testing::Bool(),
                                            ::testing::Values(ModeProc::WizardRun, ModeProc::KvKpTest,
                                                              ModeProc::TuneTrq),
                                            ::testing::Values(End::Complete, End::UserStop, End::Esc,
                                                              End::Error)),
                         modeRowName);

// ---------------------------------------------------------------------------
// A completion that cannot finish
// ---------------------------------------------------------------------------

/// The parameter the node refuses from the start of the run's last phase (the composed list's) until
/// the run has ended; for a setting a phase before writes for its own tests, not before that phase has
/// put it back (the state named, empty: none).
struct Refusal {
    int param;
    const char* notBefore;
};

class RefusedCompletion : public EndTable, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedCompletion, KeepsNothingOfTheRunAndNamesWhatDidNotGoBack) {
    const int refused = GetParam().param;
    const QString notBefore = QLatin1String(GetParam().notBefore);
    ASSERT_NO_FATAL_FAILURE(startOn(kLoads[0]));
    const std::map<int, QString> before = writableParams(*sim());
    wizardRun();
    const PhaseInfo& last = lastPhaseOf(tuner->options());
    const auto reached = [&](const QString& state) {
        return runUntil([&] { return ended() || tuner->TuneStateEnumStr().startsWith(state); }, 600000);
    };
    if (!notBefore.isEmpty()) ASSERT_TRUE(reached(notBefore));
    ASSERT_TRUE(reached(QString::fromLatin1(last.name) + QLatin1Char(':')));
    ASSERT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
    sim()->failWrite(refused, netlib::NetErrors::WriteFailed);
    ASSERT_TRUE(runUntil([&] { return ended(); }, 600000));
    ticks(5);
    const QString reason = tuner->stopReason();
    EXPECT_EQ(tuner->RunState(), 5) << reason.toStdString();
    const QString after = QLatin1String(last.errorName);
    EXPECT_TRUE(reason.startsWith(QStringLiteral("Error completing the run after %1: ").arg(after)))
        << reason.toStdString();
    // The setting as the windows name it: "Position Gain (Kp, P296)".
    const QString label = MotorJournal::labelOf(*node()->Param(refused));
    EXPECT_TRUE(reason.contains(QStringLiteral("Not back in the motor yet (refused): %1;").arg(label)))
        << reason.toStdString();
    EXPECT_EQ(journal().notBack(), QStringList{label});
    sim()->clearFaults();
    ticks(5);
    clearStop();
    ticks(10);
    EXPECT_FALSE(tuner->runControl().putBackPending());
    EXPECT_FALSE(node()->EnableReq());
    // Nothing of the run: no gain, no bit of its completion.
    expectAsBefore(before, {});
}

// Kp-out and Kv (found gains), the polling interval (a test setting of INIT) and the tracking limit
// (a test setting of INIT that KFJ writes for its moves: refused once KFJ's cleanup has begun).
INSTANTIATE_TEST_SUITE_P(AWriteRefused, RefusedCompletion,
                         ::testing::Values(Refusal{296, ""}, Refusal{1, ""}, Refusal{187, ""},
                                           Refusal{23, "KFJ: CLEANUP"}),
                         [](const auto& info) { return "P" + std::to_string(info.param.param); });

// ---------------------------------------------------------------------------
// A hand edit during a run, for each end: refused while the run holds the setting (a window
// never changes it under the run), taken once the run has ended, and kept
// ---------------------------------------------------------------------------

class HandEdit : public EndTable, public ::testing::WithParamInterface<std::tuple<End, int>> {};

TEST_P(HandEdit, IsRefusedWhileTheRunHoldsTheSettingAndStaysOnceTheRunHasEnded) {
    const auto [e, n] = GetParam();
    ASSERT_NO_FATAL_FAILURE(startOn(kLoads[0]));
    const std::map<int, QString> before = writableParams(*sim());
    // The user's edit, as a window's editor makes it.
    const double edited = n == 1 ? 33333 : 5000;
    const auto edit = [&, n = n] {
        const netlib::UserEdit user;
        param(n)->Value()->setDblValue(edited, user);
    };
    wizardRun();
    ASSERT_TRUE(toKvKpSearch()) << tuner->stopReason().toStdString();
    const double duringRun = value(n);
    try {
        edit();
        ADD_FAILURE() << "the edit was taken during the run";
    } catch (const netlib::OutsideError& refusal) {
        EXPECT_EQ(refusal.number(), netlib::NetErrors::AccessDenied);
        // The setting as the windows show it: its description and its number.
        EXPECT_TRUE(refusal.description().contains(QStringLiteral("The tuner holds %1 until it ends")
                                                       .arg(n == 1 ? "Velocity Gain (Kv, P1)" : "Tracking Error Limit (P23)")))
            << refusal.description().toStdString();
    }
    EXPECT_EQ(value(n), duringRun) << "nothing written";
    ASSERT_NO_FATAL_FAILURE(endBy(e));
    ASSERT_TRUE(runUntil([&] { return ended(); }, 1200000));
    ticks(5);
    clearStop();
    ticks(5);
    EXPECT_EQ(tuner->RunState(), e == End::Complete ? 2 : e == End::UserStop ? 0 : 5)
        << tuner->stopReason().toStdString();
    EXPECT_FALSE(tuner->runControl().putBackPending());
    // Once the run has ended the same edit is taken, and nothing writes over it.
    ASSERT_NO_THROW(edit());
    ticks(20);
    MayDiffer allowed = mayDiffer(Proc::FullRun, e);
    allowed.params.insert(n);
    expectAsBefore(before, allowed, {{n, edited}});
}

INSTANTIATE_TEST_SUITE_P(EveryEnd, HandEdit,
                         ::testing::Combine(::testing::Values(End::Complete, End::UserStop, End::Esc, End::Error),
                                            // The tracking limit (a test setting) and Kv (a gain found).
                                            ::testing::Values(23, 1)),
                         [](const auto& info) {
                             return endRowName(std::get<0>(info.param)) + "P" + std::to_string(std::get<1>(info.param));
                         });

// The move settings and the stimulus generator a run holds: a user's edit of them is refused
// during the run (nothing written) and taken once it has ended.
TEST_F(EndTable, AnEditOfTheMoveSettingsOrTheGeneratorIsRefusedWhileTheRunHoldsThem) {
    ASSERT_NO_FATAL_FAILURE(startOn(kLoads[0]));
    netlib::MotionObj& motion = *node()->Motion();
    netlib::StimGenObj& gen = *node()->StimGen();
    const struct {
        const char* edit;
        const char* setting;
        std::function<void(const netlib::UserEdit&)> write;
    } rows[] = {
        {"move acceleration", "the move settings",
         [&](const netlib::UserEdit& u) { motion.setMoveAccel(motion.MoveAccel() + 1000, u); }},
        {"move velocity", "the move settings",
         [&](const netlib::UserEdit& u) { motion.setPosnMoveVel(motion.PosnMoveVel() + 1000, u); }},
        {"move setting 3", "the move settings",
         [&](const netlib::UserEdit& u) { motion.setMoveSetting3(motion.MoveSetting3() + 1, u); }},
        {"generator type", "the stimulus generator",
         [&](const netlib::UserEdit& u) { gen.SelectType(gen.StimType() == 6 ? 7 : 6, u); }},
        {"generator amplitude", "the stimulus generator",
         [&](const netlib::UserEdit& u) { gen.Amplitude()->Value()->setDblValue(gen.Amplitude()->raw() + 7, u); }},
        {"generator period", "the stimulus generator",
         [&](const netlib::UserEdit& u) { gen.Period()->Value()->setDblValue(gen.Period()->raw() + 7, u); }},
    };
    const auto state = [&] {
        std::map<int, QString> out = writableParams(*sim());
        const double others[] = {motion.MoveAccel(), motion.PosnMoveVel(), motion.MoveSetting3(),
                                 double(gen.StimType()), gen.Amplitude()->raw(), gen.Period()->raw()};
        for (int i = 0; i < 6; ++i) out[-1 - i] = QString::number(others[i], 'g', 17);
        return out;
    };
    wizardRun();
    ASSERT_TRUE(toKvKpSearch()) << tuner->stopReason().toStdString();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.edit);
        const auto during = state();
        try {
            const netlib::UserEdit user;
            row.write(user);
            ADD_FAILURE() << "the edit was taken during the run";
        } catch (const netlib::EditGuard::Refused& refusal) {
            EXPECT_EQ(refusal.number(), netlib::NetErrors::AccessDenied);
            EXPECT_TRUE(refusal.description().startsWith(
                QStringLiteral("The tuner holds %1 until it ends").arg(QLatin1String(row.setting))))
                << refusal.description().toStdString();
            EXPECT_TRUE(refusal.description().contains(QLatin1String(MotorJournal::kTunerEnding)));
        }
        EXPECT_EQ(state(), during) << "nothing written";
    }
    ASSERT_NO_FATAL_FAILURE(endBy(End::UserStop));
    ASSERT_TRUE(runUntil([&] { return ended(); }, 1200000));
    ticks(5);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.edit);
        const netlib::UserEdit user;
        EXPECT_NO_THROW(row.write(user)) << "taken once the run has ended";
    }
}

// ---------------------------------------------------------------------------
// Run again refused: nothing held, a calibration starts, a hand edit stays
// ---------------------------------------------------------------------------

TEST_F(EndTable, ARefusedRunAgainHoldsNothingSoACalibrationStartsAndAHandEditStays) {
    ASSERT_NO_FATAL_FAILURE(startOn(kLoads[0]));
    const std::map<int, QString> before = writableParams(*sim());
    kvKpTest();
    ASSERT_TRUE(toKvKpSearch());
    sim()->failWrite(296, netlib::NetErrors::WriteFailed);
    tuner->StopTuning();
    ticks(5);
    ASSERT_TRUE(tuner->runControl().putBackPending());
    // Run again (the monitor's and the wizard's): the snapshot, then the start, refused.
    events.clear();
    tuner->SaveTuning();
    tuner->StartTuning();
    EXPECT_EQ(tuner->RunState(), 0);
    ASSERT_EQ(events.size(), 1);
    EXPECT_TRUE(events[0].startsWith(QLatin1String("StartRefused The tuner has ended"))) << events[0].toStdString();
    EXPECT_TRUE(events[0].endsWith(QLatin1String("Not back in the motor yet: Position Gain (Kp, P296)"))) << events[0].toStdString();
    EXPECT_EQ(journal().heldLabels(), QStringList{QStringLiteral("Position Gain (Kp, P296)")}) << "only what waits";
    sim()->clearFaults();
    ticks(5);
    EXPECT_TRUE(journal().empty());
    // A calibration may start: no procedure holds the motor.
    ROSetupObj ro;
    ro.setJournals(&tuner->journals());
    ro.setNodeRef(node());
    ro.StartSetup();
    EXPECT_EQ(ro.SetupResult(), 2) << ro.LastErrStr().toStdString();
    ro.AbortSetup();
    ticks(5);
    // The user's own value, typed by hand, stays when the program closes and over a power cycle.
    param(1)->Value()->setDblValue(33333);
    tuner.reset();
    ticks(5);
    EXPECT_EQ(value(1), 33333);
    clearStop();
    ticks(5);
    expectAsBefore(before, MayDiffer{{1}, {}}, {{1, 33333}});
}

} // namespace
