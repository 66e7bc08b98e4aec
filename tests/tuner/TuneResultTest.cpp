// What a run gives: the two result steps (STEP_BEFORE with the gains before the
// run, STEP_AFTER with the tuned gains), the gains before and after, the summary in
// the tuning log and in the tuning document (version 2, old documents still read),
// and that a run ended during the step with the user's gains leaves every writable
// parameter as it was.
#include "TunerFixture.h"

#include "halvane/phases/ResponseStepPhase.h"
#include "halvane/analysis/StepResponseAnalysis.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuninglog/TuningLog.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/TuneXmlElement.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/sim/SimTuneXmlSource.h"
#include "support/WritableParams.h"

#include "platform/FileWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cmath>

using namespace halvane;
using namespace tunertest;

namespace {

// Feeds fromCapture a hand-made capture, without a motor, so that each figure can be checked by
// hand. The same samples must give the same percentages for a step of either sign.
TEST(ResponseStepRules, ThePositionIsTheStepLessTheFollowingErrorAndTheOvershootIsPastTheRestingLevel) {
    // A following error of 1 step falling to -0.2 (20 % past the target) and back to 0.01.
    const float errors[] = {1.0f, 0.5f, -0.2f, -0.05f, 0.01f, 0.01f};
    std::vector<netlib::AcqSampleRec> samples;
    for (int i = 0; i < 6; ++i) {
        netlib::AcqSampleRec r;
        r.timeMs = 10 + 2.0 * i;
        // fromCapture is given 800 counts as the full scale of channel0 and a step of 400. The
        // first sample, 0.5, is therefore an error of 400 counts, a position of 0 %; the third,
        // -0.1, is -80 counts, a position of 120 %.
        r.channel0 = errors[i] / 2; // the monitor's gain is two steps
        samples.push_back(r);
    }
    StepResponseResult analysis;
    // The resting error as a fraction of the step: 0.01 means the shaft rests at 99 %, so the peak
    // of 120 % is an overshoot of 21 %, not 20 %.
    analysis.refPosn = 0.01;
    analysis.settlingTime = 6;
    for (const int stepSize : {-400, 400}) {
        const ResponseStep s = ResponseStep::fromCapture(samples, 800, stepSize, analysis);
        ASSERT_TRUE(s.taken);
        // Times count from the first sample: the capture starts at 10 ms and the result at 0.
        EXPECT_EQ(s.timeMs, (std::vector<double>{0, 2, 4, 6, 8, 10}));
        EXPECT_NEAR(s.positionPct[0], 0, 1e-4);
        EXPECT_NEAR(s.positionPct[2], 120, 1e-4);
        EXPECT_NEAR(s.overshootPct, 21, 1e-4) << "past the level it rested at (99 %)";
        EXPECT_TRUE(s.settled);
        EXPECT_EQ(TuneResult::stepText(s), QStringLiteral("21.0 % overshoot, settles in 6.0 ms"));
    }
    // The capture spans 10 ms. A settling time of 9.8 ms, so close to its end, counts as not
    // settled, whereas the 6 ms above does.
    analysis.settlingTime = 9.8;
    const ResponseStep late = ResponseStep::fromCapture(samples, 800, 400, analysis);
    EXPECT_FALSE(late.settled);
    EXPECT_EQ(TuneResult::stepText(late), QStringLiteral("21.0 % overshoot, did not settle within 10 ms"));
    // An empty capture yields a step marked as not taken.
    EXPECT_FALSE(ResponseStep::fromCapture({}, 800, 400, analysis).taken);
}

// Checks the sign resultStep gives a step of 667 counts. Without oneWay the step goes toward plus
// if it fits, whatever positive says; with oneWay, positive alone decides, even where there is
// room on the other side.
TEST(ResponseStepRules, TheResultsStepsGoTowardPlusWhereTheTravelHasRoomAndAOneWayRunsOwnWay) {
    // The limit itself still counts as room: 7333 + 667 is exactly 8000 and stays positive, while
    // 7334 + 667 is 8001 and turns the step round.
    const struct {
        double posn, strokeMax;
        bool oneWay, positive;
        std::int32_t step;
    } cases[] = {
        {0, 2147483647.0, false, false, 667}, // unlimited rotation, from either side of its middle
        {-20000, 2147483647.0, false, true, 667},
        {7333, 8000, false, true, 667},  // just room for it
        {7334, 8000, false, true, -667}, // no room: the other way
        {0, 8000, true, false, -667},    // clockwise only
        {0, 8000, true, true, 667},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResponseStepPhase::resultStep(667, c.posn, c.strokeMax, c.oneWay, c.positive), c.step)
            << c.posn << " " << c.strokeMax << " " << c.oneWay;
}

TEST(ResponseStepRules, TheGainsOfTheResultAreTheResultsOfTheTuningPhases) {
    const std::vector<int> gains = ResponseStepPhase::tunedGains();
    for (const int n : {1, 296, 298, 295, 297, 10, 5, 4, 6, 7, 8, 354, 49})
        EXPECT_NE(std::find(gains.begin(), gains.end(), n), gains.end()) << n;
    // The 13 numbers above are distinct and were all found, so a size of 13 also rules out an
    // extra or a repeated parameter. A gain added to tunedGains() needs adding to the list here
    // too.
    EXPECT_EQ(gains.size(), 13u);
}

// Prepares a run with the response steps but leaves StartTuning to the test, which can first read
// the user's values, connect signals or take a snapshot of the parameters.
class TuneResultRun : public TunerFixture {
protected:
    /// userGains: (parameter, value) the user had set before the run.
    void runWithSteps(const std::vector<std::pair<int, double>>& userGains = {}) {
        // The network and the tuner have to exist before parameters and options can be set. The
        // user's gains go in before the run starts, so that they are the ones the step before
        // tuning uses.
        start();
        for (const auto& [n, v] : userGains)
            param(n)->Value()->setDblValue(v);
        // The travel is centred on where the shaft is now, 8000 counts to either side.
        setStroke(value(68) - 8000, value(68) + 8000);
        tuner->options().ResponseSteps = true;
        tuner->SaveTuning();
    }
};

TEST_F(TuneResultRun, ARunTakesAStepWithTheUsersGainsFirstAndOneWithTheTunedGainsLast) {
    runWithSteps();
    // Read before StartTuning, because the run overwrites both parameters.
    const double userKv = value(1), userKp = value(296);
    // The gains at each capture of the two steps.
    QList<double> kvBefore, kvAfter;
    // Connected before the run starts so that the first step's capture is not missed. Each capture
    // adds two values to a list, so a list of exactly two values also proves there was a single
    // capture.
    QObject::connect(tuner->tunerSignals(), &TunerSignals::UpdateVariableScope, [&] {
        const QString state = tuner->TuneStateEnumStr();
        if (state.startsWith(QLatin1String("STEP_BEFORE"))) kvBefore << value(1) << value(296);
        if (state.startsWith(QLatin1String("STEP_AFTER"))) kvAfter << value(1) << value(296);
    });
    tuner->StartTuning();
    // State 2 is a completed run and 5 one ended by an error. Waiting for either lets a failed run
    // report its stop reason at once instead of using up the hour's limit.
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2 || tuner->RunState() == 5; }, 3600e3));
    ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
    EXPECT_EQ(kvBefore, (QList<double>{userKv, userKp})) << "one capture, with the user's Kv and Kp";
    EXPECT_EQ(kvAfter, (QList<double>{value(1), value(296)})) << "one capture, with the gains the run left";

    const TuneResult& r = tuner->lastResult();
    ASSERT_TRUE(r.complete());
    EXPECT_EQ(r.before.timeMs.back(), r.after.timeMs.back()) << "both steps on one time axis";
    ASSERT_EQ(r.gains.size(), ResponseStepPhase::tunedGains().size());
    // Without this flag the check of the gain before would pass unnoticed if parameter 1 were
    // absent from the result.
    bool kvSeen = false;
    for (const TuneResult::Gain& g : r.gains) {
        EXPECT_EQ(g.name, param(g.param)->Description());
        EXPECT_EQ(g.after, value(g.param)) << g.name.toStdString() << ": the motor keeps what the result says";
        if (g.param == 1) {
            kvSeen = true;
            EXPECT_EQ(g.before, userKv);
        }
    }
    EXPECT_TRUE(kvSeen);
    // The checks of the document below call front() on this list, which needs at least one entry.
    EXPECT_FALSE(r.changedGains().empty());

    // The summary in the log, one "Result" line each.
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList comments;
    // Log fields are separated by tabs: the first names the kind of line and the last holds the
    // text. trimmed() also drops a carriage return at the line's end.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QStringList fields = QString::fromLocal8Bit(line).trimmed().split(QLatin1Char('\t'));
        if (fields.value(0) == QLatin1String("Result")) comments << fields.last();
    }
    // Comparing whole lists also checks the order and catches a line that was logged twice or left
    // out.
    EXPECT_EQ(comments, r.summaryLines());

    // And in the tuning document, read back.
    tuner->SaveTuningToXMLFile();
    netlib::sim::SimTuneXmlSource shipped(netlib::sim::Scenario::builtIn());
    // A second object on the same path reads what was written to disk, not what the tuner's own
    // object holds in memory.
    netlib::TuneXmlObj again(&shipped, net->TuneXml()->path());
    ASSERT_TRUE(again.loadNote().isEmpty()) << again.loadNote().toStdString();
    const netlib::TuneXmlResult& saved = again.tuneResult();
    // The document lists just the gains the run changed, while r.gains holds all the tuned ones.
    ASSERT_EQ(saved.gains.size(), static_cast<qsizetype>(r.changedGains().size()));
    EXPECT_EQ(saved.gains.first().name, r.changedGains().front().name);
    // The tolerance scales with the value, since decimal text of 15 significant digits may lose a
    // double's last bits. For a gain of 20000 it is 2e-8.
    EXPECT_NEAR(saved.gains.first().after, r.changedGains().front().after, 1e-12 * std::abs(r.changedGains().front().after))
        << "15 significant digits";
    ASSERT_EQ(saved.steps.size(), 2);
    EXPECT_EQ(saved.steps[0].which, QStringLiteral("before"));
    EXPECT_NEAR(saved.steps[1].settlingMs, r.after.settlingMs, 1e-9);
}

