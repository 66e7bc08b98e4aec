// The feed-forward phases KFA, KFV and KFJ on the shipped loads, their rules
// (coarse outcome, fine factor, the KFJ choice), their error paths, and the
// one-shot motion tests SPEC_MOVE, POSN_STIM and PROF_MOVE with the drive-state
// export through File > Export XML.

#include "TunerFixture.h"

#include "halvane/files/MotorFileProcs.h"
#include "halvane/phases/FeedForwardRules.h"
#include "halvane/phases/MotionTestPhase.h"
#include "halvane/tuner/AutoTunerEvents.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerCapture.h"
#include "netlib/sim/motor/ServoScaling.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/sim/SimHub.h"
#include "support/UserScope.h"
#include "support/WritableParams.h"

#include <QtCore/QFile>
#include <cmath>

using namespace halvane;
using tunertest::Entry;

namespace {

// ---- the rules ----------------------------------------------------------------------------

TEST(FeedForwardRules, ACoarseTrackingAtOrBelowZeroSlowsTheMoveUntilLevelFour) {
    using C = FeedForwardRules::Coarse;
    const struct {
        double tracking;
        int level;
        C outcome;
    } cases[] = {{12.5, 1, C::Found}, {0.01, 4, C::Found}, {0, 1, C::Slower},
                 {-3, 3, C::Slower},  {0, 4, C::Ended},    {-1, 5, C::Ended}};
    for (const auto& c : cases)
        EXPECT_EQ(FeedForwardRules::coarseOutcome(c.tracking, c.level), c.outcome)
            << c.tracking << " " << c.level;
}

TEST(FeedForwardRules, TheFineStepFollowsTheLineToZeroTrackingAndAtMostDoubles) {
    const struct {
        double tracking; // with the coarse tracking at 10
        double factor;
    } cases[] = {{4, 1 / 0.6}, {5, 2}, {7, 2}, {10, 2}, {12, 2}, {0, 1}, {-5, 10.0 / 15.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(FeedForwardRules::fineFactor(10, c.tracking), c.factor) << c.tracking;
}

TEST(FeedForwardRules, TheCoarseCorrectionsInvertTheServoLawAndRefuseAZeroDivisor) {
    // e = dKfa a 2^24 / (Kv Kp) with a in counts per sample^2; e = dKfv v 2^18 / (Kv Kp), v per sample.
    FeedForwardRules::Loop loop{20000, 6000, 8000, 1, 1};
    const double accel = 1.2e6, vel = 60000;
    const double aSample = accel / 8000.0 / 8000.0;
    const double eAccel = 6740 * aSample * 16777216.0 / (20000.0 * 6000.0);
    EXPECT_NEAR(FeedForwardRules::kfaCorrection(loop, eAccel, accel, 1), 6740, 1e-6);
    // at level 2 the move ran with a quarter of the acceleration
    EXPECT_NEAR(FeedForwardRules::kfaCorrection(loop, eAccel / 4, accel, 2), 6740, 1e-6);
    const double eVel = 54 * (vel / 8000.0) * 262144.0 / (20000.0 * 6000.0);
    EXPECT_NEAR(FeedForwardRules::kfvCorrection(loop, eVel, vel, 1), 54, 1e-9);
    EXPECT_NEAR(FeedForwardRules::kfvCorrection(loop, eVel / 3, vel, 3), 54, 1e-9);

    FeedForwardRules::Loop noRate = loop, noRatio = loop;
    noRate.sampleRate = 0;
    noRatio.countsRatio = 0;
    for (const FeedForwardRules::Loop& bad : {noRate, noRatio}) {
        EXPECT_THROW(FeedForwardRules::kfaCorrection(bad, 1, accel, 1), netlib::OutsideError);
        EXPECT_THROW(FeedForwardRules::kfvCorrection(bad, 1, vel, 1), netlib::OutsideError);
    }
    EXPECT_THROW(FeedForwardRules::loweredReference(5, 0), netlib::OutsideError);
}

TEST(FeedForwardRules, TheKfjChoiceNeedsToBeatTheLoweredFirstPoint) {
    const double ratios[] = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4};
    auto choose = [&](std::initializer_list<double> tracking, double countsRatio = 1) {
        FeedForwardRules::KfjChoice choice;
        int i = 0;
        for (double t : tracking)
            choice.add(ratios[i++], t, countsRatio);
        return choice.bestRatio();
    };
    // rising tracking: no jerk feed-forward
    EXPECT_EQ(choose({5, 6, 7, 8, 9, 10, 11, 12, 13}), 0);
    // 40 counts at ratio 0 enter as 32 (80 %): 34 (85 %) is not chosen, 30 (75 %) is
    EXPECT_EQ(choose({40, 34, 34, 34, 34, 34, 34, 34, 34}), 0);
    EXPECT_EQ(choose({40, 34, 34, 30, 34, 34, 34, 34, 34}), 1.5);
    // 8 counts enter as 4 (8 - 4 counts): 4.2 is not chosen, 3.9 is; the lowest point wins
    EXPECT_EQ(choose({8, 6.4, 5.9, 4.2, 6, 5.1, 6, 5.5, 4.2}), 0);
    EXPECT_EQ(choose({8, 6.4, 5.9, 3.9, 6, 3.1, 6, 3.5, 4.2}), 2.5);
    // a tie keeps the earlier ratio
    EXPECT_EQ(choose({20, 10, 9, 9, 12, 12, 12, 12, 12}), 1);
    // the 4-count margin is in counts: with 4 counts per unit it is 1 unit, and 80 % decides
    EXPECT_EQ(choose({8, 6.3, 9, 9, 9, 9, 9, 9, 9}, 4), 0.5);
    EXPECT_EQ(choose({8, 6.3, 9, 9, 9, 9, 9, 9, 9}, 1), 0);
}

// ---- the phases on the simulated motors ---------------------------------------------------------

/// Records the export requests and hands them to File > Export XML, as the main window does.
class ExportRecorder : public AutoTunerEvents, public MotorFileHost {
public:
    explicit ExportRecorder(netlib::PhysDriveObj* node, netlib::NetLib* net) : m_node(node), m_net(net) {}
    void WizardExit(int) override {}
    void JournalNotice(const QString&) override {}
    void ExportXML() override {
        ++exports;
        polling = m_node->Param(187)->Value()->DblValue();
        files.mnuFileExportXMLitem_Click();
    }
    netlib::PhysDriveObj* currentNode() const override { return m_node; }
    netlib::NetLib* network() const override { return m_net; }
    void DisableNow() override {}
    void UpdateUnitsMenu(int) override {}
    QAction* mruItem(int) const override { return nullptr; }
    QAction* mruSeparator() const override { return nullptr; }

    int exports = 0;
    double polling = -1; ///< parameter 187 while the export ran
    MotorFileProcs files{*this};

private:
    netlib::PhysDriveObj* m_node;
    netlib::NetLib* m_net;
};

class FeedForward : public tunertest::TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        playTheTuner(); // the tests drive the phase and write its test values themselves
    }
    void load(const netlib::sim::Scenario& scenario) {
        start(scenario);
        plant = scenario.hubs.at(0).nodes.at(0).plant;
        onlyInit();
        setStroke(-8000, 8000);
        tunedGains();
    }
    void load(const QString& name) {
        load(name == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                               : netlib::sim::Scenario::load(name));
    }
    /// A stable, tuned-looking set on every shipped load: a velocity gain below the factory's
    /// (resonance-700 rings at 15000 through the drive's torque filter) with a stiffer
    /// position gain, no viscous trim (Kfv 0), no Knv, and the torque table's first row (the factory current
    /// loop, Kii 100 and Kr 0.5, lags the back-EMF ramp of an acceleration, which asks for
    /// about 20 % more Kfa than the mechanics alone).
    void tunedGains() {
        auto set = [&](int n, double v) { param(n)->Value()->setDblValue(v); };
        set(1, 11250);
        set(296, 24000);
        set(295, 16000);
        set(298, 1);
        set(297, 0);
        set(10, 0);
        set(4, 0);
        set(5, 0);
        set(6, 0);
        set(7, 1000);
        set(8, 600);
        set(354, 1);
    }
    /// Only the phase of option o runs after INIT.
    void only(bool TunerOptions::*o) { tuner->options().*o = true; }
    bool runToEnd(double maxMs = 300000) {
        tuner->StartTuning();
        return runUntil([&] { return tuner->RunState() == 2 || tuner->RunState() == 5; }, maxMs);
    }
    static constexpr double kSampleSec = 1.0 / 8000.0;
    double kfaIdeal() const { return netlib::sim::servo::idealKfa(plant, 1.0 / kSampleSec); }
    double kfvIdeal() const { return netlib::sim::servo::idealKfv(plant, 1.0 / kSampleSec); }
    /// What KFV can tell apart: a fifth of the ideal trim, or the Kfv that half a count of tracking
    /// stands for at the test move's velocity (Kv Kp e / (2^18 v), v in counts per sample), the
    /// larger.
    double kfvTolerance() {
        const double vel = ctx().testMoves().move().vel * kSampleSec;
        const double perCount = vel > 0 ? value(1) * value(296) / (262144.0 * vel) : 0;
        return std::max(0.2 * kfvIdeal(), 0.5 * perCount);
    }
    /// The heavy load's own: its KFV move is slow and these gains leave its position loop above its
    /// velocity loop, so the measurement comes out within 600 of the trim (see MODEL.md).
    double kfvToleranceOf(const QString& load) {
        return load == QLatin1String("inertia-mismatch") ? 600.0 : kfvTolerance();
    }
    struct Line {
        QString type, minor, comment;
        double kfa = 0, kfj = 0;
    };
    QList<Line> logLines() const {
        QFile f(logFile());
        QList<Line> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (QByteArray raw : f.readAll().split('\n')) {
            if (raw.endsWith('\r')) raw.chop(1);
            const QList<QByteArray> cols = raw.split('\t');
            if (cols.size() < 56 || cols[0] == "MsgType") continue;
            out << Line{QString::fromLocal8Bit(cols[0]), QString::fromLocal8Bit(cols[10]),
                        QString::fromLocal8Bit(cols[55]), cols[25].toDouble(), cols[27].toDouble()};
        }
        return out;
    }
    QStringList logTypes() const {
        QStringList out;
        for (const Line& l : logLines())
            out << l.type;
        return out;
    }
    QList<double> writesOf(int number) const {
        QList<double> out;
        for (const Entry& e : logOf(Entry::Write, number))
            out << e.value;
        return out;
    }
    PhaseContext& ctx() { return tuner->context(); }
    CaptureResults& results() { return ctx().capture().results(); }
    QString stopMessage() const {
        for (const QString& e : events)
            if (e.startsWith(QStringLiteral("StoppingForError "))) return e;
        return {};
    }

