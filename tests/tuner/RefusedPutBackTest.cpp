// A put-back counts as back only when the motor keeps the value too. The move
// settings a run holds go back through the motion interface, which shows in the move
// acceleration (P159) and velocity (P161) but is not kept over a power cycle; the run's
// test values of those parameters were kept. When the motor refuses the parameter's own
// write, the value it shows is not what it keeps: the value waits (or, refused for good,
// is named as not put back with the motor's reason) instead of counting as back. A user
// meets it by lowering the access level during a run: the motor then refuses every put-back
// of a setting above that level until the level is raised again.
// Every writable parameter of both motors is compared, live, kept and after a power cycle.

#include "TunerFixture.h"
#include "support/WritableParams.h"

#include "halvane/tuner/RunControl.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/sim/SimNode.h"

using namespace halvane;
using testsupport::keptParams;
using testsupport::MayDiffer;
using testsupport::writableParams;

namespace {

enum class Cause {
    RefusedForNow, ///< the motor refuses the write for now: it waits
    ReadOnly,      ///< the motor can never take it: named, not put back
    AccessLowered, ///< the user set the access level to 0 during the run: everything of level 1 and 2 waits
};
struct Case {
    int param; ///< the move setting refused as the run ends
    Cause cause;
    bool esc; ///< the run ends with Esc (an error), else with Stop
};

/// Both motors' writable parameters, live and kept.
struct Tables {
    std::map<int, QString> live1, kept1, live2, kept2;
};

class RefusedPutBack : public tunertest::TunerFixture {
public:
    /// The two motors themselves (a power cycle may list them at other places).
    netlib::sim::SimNode* axis[2] = {};
    Tables tables() const {
        return {writableParams(*axis[0]), keptParams(*axis[0]), writableParams(*axis[1]), keptParams(*axis[1])};
    }
    /// Every writable parameter of both motors as before, live and kept, but what motor 1 may have
    /// changed (a run ended on it; the other motor was never touched).
    void expectAsBefore(const Tables& before, const MayDiffer& allowed) const {
        const Tables now = tables();
        {
            SCOPED_TRACE("the run's motor, live");
            testsupport::expectAllBackAsBefore(*axis[0], before.live1, now.live1, allowed);
        }
        {
            SCOPED_TRACE("the run's motor, kept");
            testsupport::expectAllBackAsBefore(*axis[0], before.kept1, now.kept1, allowed);
        }
        const MayDiffer nothing{{}, {}, false};
        {
            SCOPED_TRACE("the other motor, live");
            testsupport::expectAllBackAsBefore(*axis[1], before.live2, now.live2, nothing);
        }
        {
            SCOPED_TRACE("the other motor, kept");
            testsupport::expectAllBackAsBefore(*axis[1], before.kept2, now.kept2, nothing);
        }
    }
    void row(const Case& c);
    /// As expectAsBefore, then again after both motors lost their power and got it back.
    void expectAsBeforeAlsoOverAPowerCycle(const Tables& before, const MayDiffer& allowed) {
        expectAsBefore(before, allowed);
        for (netlib::sim::SimNode* a : axis)
            a->setPoweredOff(true);
        ticks(10);
        for (netlib::sim::SimNode* a : axis)
            a->setPoweredOff(false);
        ASSERT_TRUE(runUntil([&] { return axis[0]->reachable() && axis[1]->reachable(); }, 10000));
        ticks(10);
        SCOPED_TRACE("after a power cycle");
        expectAsBefore(before, allowed);
    }
};

/// A KFV run on a fresh network, refused as it ends, and everything compared (a fatal failure ends
/// the row only).
void RefusedPutBack::row(const Case& c) {
    using namespace netlib::NetErrors;
    static const char* const causes[] = {"refused for now", "read-only", "access level lowered"};
    SCOPED_TRACE(QStringLiteral("P%1 %2, %3")
                     .arg(c.param)
                     .arg(QLatin1String(causes[int(c.cause)]), QLatin1String(c.esc ? "Esc" : "Stop"))
                     .toStdString());
    TearDown();
    SetUp();
    start();
    axis[0] = sim(1);
    axis[1] = sim(2);
    ASSERT_TRUE(axis[0] && axis[1]) << "two motors";
    onlyInit();
    tuner->options().TuneKfv = true;
    setStroke(-8000, 8000);
    for (const auto& [n, v] : {std::pair{1, 11250.0}, {296, 24000.0}, {295, 16000.0}, {298, 1.0}})
        param(n)->Value()->setDblValue(v);
    ticks(2);
    const Tables before = tables();
    const QString user = before.live1.at(c.param);

    tuner->SaveTuning();
    tuner->StartTuning();
    // The run has written its test moves' acceleration and velocity into the parameters: the motor
    // keeps them.
    const auto keptByRun = [&](int n) { return keptParams(*sim()).at(n) != before.kept1.at(n); };
    ASSERT_TRUE(runUntil([&] { return ended() || (keptByRun(159) && keptByRun(161)); }, 120000))
        << tuner->TuneStateEnumStr().toStdString();
    ASSERT_FALSE(ended()) << tuner->stopReason().toStdString();

    if (c.cause == Cause::AccessLowered)
        node()->Adapter()->setAccessLevel(0);
    else
        sim()->failWrite(c.param, c.cause == Cause::ReadOnly ? ReadOnly : WriteFailed);
    if (c.esc)
        node()->Motion()->NodeStop(17);
    else
        tuner->StopTuning();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 10000));
    ticks(5);
    // The motion interface put the user's value back in view, but not into what the motor keeps.
    EXPECT_EQ(writableParams(*sim()).at(c.param), user);
    EXPECT_NE(keptParams(*sim()).at(c.param), user);
    const QString label = MotorJournal::labelOf(*param(c.param));
    const QStringList notices = tuner->journals().takeNotices();
    MayDiffer allowed{{c.param}, {}};
    if (c.cause != Cause::ReadOnly) {
        // Refused for now: it waits, named, and nothing starts until it is back.
        if (c.cause == Cause::RefusedForNow) {
            EXPECT_EQ(journal().notBack(), QStringList{label});
            expectAsBefore(before, allowed);
        } else {
            EXPECT_TRUE(journal().notBack().contains(label)) << journal().notBackText().toStdString();
        }
        EXPECT_TRUE(tuner->runControl().putBackPending());
        EXPECT_TRUE(notices.isEmpty()) << notices.join(u'\n').toStdString();
        // The motor takes it once it no longer refuses it: everything is back, also over a power cycle.
        sim()->clearFaults();
        node()->Adapter()->setAccessLevel(2);
        node()->ClearNodeAlerts();
        node()->Motion()->NodeStop(248);
        ticks(10);
        EXPECT_FALSE(tuner->runControl().putBackPending()) << journal().notBackText().toStdString();
        allowed = MayDiffer{};
    } else {
        // Refused for good: nothing waits for it, and the user hears it was not put back and why.
        EXPECT_FALSE(tuner->runControl().putBackPending());
        ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
        const QStringList lines = notices.first().split(u'\n');
        ASSERT_EQ(lines.size(), 2) << notices.first().toStdString();
        EXPECT_EQ(lines[0], QStringLiteral("Not put back into %1 after an auto-tune run (the motor cannot take "
                                           "them; check these settings):")
                                .arg(journal().motorName()));
        EXPECT_EQ(lines[1], QStringLiteral("- %1: %2").arg(label, ErrorText(ReadOnly)));
        sim()->clearFaults();
        ticks(10);
    }
    expectAsBeforeAlsoOverAPowerCycle(before, allowed);
}

TEST_F(RefusedPutBack, ARefusedMoveSettingTheRunWroteIsNotBackUntilTheMotorKeepsIt) {
    const Case cases[] = {
        {159, Cause::RefusedForNow, false}, {161, Cause::RefusedForNow, false}, {159, Cause::RefusedForNow, true},
        {159, Cause::ReadOnly, false},      {161, Cause::ReadOnly, true},       {159, Cause::AccessLowered, false},
        {161, Cause::AccessLowered, true},
    };
    for (const Case& c : cases)
        row(c);
}

} // namespace