TEST_F(TuneResultRun, RunsFromEitherSideOfTheTravelsMiddleMeasureTheTunedGainsByTheSameStep) {
    // "Unlimited Rotation": the middle of the travel is at 0, and the tuning steps toward it. A hanging
    // load overshoots more on a step down than on one up: the result's steps go up from either side.
    std::vector<ResponseStep> after;
    for (const int from : {0, -20000}) {
        SCOPED_TRACE(from);
        start();
        // The move needs an enabled motor. It is disabled again afterwards, so that both passes
        // begin the run from the same state and differ only in position.
        if (from != 0) {
            node()->setEnableReq(true);
            ticks(4);
            node()->Motion()->MovePosn(from, 1);
            ASSERT_TRUE(runUntil([&] { return node()->Motion()->MoveIsDone(); }, 20000));
            ticks(10);
            node()->setEnableReq(false);
            ticks(10);
        }
        setStroke(-2147483648.0, 2147483647.0);
        tuner->options().ResponseSteps = true;
        tuner->SaveTuning();
        tuner->StartTuning();
        ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2 || tuner->RunState() == 5; }, 3600e3));
        ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
        ASSERT_TRUE(tuner->lastResult().complete());
        // push_back copies the step, so it can still be compared once this pass has been torn
        // down.
        after.push_back(tuner->lastResult().after);
        // The framework calls TearDown and SetUp only around the whole test, so each pass renews
        // the fixture by hand. The last SetUp leaves a fixture for the framework's own TearDown.
        TearDown();
        SetUp();
    }
    // Starting at -20000 or at 0 must give the same signed step; a result of -667 would make the
    // two overshoots incomparable under a hanging load.
    EXPECT_EQ(after[0].stepCounts, 667);
    EXPECT_EQ(after[1].stepCounts, 667);
    EXPECT_NEAR(after[0].overshootPct, after[1].overshootPct, 1.0)
        << "from 0: " << after[0].overshootPct << " %, from -20000: " << after[1].overshootPct << " %";
}

