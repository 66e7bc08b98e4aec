// What the end of a run leaves in the motor besides the values it shows: the move acceleration and
// velocity set through the motion interface alone (shown, not kept) go back both as they were shown
// and as they were kept, at every end and after a kill; an operating mode the motor refuses for the
// access level waits without its refusal raised again on every tick, and what the user reads of it
// names the access level; a run after the wizard's area page leaves "Optimizer Running" clear.

#include "RestartFixture.h"
#include "support/WritableParams.h"

#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

using namespace halvane;
using testsupport::writableParams;

namespace {

class PutBack : public tunertest::RestartFixture {
public:
    enum class End { Stop, Cancel, Kill };
    static const char* nameOf(End end) {
        return end == End::Stop ? "stopped" : end == End::Cancel ? "cancelled" : "killed";
    }
    /// The run under way ends: the user's Stop, Cancel, or the program killed (nothing it does on its
    /// way out reaches the motor) and a new one started.
    void endRun(End end) {
        if (end == End::Kill) {
            hub()->setCablePulled(true);
            endProgram();
            hub()->setCablePulled(false);
            ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
            newProgram();
        } else if (end == End::Stop) {
            tuner->StopTuning();
        } else {
            tuner->CancelTuning();
        }
        ASSERT_TRUE(runUntil([&] { return ended(); }, 20000));
        settle();
    }
    /// What the motor keeps of parameter n over a power cycle.
    double kept(int n) const { return sim()->committedValues().value(n, param(n)->raw()); }
    /// What a program puts back lands (the motor stopped, its alerts cleared).
    void settle() {
        ticks(10);
        node()->ClearNodeAlerts();
        node()->Motion()->NodeStop(248);
        ticks(10);
    }
};

TEST_F(PutBack, MoveSettingsSetThroughTheMotionInterfaceAloneAreShownAndKeptAsBeforeAtEveryEnd) {
    start();
    for (const End end : {End::Stop, End::Cancel, End::Kill}) {
        SCOPED_TRACE(nameOf(end));
        // Kept: 1,000,000 and 100,000; shown (the motor panel's move generator): half of each.
        param(159)->Value()->setDblValue(1000000);
        param(161)->Value()->setDblValue(100000);
        node()->Motion()->setMoveAccel(500000);
        node()->Motion()->setPosnMoveVel(50000);
        ticks(2);
        ASSERT_EQ(value(159), 500000);
        ASSERT_EQ(kept(159), 1000000);
        ASSERT_NO_FATAL_FAILURE(runToSearch());
        ASSERT_NO_FATAL_FAILURE(endRun(end));
        EXPECT_EQ(value(159), 500000);
        EXPECT_EQ(node()->Motion()->MoveAccel(), 500000);
        EXPECT_EQ(value(161), 50000);
        EXPECT_EQ(node()->Motion()->PosnMoveVel(), 50000);
        EXPECT_EQ(kept(159), 1000000);
        EXPECT_EQ(kept(161), 100000);
        ASSERT_NO_FATAL_FAILURE(powerCycle());
        EXPECT_EQ(value(159), 1000000);
        EXPECT_EQ(value(161), 100000);
    }
}

TEST_F(PutBack, AnOperatingModeRefusedForTheAccessLevelWaitsQuietlyAndTheTextsNameTheAccessLevel) {
    start();
    netlib::FieldObj* mode = param(171)->Field(QStringLiteral("Operational Mode"));
    ASSERT_NE(mode, nullptr);
    // The user's mode is not the run's (20).
    mode->setFieldVal(8);
    ticks(2);
    const std::map<int, QString> before = writableParams(*sim());
    ASSERT_NO_FATAL_FAILURE(runToSearch());
    ASSERT_EQ(mode->FieldVal(), 20);
    std::vector<std::int32_t> refused;
    QObject::connect(mode, &netlib::FieldObj::UpdateError,
                     [&](std::int32_t code, const QString&) { refused.push_back(code); });
    // Access > Locked during the run: its next write is refused, it ends in an error, and nothing of
    // it may go back for now.
    node()->Adapter()->setAccessLevel(0);
    ASSERT_TRUE(runUntil([&] { return ended(); }, 60000));
    ticks(200); // ten seconds of ticks, each trying again
    EXPECT_EQ(mode->FieldVal(), 20);
    ASSERT_EQ(refused.size(), 1u) << "the motor's refusal once, not again at each try";
    EXPECT_EQ(refused.front(), netlib::NetErrors::AccessDenied);
    EXPECT_TRUE(
        journal().notBackText().contains(QStringLiteral("Choose a higher access level in the Access menu")))
        << journal().notBackText().toStdString();
    EXPECT_TRUE(journal().notBack().contains(QStringLiteral("Operational Mode")));
    EXPECT_TRUE(
        tuner->stopReason().contains(QStringLiteral("the access level is too low; choose a higher one in the "
                                                    "Access menu")))
        << tuner->stopReason().toStdString();
    // The access level back: everything lands, the mode too.
    node()->Adapter()->setAccessLevel(2);
    settle();
    EXPECT_EQ(mode->FieldVal(), 8);
    EXPECT_EQ(refused.size(), 1u);
    testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), testsupport::MayDiffer{});
}

// The wizard's order: its area page writes the start gains ("Optimizer Running" among them) before Run
// holds the run's parameters, P168 whole among them. Whatever ends the run, "Optimizer Running" is clear
// after the put-back and everything is as before, live and over a power cycle.
TEST_F(PutBack, ARunAfterTheWizardsAreaPageLeavesEverythingAsBeforeAtEveryEnd) {
    start();
    const std::map<int, QString> before = writableParams(*sim());
    for (const End end : {End::Cancel, End::Stop, End::Kill}) {
        SCOPED_TRACE(nameOf(end));
        tuner->SetInitGains();
        ticks(2);
        halvane::TunerOptions& o = tuner->options();
        o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj =
            true;
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(toKvKpSearch()) << tuner->stopReason().toStdString();
        ASSERT_NO_FATAL_FAILURE(endRun(end));
        // A stop by the user keeps the gains found so far.
        const testsupport::MayDiffer found{
            end == End::Stop ? std::set<int>{1, 4, 5, 6, 7, 8, 10, 49, 295, 296, 297, 298, 354}
                             : std::set<int>{}};
        EXPECT_EQ(param(168)->Field(QStringLiteral("Optimizer Running"))->FieldVal(), 0);
        testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), found);
        ASSERT_NO_FATAL_FAILURE(powerCycle());
        testsupport::expectAllBackAsBefore(*sim(), before, writableParams(*sim()), found);
        // The next end starts from the user's values.
        for (const int n : found.params)
            param(n)->Value()->setDblValue(before.at(n).toDouble());
        ticks(2);
    }
}

} // namespace