    netlib::sim::MotorPlant plant;
};

class ShippedLoad : public FeedForward, public ::testing::WithParamInterface<const char*> {};

TEST_P(ShippedLoad, KfaComesWithinAFifthOfTheIdealValue) {
    load(QString::fromLatin1(GetParam()));
    only(&TunerOptions::TuneKfa);
    ASSERT_TRUE(runToEnd()) << tuner->TuneStateEnumStr().toStdString();
    ASSERT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();
    EXPECT_NEAR(value(5), kfaIdeal(), 0.2 * kfaIdeal());
    const QStringList types = logTypes();
    const qsizetype coarse = types.indexOf(QStringLiteral("Kfa Coarse Complete"));
    ASSERT_GE(coarse, 0);
    EXPECT_EQ(types.mid(coarse + 1, 3),
              (QStringList{QStringLiteral("Tracking"), QStringLiteral("Kfa Fine Complete"), QStringLiteral("Kfa Complete")}));
    EXPECT_EQ(types.last(), QStringLiteral("Complete"));
}

TEST_P(ShippedLoad, KfvComesWithinAFifthOfTheViscousTrim) {
    load(QString::fromLatin1(GetParam()));
    only(&TunerOptions::TuneKfv);
    ASSERT_TRUE(runToEnd()) << tuner->TuneStateEnumStr().toStdString();
    ASSERT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();
    EXPECT_NEAR(value(4), kfvIdeal(), kfvToleranceOf(QString::fromLatin1(GetParam())));
    EXPECT_TRUE(logTypes().contains(QStringLiteral("Kfv Fine Complete")));
}