TEST_F(TuneResultRun, GainsBeforeThatCannotHoldAStepCostTheStepBeforeButNotTheRun) {
    // Kv 500, Kp 20000, Ki 5000: the motor shakes, its RMS level stays above its limit.
    runWithSteps({{1, 500.0}, {296, 20000.0}, {298, 5000.0}});
    tuner->StartTuning();
    // Waiting first for the state to begin and then for it to end times the step alone, without
    // whatever the run does before it.
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QLatin1String("STEP_BEFORE")); }, 120e3));
    const double stepStart = clock.clock.nowMs();
    ASSERT_TRUE(runUntil([&] { return !tuner->TuneStateEnumStr().startsWith(QLatin1String("STEP_BEFORE")); }, 120e3));
    EXPECT_LT(clock.clock.nowMs() - stepStart, 1000) << "the step before gives up as soon as the shaft swings";
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2 || tuner->RunState() == 5; }, 3600e3));
    ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();

    const TuneResult& r = tuner->lastResult();
    EXPECT_FALSE(r.before.taken);
    EXPECT_TRUE(r.beforeFailure.startsWith(QLatin1String("the shaft swung "))) << r.beforeFailure.toStdString();
    EXPECT_TRUE(r.after.taken);
    // complete() speaks of the run, not of both steps: it holds here although the step before was
    // not taken.
    EXPECT_TRUE(r.complete()) << "the run got to its end";
    // These are the three gains this test spoiled. The run must have replaced each one, and the
    // result must match what the motor now holds.
    for (const int n : {1, 296, 298}) {
        const auto g = std::find_if(r.gains.begin(), r.gains.end(), [&](const TuneResult::Gain& x) { return x.param == n; });
        ASSERT_NE(g, r.gains.end()) << n;
        EXPECT_EQ(g->after, value(n)) << n;
        EXPECT_NE(g->after, g->before) << n << ": the run tuned it";
    }
    EXPECT_TRUE(r.summaryLines().contains(QStringLiteral("Step with the gains before: not taken (") + r.beforeFailure +
                                          QStringLiteral(")")))
        << r.summaryLines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(TuneResultRun, AShutdownDuringTheStepBeforeEndsTheRunAndPutsEveryWritableParameterBack) {
    // The motor shuts down during the step (an over-current latched): no step of the run clears a
    // shutdown, the run ends.
    runWithSteps();
    // Taken after runWithSteps, which itself writes parameters such as the stroke, and before the
    // run, so any difference later comes from the run.
    const std::map<int, QString> before = testsupport::writableParams(*sim());
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QLatin1String("STEP_BEFORE")); }, 120e3));
    // A few ticks into the state, so that the shutdown falls within the step and not on its first
    // tick.
    ticks(3);
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 120e3));
    ticks(4);
    EXPECT_EQ(tuner->RunState(), 5);
    // The whole text is compared, so a change to the phase's name or to the wording of the error
    // must be made here too.
    EXPECT_EQ(tuner->stopReason(),
              QStringLiteral("Error tuning StepBefore: Drive has shutdown, disabled, or blocked subsequent moves"));
    // The alert register keeps the shutdown for the user to see and clear.
    testsupport::expectAllBackAsBefore(before, testsupport::writableParams(*sim()), false, {175});
}

