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

#include "halvane/tuner/RunControl.h"
#include "netlib/api/NetErrors.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

#include <map>
#include <set>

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
    netlib::sim::SimHub* hub() const { return netlib::sim::SimControl::hub(*net, 3); }
    bool ended() const { return tuner->RunState() != 1 && tuner->RunState() != 3; }
    /// A tuned motor: every gain a phase zeroes above 0, the user's E-stop deceleration.
    void userValues() {
        const std::pair<int, double> values[] = {{1, 15000}, {296, 6000}, {295, 4000}, {298, 3},  {297, 2},
                                                 {10, 500},  {4, 150},    {5, 2000},   {6, 9000}, {49, 7},
                                                 {102, 15000000}};
        for (const auto& [n, v] : values)
            param(n)->Value()->setDblValue(v);
    }
    void fullOptions() {
        TunerOptions& o = tuner->options();
        o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = true;
        o.Defer0OSTuning = true;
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
    /// Runs until KV_KP searches with its test values in (Ki-out and Knv at 0).
    bool toKvKpSearch() {
        return runUntil(
                   [&] {
                       return ended() || (tuner->TuneStateEnumStr() == QStringLiteral("KV_KP: INCR KP RING") &&
                                          value(298) == 0 && value(10) == 0);
                   },
                   600000) &&
               !ended();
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

    /// The end e; returns once the run is over and the node answers, bound again.
    void finish(Proc p, End e) {
        const bool run = p != Proc::PagesLeft;
        if (run && e != End::Complete) ASSERT_TRUE(toKvKpSearch()) << tuner->stopReason().toStdString();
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

/// One row: the procedure on the load, its end, and every writable parameter compared.
void EndTable::row(const Load& l, Proc p, End e) {
    SCOPED_TRACE(std::string(l.name) + ", " + procName(p) + ", " + endName(e));
    TearDown();
    SetUp();
    start(QString::fromLatin1(l.name) == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                                   : netlib::sim::Scenario::load(QString::fromLatin1(l.name)));
    tuner->options() = TunerOptions();
    tuner->setting(TunerSetting::StrokeMin)->Value()->setDblValue(l.strokeMin);
    tuner->setting(TunerSetting::StrokeMax)->Value()->setDblValue(l.strokeMax);
    userValues();
    ticks(2);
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

} // namespace