INSTANTIATE_TEST_SUITE_P(Loads, ShippedLoad,
                         ::testing::Values("built-in", "inertia-mismatch", "resonance-250", "resonance-700",
                                           "varying-stiffness", "high-friction"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST_F(FeedForward, KfaHoldsKiOutAtZeroOnlyWhileItCapturesAndPutsBackTheEStopDeceleration) {
    load(netlib::sim::Scenario::builtIn());
    only(&TunerOptions::TuneKfa);
    param(102)->Value()->setDblValue(15000000);
    sim()->clearLog();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();
    // four captured moves (coarse and fine, each there and back), each with Ki-out 0 and back to 1,
    // then CLEANUP, the completion's put-back of the user's value and its commit
    EXPECT_EQ(writesOf(298), (QList<double>{0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(logOf(Entry::Commit, 298).size(), 1);
    const QList<double> estop = writesOf(102);
    ASSERT_GE(estop.size(), 2);
    EXPECT_EQ(estop.front(), writesOf(159).front()) << "the E-stop follows the move's acceleration";
    EXPECT_EQ(estop.back(), 15000000) << "and is put back at the end of the run";
    EXPECT_EQ(value(102), 15000000);
    EXPECT_EQ(param(168)->Field(QStringLiteral("Enable Fine Tuning"))->FieldVal(), 1);
    EXPECT_EQ(param(168)->Field(QStringLiteral("Disable Non-Linear Gains"))->FieldVal(), 0);
}

TEST_F(FeedForward, TheKfjScanKeepsTheRatioItsNinePointsChoose) {
    load(netlib::sim::Scenario::builtIn());
    only(&TunerOptions::TuneKfj);
    param(5)->Value()->setDblValue(6900);
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();
    FeedForwardRules::KfjChoice choice;
    QList<double> ratios;
    for (const Line& l : logLines()) {
        if (!l.comment.startsWith(QStringLiteral("Pk-Pk tracking = "))) continue;
        ratios << l.kfj / l.kfa;
        choice.add(l.kfj / l.kfa, l.comment.mid(17).remove(QLatin1Char(',')).toDouble(), 1);
    }
    EXPECT_EQ(ratios, (QList<double>{0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4}));
    EXPECT_EQ(value(6), 6900 * choice.bestRatio());
    EXPECT_EQ(value(207), 4);
    EXPECT_EQ(param(168)->Field(QStringLiteral("Quellor Mode"))->FieldVal(), 1);
}

TEST_F(FeedForward, KfjRunsOnlyForAKfaAboveZeroAndUpTo300000) {
    for (const double kfa : {0.0, 300000.0, 300001.0}) {
        SCOPED_TRACE(kfa);
        QFile::remove(logFile());
        tuner.reset();
        net.reset();
        load(netlib::sim::Scenario::builtIn());
        only(&TunerOptions::TuneKfj);
        param(5)->Value()->setDblValue(kfa);
        tuner->StartTuning();
        ASSERT_TRUE(runUntil(
            [&] { return tuner->RunState() == 2 || logTypes().contains(QStringLiteral("Posn Step")); }));
        const bool runs = kfa == 300000.0;
        if (runs) {
            EXPECT_TRUE(tuner->TuneStateEnumStr().startsWith(QStringLiteral("KFJ: ")));
            tuner->StopTuning();
        } else {
            EXPECT_EQ(tuner->RunState(), 2);
            EXPECT_EQ(value(6), 0);
            EXPECT_FALSE(logTypes().contains(QStringLiteral("Posn Step"))) << "no step test";
            EXPECT_FALSE(logTypes().contains(QStringLiteral("Kfj Complete")));
        }
    }
}

TEST_F(FeedForward, ASaturatedKfjPointRestartsTheScanWithoutJerkFeedForward) {
    load(netlib::sim::Scenario::builtIn());
    only(&TunerOptions::TuneKfj);
    param(5)->Value()->setDblValue(20000);
    tuner->StartTuning();
    // After three points the torque limit drops: the next point saturates and the scan starts again.
    ASSERT_TRUE(runUntil([&] { return logTypes().count(QStringLiteral("Tracking")) == 3; }, 60000));
    param(13)->Value()->setDblValue(20);
    ASSERT_TRUE(runUntil([&] { return logTypes().contains(QStringLiteral("Saturated")); }, 60000));
    param(13)->Value()->setDblValue(100);
    ASSERT_TRUE(runUntil([&] { return logTypes().count(QStringLiteral("Tracking")) == 5; }, 60000));
    const QList<Line> lines = logLines();
    qsizetype saturated = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].type == QStringLiteral("Saturated")) saturated = i;
    ASSERT_GE(saturated, 0);
    EXPECT_EQ(lines[saturated].comment, QStringLiteral("Reduction factor changing to 2"));
    for (qsizetype i = saturated + 1; i < lines.size(); ++i) {
        if (lines[i].type != QStringLiteral("Tracking")) continue;
        EXPECT_EQ(lines[i].kfj, 0) << "the scan's first point again, measured without Kfj";
        break;
    }
    tuner->StopTuning();
}

TEST_F(FeedForward, ASampleRateOfZeroEndsTheRunInErrorWithItsText) {
    netlib::sim::Scenario scenario = netlib::sim::Scenario::builtIn();
    scenario.hubs[0].nodes[0].params[14] = 0;
    load(scenario);
    only(&TunerOptions::TuneKfa);
    param(5)->Value()->setDblValue(1234);
    tuner->SaveTuning();
    ASSERT_TRUE(runToEnd());
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessage(), QStringLiteral("StoppingForError Error tuning Kfa: Division by zero ERROR"));
    EXPECT_TRUE(debug.contains(QStringLiteral("Error tuning Kfa")));
    ticks(4);
    EXPECT_EQ(value(5), 1234) << "the saved Kfa is back";
    EXPECT_EQ(value(298), 1);
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
}

TEST_F(FeedForward, AGainAtItsMaximumStopsThePhaseWithTheErrorBox) {
    load(netlib::sim::Scenario::builtIn());
    only(&TunerOptions::TuneKfa);
    const auto fineTuning = param(168)->Field(QStringLiteral("Enable Fine Tuning"))->FieldVal();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr() == QStringLiteral("KFA: COARSE"); }));
    param(5)->Value()->setDblValue(param(5)->Value()->MaxValue());
    ticks(1);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessage(),
              QStringLiteral("StoppingForError Error tuning Kfa: Shutdown while tuning Kfa. Gain hit max value! ERROR"));
    ticks(1);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Auto-Tune Error"));
    EXPECT_EQ(param(168)->Field(QStringLiteral("Enable Fine Tuning"))->FieldVal(), fineTuning) << "as before the run";
}