TEST_F(TuneResultRun, ARunEndedDuringTheStepWithTheUsersGainsLeavesEveryWritableParameterAsItWas) {
    const struct {
        const char* how;
        std::function<void(TuneResultRun&)> end;
    } ends[] = {
        {"Stop", [](TuneResultRun& t) { t.tuner->StopTuning(); }},
        {"a node stop (Esc)", [](TuneResultRun& t) { t.node()->Motion()->NodeStop(16); }},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.how);
        runWithSteps();
        const std::map<int, QString> before = testsupport::writableParams(*sim());
        tuner->StartTuning();
        ASSERT_TRUE(runUntil([&] { return tuner->TuneStateEnumStr().startsWith(QLatin1String("STEP_BEFORE")); },
                             120e3));
        ticks(3);
        e.end(*this);
        // Any state but 1, running, will do, as the two ways of ending need not leave the same
        // one. The limit is 2000 ms because an ending the user asks for must act promptly.
        ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 2000));
        ticks(4);
        testsupport::expectAllBackAsBefore(before, testsupport::writableParams(*sim()), false);
        TearDown();
        SetUp();
    }
}

TEST_F(TuneResultRun, ADocumentOfTheFirstVersionIsStillReadAndABadResultIsRefused) {
    start();
    const QString path = net->TuneXml()->path();
    // The file closes when the lambda returns, so the text is on disk before a TuneXmlObj reads
    // it. ASSERT_TRUE leaves only the lambda, not the test.
    const auto write = [&](const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    };
    netlib::sim::SimTuneXmlSource shipped(netlib::sim::Scenario::builtIn());
    write("<?xml version=\"1.0\"?><Tuning version=\"1\"><TuningValues Kv=\"123\"/></Tuning>");
    {
        netlib::TuneXmlObj v1(&shipped, path);
        EXPECT_TRUE(v1.loadNote().isEmpty()) << v1.loadNote().toStdString();
        EXPECT_EQ(v1.TuningElement()->getAttribute(QStringLiteral("Kv")), QStringLiteral("123"));
        // A version 1 document has no result element, which reads as an empty result and not as an
        // error.
        EXPECT_TRUE(v1.tuneResult().empty());
    }
    // The step's numbers are well formed; only the value of which is unknown, so that alone must
    // cause the refusal.
    write("<?xml version=\"1.0\"?><Tuning version=\"2\"><TuningValues Kv=\"123\"/><TuneResult>"
          "<Step which=\"sideways\" overshootPct=\"1\" settlingMs=\"2\" settled=\"1\"/></TuneResult></Tuning>");
    netlib::TuneXmlObj bad(&shipped, path);
    EXPECT_FALSE(bad.loadNote().isEmpty()) << "a result that does not say which step it is refuses the file";
    // Renaming happens on the worker, so listing the directory without this flush could come too
    // early and find no file.
    platform::FileWorker::shared().flush(); // the file worker sets it aside
    const QFileInfo document(path);
    // Exactly one file set aside also shows that reading the version 1 document before it set none
    // aside.
    EXPECT_EQ(document.dir().entryList({document.fileName() + QStringLiteral(".damaged-*")}, QDir::Files).size(), 1);
}

} // namespace