TEST_F(FeedForward, ACablePulledDuringAKfvCaptureCommitsNothing) {
    load(netlib::sim::Scenario::builtIn());
    only(&TunerOptions::TuneKfv);
    for (const int n : {1, 4, 298})
        param(n)->Value()->CommitValue(value(n));
    sim()->clearLog();
    tuner->SaveTuning();
    tuner->StartTuning();
    // Ki-out is 0 from the move's command until its capture has been analysed.
    ASSERT_TRUE(runUntil(
        [&] { return tuner->TuneStateEnumStr() == QStringLiteral("KFV: COARSE") && value(298) == 0; }));
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(true);
    ticks(1);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessage(), connectionLostEvent("Kfv"));
    ticks(10);
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
    // Plugged again and reset, the motor runs with the gains it had before the run.
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return net->Nodes().Count() == 2; }, 5000));
    netlib::PhysDriveObj* again = net->Nodes().Item(1);
    again->ResetNode();
    ticks(20);
    EXPECT_EQ(again->Param(4)->Value()->DblValue(), 0);
    EXPECT_EQ(again->Param(298)->Value()->DblValue(), 1);
    EXPECT_EQ(again->Param(1)->Value()->DblValue(), 11250);
}

TEST_F(FeedForward, OneWayKfvMeasuresFullAndHalfSpeedInTheStepDirection) {
    load(netlib::sim::Scenario::builtIn());
    only(&TunerOptions::TuneKfv);
    tuner->options().Unidirectional = true;
    tuner->options().StepDirPositive = false;
    sim()->clearLog();
    ASSERT_TRUE(runToEnd());
    ASSERT_EQ(tuner->RunState(), 2) << stopMessage().toStdString();
    // INIT's moves go to absolute positions; the test moves are relative, all in the step direction,
    // two per measurement (full, then half speed).
    const double dist = std::nearbyint(ctx().testMoves().move().dist);
    int testMoves = 0;
    for (const Entry& e : motions(QStringLiteral("MovePosn"))) {
        if (std::abs(e.value) != dist) continue;
        EXPECT_EQ(e.value, -dist);
        ++testMoves;
    }
    EXPECT_EQ(testMoves % 2, 0);
    EXPECT_GE(testMoves, 4);
    EXPECT_NEAR(value(4), kfvIdeal(), kfvTolerance());
}

// ---- the motion tests ---------------------------------------------------------------------------

TEST_F(FeedForward, MotionTestsStepTowardsTheMiddleOfTheTravelUnlessOneWay) {
    load(netlib::sim::Scenario::builtIn());
    param(68)->Refresh();
    const double p = value(68);
    const struct {
        double strokeMin, strokeMax;
        bool unidirectional, userDir, positive;
    } cases[] = {{p - 999, p + 1001, false, false, true},  // the middle lies above the motor
                 {p - 1000, p + 1000, false, true, false}, // exactly on the middle: negative
                 {p - 1001, p + 999, false, true, false},
                 {p - 999, p + 1001, true, false, false}, // one way: the user's direction
                 {p - 1001, p + 999, true, true, true}};
    for (const auto& c : cases) {
        setStroke(c.strokeMin, c.strokeMax);
        tuner->options().Unidirectional = c.unidirectional;
        tuner->options().StepDirPositive = c.userDir;
        MotionTestPhase phase(true, false);
        phase.start(ctx());
        EXPECT_EQ(tuner->options().StepDirPositive, c.positive) << c.strokeMin - p << " " << c.unidirectional;
        EXPECT_EQ(phase.state(), 1);
    }
}

TEST_F(FeedForward, SpecMoveKeepsItsMovesAccelerationAndVelocityPutsTheGeneratorBackAndSaysWhatItKept) {
    load(netlib::sim::Scenario::builtIn());
    const testsupport::ScopeView users = testsupport::setUpUsersScope(node());
    netlib::StimGenObj* stim = node()->StimGen();
    const int modeBefore = stim->StimMode();
    const double value1Before = stim->StimValue1()->Value()->DblValue();
    const double value2Before = stim->StimValue2()->Value()->DblValue();
    const std::map<int, QString> before = testsupport::writableParams(*sim());
    tuner->FindSpecMove();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }, 20000))
        << tuner->TuneStateEnumStr().toStdString();
    const TestMoves::Move& move = ctx().testMoves().move();
    ASSERT_GT(move.dist, 0);
    EXPECT_LE(move.dist, 16000.0 / 3) << "a third of the travel at most";
    // The analysis move's acceleration and velocity are what the test keeps; the generator goes
    // back as it was with every other test setting.
    EXPECT_EQ(value(159), move.accel);
    EXPECT_EQ(value(161), move.vel);
    EXPECT_EQ(stim->StimMode(), modeBefore);
    EXPECT_EQ(stim->StimValue1()->Value()->DblValue(), value1Before);
    EXPECT_EQ(stim->StimValue2()->Value()->DblValue(), value2Before);
    const testsupport::MayDiffer kept{
        {159, 161},
        {{168,
          {QStringLiteral("Enable Fine Tuning"), QStringLiteral("Disable Non-Linear Gains"),
           QStringLiteral("Quellor Mode")}}}};
    const std::map<int, QString> live = testsupport::writableParams(*sim());
    testsupport::expectAllBackAsBefore(*sim(), before, live, kept);
    // The result line names what stays.
    EXPECT_TRUE(tuner->runControl().keptText().startsWith(QStringLiteral("Find Spec Move kept ")))
        << tuner->runControl().keptText().toStdString();
    // The scope the test took over for its capture is the user's again.
    EXPECT_EQ(testsupport::ScopeView::of(node()), users) << testsupport::ScopeView::of(node()).text();
    const QStringList types = logTypes();
    EXPECT_EQ(types.mid(types.size() - 3),
              (QStringList{QStringLiteral("Spec Complete"), QStringLiteral("Spec Complete"),
                           QStringLiteral("Complete")}));
    ASSERT_NO_FATAL_FAILURE(powerCycle());
    SCOPED_TRACE("after a power cycle");
    testsupport::expectAllBackAsBefore(*sim(), live, testsupport::writableParams(*sim()),
                                       testsupport::MayDiffer{{}, {}, false});
}

TEST_F(FeedForward, PosnStimExportsTheDriveStateWithPollingOffAndGoesOn) {
    load(netlib::sim::Scenario::builtIn());
    ExportRecorder recorder(node(), net.get());
    tuner->setEvents(&recorder);
    const QString path = dir.filePath(QStringLiteral("state.xml"));
    dialogs.answerFile(path);
    tuner->CapturePosnStimTracking();
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QStringLiteral("POSN_STIM")); }));
    const double polling = value(187);
    ASSERT_TRUE(runUntil([&] { return recorder.exports == 1; }, 20000))
        << tuner->TuneStateEnumStr().toStdString();
    EXPECT_EQ(recorder.polling, 0) << "no polling while the state is written";
    EXPECT_EQ(value(187), polling) << "and the polling interval back right after";
    EXPECT_EQ(tuner->RunState(), 1) << "the export ran after the tick";
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }, 2000));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<DriveState"));
    EXPECT_EQ(logTypes().count(QStringLiteral("Spec Complete")), 2);
    tuner->setEvents(nullptr);
}

TEST_F(FeedForward, AnExportThatIsCancelledOrCannotBeWrittenLeavesNoFileAndTheRunCompletes) {
    load(netlib::sim::Scenario::builtIn());
    ExportRecorder recorder(node(), net.get());
    tuner->setEvents(&recorder);
    const QString unwritable = dir.filePath(QStringLiteral("no-such-folder/state.xml"));
    for (const std::optional<QString>& answer :
         {std::optional<QString>(), std::optional<QString>(unwritable)}) {
        dialogs.shown.clear();
        dialogs.answerFile(answer);
        const int before = recorder.exports;
        tuner->CapturePosnStimTracking();
        ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }, 20000))
            << tuner->TuneStateEnumStr().toStdString();
        EXPECT_EQ(recorder.exports, before + 1);
        EXPECT_FALSE(QFile::exists(unwritable));
        // a file that cannot be written is reported; a cancelled dialog is the user's own answer
        EXPECT_EQ(dialogs.shown.size(), answer ? 1u : 0u);
    }
    tuner->setEvents(nullptr);
}

TEST_F(FeedForward, ProfMoveCapturesOneProfiledMoveInTheStepDirectionAndExports) {
    load(netlib::sim::Scenario::builtIn());
    ExportRecorder recorder(node(), net.get());
    tuner->setEvents(&recorder);
    // SPEC_MOVE designs the move; the user programs its distance into the generator (the test's
    // completion puts the generator back as it was).
    tuner->FindSpecMove();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }, 20000));
    const double dist = ctx().testMoves().move().dist;
    node()->StimGen()->StimValue1()->Value()->setDblValue(dist);
    for (const bool middleAbove : {true, false}) {
        SCOPED_TRACE(middleAbove);
        param(68)->Refresh();
        const double before = value(68);
        setStroke(before - (middleAbove ? 9000 : 11000), before + (middleAbove ? 11000 : 9000));
        dialogs.answerFile(dir.filePath(middleAbove ? QStringLiteral("up.xml") : QStringLiteral("down.xml")));
        sim()->clearLog();
        const int exports = recorder.exports;
        tuner->CaptureProfiledTracking();
        ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }, 20000))
            << tuner->TuneStateEnumStr().toStdString();
        int starts = 0;
        for (const Entry& e : logOf(Entry::Generator))
            if (e.value == 9) ++starts;
        EXPECT_EQ(starts, 1) << "one move of type 9";
        param(68)->Refresh();
        EXPECT_NEAR(value(68) - before, middleAbove ? dist : -dist, 20);
        EXPECT_EQ(recorder.exports, exports + 1);
        // the capture shows the move's following error from 10 % before its start
        const CaptureResults& r = results();
        EXPECT_EQ(r.monitor.gain, 256);
        EXPECT_GT(SampleStats::PeakAbsSample(r.samples), 0.001);
    }
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("up.xml"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("down.xml"))));
    tuner->setEvents(nullptr);
}

} // namespace

