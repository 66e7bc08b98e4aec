// Runs of the real tuner on "Axis A": INIT and completion, pause, resume and stop,
// the error stop with its restore, an alert, a pulled cable, another node bound
// during a run, a start while a stop is pending, a refused start, the watchdog and
// the error box.
#include "TunerFixture.h"

#include "halvane/phases/InitPhase.h"
#include "halvane/tuner/PhaseList.h"
#include "halvane/tuner/SavedNodeSettings.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SoundSettingsObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/sim/SimHub.h"

#include <QtCore/QFile>
#include <algorithm>
#include <iostream>

using namespace halvane;
using namespace tunertest;

namespace {

// Plays whole tuning runs on simulated time and checks how they end and what they leave in the
// motor. A test binds the node, switches the phases off, sets the travel, often takes a snapshot
// with SaveTuning, then starts and ticks until a condition holds. Results are read from the
// recorded signals, the simulated node's log, the tuning-log file and the parameters. The run
// states seen here are 0 idle, 1 running, 2 complete, 3 paused and 5 stopped for an error. Values
// changed during a run go back from the journal of the motor they belong to, at once or when that
// motor answers again.
const QString kShutdown = QStringLiteral("Drive has shutdown, disabled, or blocked subsequent moves");

// Holds no state of its own; its helpers read the fixture's records, the log file and the node
// anew at each call.
class TunerRun : public TunerFixture {
public:
    /// Bound to Axis A, every phase off, the travel -8000..8000 (a centre move fits).
    void startInitOnly() {
        // Has to come first: it creates the tuner whose options are switched off next, and the
        // binding creates the stroke settings that setStroke dereferences.
        start();
        onlyInit();
        setStroke(-8000, 8000);
    }
    /// First columns of the tuning log's lines.
    QStringList logTypes() const {
        // logFile() flushes the writer before it returns the path, so lines still queued are in
        // the file when it is read.
        QFile f(logFile());
        QStringList out;
        // A file that cannot be opened gives an empty list, which then fails the caller's
        // comparison.
        if (!f.open(QIODevice::ReadOnly)) return out;
        // The text after the last newline is an empty piece and is skipped.
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QString::fromLocal8Bit(line.left(line.indexOf('\t')));
        return out;
    }
    QStringList stopMessages() const { return events.filter(QStringLiteral("StoppingForError")); }
    /// The acquisition, monitor port, move, limit and generator settings a run puts back.
    QList<double> putBackSettings() const {
        netlib::DataAcq* acq = node()->Scope()->LiveAcq();
        netlib::MonitorPortObj* port = node()->MonitorPort(0);
        netlib::MotionObj* motion = node()->Motion();
        // Sources and modes are cast to double so that one list comparison covers all the
        // settings. A test takes the list before a run and compares it with the list after.
        return {double(acq->TriggerSource()),
                acq->TriggerLocation(),
                double(acq->AcquireMode()),
                acq->TimeBaseMs(),
                port->VariableValue()->Value()->DblValue(),
                port->GainValue()->Value()->DblValue(),
                port->FilterValue()->Value()->DblValue(),
                motion->MoveSetting2(),
                motion->MoveAccel(),
                motion->MoveSetting3(),
                value(23),
                param(13)->AltValue()->DblValue(),
                double(node()->StimGen()->StimMode())};
    }
};

TEST_F(TunerRun, EveryOptionOffIsInitThenCompletionAndPutsBackWhatInitChanged) {
    startInitOnly();
    const QList<double> before = putBackSettings();
    // The expected moves come from INIT's own planning function. Its inputs are read before the
    // start, because the position changes as soon as the run moves the motor.
    InitPhase::PlanInputs in;
    in.countsPerRev = value(267);
    in.strokeMin = -8000;
    in.strokeMax = 8000;
    in.position = value(68);
    in.busVolts = value(74);
    in.trqLim = 100;
    const InitPhase::Plan plan = InitPhase::plan(in);
    // Just the size is fixed; the step may go either way. The next check makes sure a centre move
    // is due, since the two targets expected below depend on it.
    ASSERT_EQ(std::abs(plan.stepSize), 667);
    ASSERT_TRUE(plan.centerMovePending);

    sim()->clearLog();
    const double t0 = clock.clock.nowMs();
    tuner->SaveTuning();
    tuner->StartTuning();
    EXPECT_EQ(runStates, QList<int>{1});
    ASSERT_TRUE(runUntil([&] { return node()->IsEnabled(); }));
    // Time advances in 50 ms ticks, so the enabling must be seen after one or two of them.
    EXPECT_GE(clock.clock.nowMs() - t0, 50);
    EXPECT_LE(clock.clock.nowMs() - t0, 100) << "enabled about 50 ms after the start";
    // Without this check the comparison at the end could pass simply because INIT had changed none
    // of the settings in the list.
    EXPECT_NE(putBackSettings(), before) << "INIT set its own move profile and generator mode";
    EXPECT_EQ(value(187), 9000);
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }));

    // the centre move half a step away from the middle, then back to the start position
    QList<double> targets;
    for (const Entry& e : motions(QStringLiteral("MovePosn")))
        targets << e.value;
    // The centre target is compared after rounding to a whole number, the start position as
    // planned. Exactly two moves are allowed.
    EXPECT_EQ(targets, (QList<double>{std::nearbyint(plan.centerPosn), plan.startPosn}));
    EXPECT_EQ(tuningCalls(), (QStringList{QStringLiteral("TuneSync"), QStringLiteral("TuningDone")}));
    EXPECT_EQ(logTypes(), (QStringList{QStringLiteral("MsgType"), QStringLiteral("Tuning Save"),
                                       QStringLiteral("Init"), QStringLiteral("Complete")}));
    EXPECT_EQ(tuneStates.last(), QStringLiteral("COMPLETE: COMPLETE 100"));
    EXPECT_EQ(runStates, (QList<int>{1, 2}));

    // By now the run has ended by itself, so this shows that completion restores the settings
    // without a stop.
    EXPECT_EQ(putBackSettings(), before);
    EXPECT_EQ(value(187), 2000);
    EXPECT_EQ(param(168)->Field(QStringLiteral("Optimizer Running"))->FieldVal(), 0);
    EXPECT_EQ(net->SoundSettings()->SoundMask(), 31);
    // every registered parameter but the factory-level and excluded ones is committed
    QList<int> committed;
    for (const Entry& e : logOf(Entry::Commit))
        committed << e.number;
    // The 26 registered parameters less 41, 67, 68 and 71 leave these 22, committed in registry
    // order.
    const QList<int> expected{1,   296, 298, 10,  4,   5,   6,   7,   8,   354, 295,
                              297, 49,  352, 168, 171, 170, 161, 159, 207, 23,  13};
    EXPECT_EQ(committed, expected);
}

TEST_F(TunerRun, RepeatTestStartsAgainAtInitWithANewSnapshot) {
    startInitOnly();
    tuner->options().RepeatTest = true;
    tuner->StartTuning();
    // Three iterations mean two repeats. The test never calls SaveTuning, so the saves counted
    // below are made by the run itself: at least 2 of them against 3 Init lines.
    ASSERT_TRUE(runUntil([&] { return tuner->context().run().iteration() >= 3; }));
    EXPECT_EQ(tuner->RunState(), 1);
    EXPECT_GE(logTypes().count(QStringLiteral("Tuning Save")), 2);
    EXPECT_GE(logTypes().count(QStringLiteral("Init")), 3);
}

// StartTuning works as a toggle: it starts an idle tuner, pauses a running one and resumes a
// paused one.
TEST_F(TunerRun, PauseResumeAndStop) {
    startInitOnly();
    tuner->StartTuning();
    ticks(1);
    tuner->StartTuning(); // pauses
    EXPECT_EQ(tuner->RunState(), 3);
    const int statesBefore = tuneStates.size();
    sim()->clearLog();
    // 20 ticks are one second of simulated time, in which a paused run must neither report, move
    // nor write.
    ticks(20);
    EXPECT_EQ(tuneStates.size(), statesBefore) << "a paused run does not tick";
    EXPECT_TRUE(logOf(Entry::Motion).isEmpty());
    EXPECT_TRUE(logOf(Entry::Write).isEmpty());
    tuner->StartTuning(); // resumes
    EXPECT_EQ(tuner->RunState(), 1);
    // Waits for the centre move so that the stop hits a run that is really moving the motor. The
    // log was cleared during the pause, so the move found here was made after the resume.
    ASSERT_TRUE(runUntil([&] { return !motions(QStringLiteral("MovePosn")).isEmpty(); }));
    // Leaves just the stop's own commands in the log for the checks below.
    sim()->clearLog();
    tuner->StopTuning();
    EXPECT_EQ(tuner->RunState(), 0);
    EXPECT_EQ(tuner->TuneStateEnumStr(), QStringLiteral("IDLE: IDLE"));
    EXPECT_EQ(tuneStates.last(), QStringLiteral("IDLE: IDLE 0"));
    QList<double> stops;
    for (const Entry& e : motions(QStringLiteral("NodeStop")))
        stops << e.number;
    EXPECT_TRUE(stops.contains(64));
    EXPECT_EQ(value(187), 2000);
    EXPECT_TRUE(tuningCalls().contains(QStringLiteral("TuningDone")));
    EXPECT_FALSE(node()->EnableReq()) << "the stop leaves the motor disabled, as it was before the run";
    // Both lists are counted, because a repeated stop must emit neither an event nor a state line.
    const int eventsAfterStop = events.size() + tuneStates.size();
    tuner->StopTuning();
    EXPECT_EQ(events.size() + tuneStates.size(), eventsAfterStop) << "a second stop does nothing";
    ticks(5);
    EXPECT_EQ(tuner->RunState(), 0);
}

TEST_F(TunerRun, AnErrorStopPutsTheJournalBackOnTheNextTick) {
    startInitOnly();
    tuner->SaveTuning();
    // These four are registered parameters that the snapshot leaves out; the journal labels an
    // entry "P" plus the parameter number.
    for (int n : {41, 67, 68, 71})
        EXPECT_FALSE(journal().holds(QStringLiteral("P%1").arg(n))) << n << " is not held";
    EXPECT_TRUE(journal().holds(QStringLiteral("P1")));
    const double kv = value(1);
    tuner->StartTuning();
    ticks(1);
    // Written in the tuner's name, because the journals act as the network's edit policy and
    // refuse a user's write of a value that a run holds.
    writeAsTheTuner(1, kv + 2345);
    tuner->runControl().StopForError(QStringLiteral("first"));
    // The first error wins: a second one while the stop is pending adds no event and does not
    // replace the text.
    tuner->runControl().StopForError(QStringLiteral("second"));
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessages(), QStringList{QStringLiteral("StoppingForError Error tuning Init: first ERROR")});
    // Cleared after the stop and before the tick, so the write found below shows that the values
    // go back on the tick and not inside StopForError.
    sim()->clearLog();
    ticks(1);
    QList<double> kvWrites;
    for (const Entry& e : logOf(Entry::Write, 1))
        kvWrites << e.value;
    // Exactly one write, carrying the value from before the run.
    EXPECT_EQ(kvWrites, QList<double>{kv});
    for (int n : {67, 68, 71})
        EXPECT_TRUE(logOf(Entry::Write, n).isEmpty()) << n;
    // Putting values back after an error does not commit them, unlike a normal completion.
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
    EXPECT_EQ(tuner->RunState(), 5) << "the stop keeps ERROR";
    EXPECT_TRUE(journal().empty());
    const QStringList types = logTypes();
    EXPECT_TRUE(types.contains(QStringLiteral("Error")));
    EXPECT_LT(types.indexOf(QStringLiteral("Before Restore")),
              types.indexOf(QStringLiteral("After Restore")));
}

// The error stop must return the motor to the state the user left it in: still enabled if the user
// had enabled it, disabled if INIT had.
TEST_F(TunerRun, AnAlertDuringInitDisablesTheMotorOnlyWhenInitEnabledIt) {
    for (const bool userEnabled : {false, true}) {
        SCOPED_TRACE(userEnabled ? "enabled by the user" : "enabled by INIT");
        TearDown();
        SetUp();
        // SetUp does not empty the recorded events, so the stop message of the first pass would
        // otherwise be counted in the second.
        events.clear();
        startInitOnly();
        if (userEnabled) {
            node()->setEnableReq(true);
            ticks(4);
            ASSERT_TRUE(node()->IsEnabled());
        }
        tuner->StartTuning();
        ASSERT_TRUE(runUntil([&] { return node()->IsEnabled(); }));
        // When the user has enabled the motor, the wait above returns without a tick. This tick
        // makes sure the run has begun before the alert comes.
        ticks(1);
        ASSERT_EQ(tuner->RunState(), 1);
        ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Move Underrun")));
        ticks(1);
        EXPECT_EQ(tuner->RunState(), 5);
        EXPECT_EQ(stopMessages(),
                  QStringList{QStringLiteral("StoppingForError Error tuning Init: ") + kShutdown + QStringLiteral(" ERROR")});
        EXPECT_EQ(node()->EnableReq(), userEnabled);
        // Half a second more gives INIT the chance to enable the motor again or to report a second
        // error, and neither may happen.
        ticks(10);
        EXPECT_EQ(node()->EnableReq(), userEnabled) << "INIT does not enable the motor again";
        EXPECT_EQ(stopMessages().size(), 1);
    }
}

TEST_F(TunerRun, APulledCableEndsTheRunWithoutCommitsAndTheJournalWaitsForTheNodeToAnswerAgain) {
    startInitOnly();
    const double kv = value(1);
    tuner->SaveTuning();
    // 26 registered parameters less the four that are not held.
    ASSERT_EQ(journal().heldLabels().size(), 22);
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return !motions(QStringLiteral("MovePosn")).isEmpty(); }));
    writeAsTheTuner(1, kv + 1000); // a gain under test
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(true);
    // From here on a trace line about putting back can only stem from the time after the cable was
    // pulled.
    traces.clear();
    ticks(1);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_EQ(stopMessages(), QStringList{connectionLostEvent("Init")});
    ticks(6);
    // Nothing is tried while the node does not answer: the journal waits for it.
    EXPECT_TRUE(traces.filter(QStringLiteral("MotorJournal.PutBack")).isEmpty());
    EXPECT_TRUE(journal().waiting());
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(false);
    // The node needs time to come online again after the cable is back; the two ticks that follow
    // let the journal deliver its values.
    ASSERT_TRUE(runUntil([&] { return node()->IsOnline(); }, 10000));
    ticks(2);
    EXPECT_EQ(value(1), kv);
    EXPECT_TRUE(journal().empty());
    // A put-back that succeeds leaves no such trace line either, so the list stays empty although
    // the gain is restored.
    EXPECT_TRUE(traces.filter(QStringLiteral("MotorJournal.PutBack")).isEmpty());
    EXPECT_TRUE(logOf(Entry::Commit).isEmpty());
    EXPECT_EQ(stopMessages().size(), 1);
}

// Binding another node ends the run on the first one. Values go back at once if the old node
// answers; otherwise the run ends as an error and they wait in the old node's journal.
TEST_F(TunerRun, AnotherNodeBoundDuringARunStopsItAndItsValuesGoOnlyIntoItsOwnNode) {
    for (const bool oldAnswers : {true, false}) {
        SCOPED_TRACE(oldAnswers ? "the old node answers" : "the old node is silent");
        TearDown();
        SetUp();
        events.clear();
        startInitOnly();
        const double kv = value(1);
        tuner->SaveTuning();
        tuner->StartTuning();
        // Waits until INIT has enabled the motor; otherwise finding it disabled later would prove
        // nothing.
        ASSERT_TRUE(runUntil([&] { return node()->IsEnabled(); }));
        writeAsTheTuner(1, kv + 1000);
        // Has to precede the binding, so that the stop inside NetRefs already finds the node
        // silent.
        if (!oldAnswers) sim(1)->setCommLost(true);
        sim(1)->clearLog();
        sim(2)->clearLog();
        tuner->NetRefs(node(2), net.get());
        EXPECT_EQ(tuner->RunState(), oldAnswers ? 0 : 5);
        // The new node is bound in both cases; a silent old node does not hold the binding up.
        EXPECT_EQ(tuner->context().drive(), node(2));
        EXPECT_TRUE(logOf(Entry::Write, 1, 2).isEmpty())
            << "nothing of the first node's journal goes into the other node";
        // The values of a node that does not answer wait for it.
        EXPECT_EQ(journal(1).waiting(), !oldAnswers);
        if (oldAnswers) {
            QList<double> kvWrites;
            for (const Entry& e : logOf(Entry::Write, 1, 1))
                kvWrites << e.value;
            EXPECT_EQ(kvWrites, QList<double>{kv});
            EXPECT_FALSE(node(1)->EnableReq()) << "the old node, enabled by INIT, is disabled";
        } else {
            EXPECT_TRUE(logOf(Entry::Write, -1, 1).isEmpty());
            EXPECT_EQ(stopMessages(), QStringList{connectionLostEvent("Init")});
            sim(1)->setCommLost(false);
        }
        // Now the tuner is bound to node 2, yet these ticks must still let node 1 receive its
        // waiting values.
        ticks(4);
        EXPECT_EQ(tuner->RunState(), oldAnswers ? 0 : 5) << "the new node's ticks change nothing";
        EXPECT_EQ(value(1, 1), kv) << "the old node has its values back once it answers";
        EXPECT_TRUE(logOf(Entry::Write, 1, 2).isEmpty());
        EXPECT_TRUE(journal(1).empty());
    }
}

// After StopForError the values wait for the next tick. A new start must not take the gain under
// test as its starting point, so it puts them back itself.
TEST_F(TunerRun, AStartWhileAStopIsPendingPutsTheSnapshotBackFirst) {
    startInitOnly();
    const double kv = value(1);
    tuner->SaveTuning();
    tuner->StartTuning();
    ticks(2);
    writeAsTheTuner(1, kv + 500);
    tuner->runControl().StopForError(QStringLiteral("stopped"));
    sim()->clearLog();
    tuner->StartTuning();
    // No tick has passed since the start, so this write was made inside StartTuning. Just the
    // first write matters, since the new run may write the gain too.
    const QList<Entry> writes = logOf(Entry::Write, 1);
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_EQ(writes.first().value, kv);
    EXPECT_EQ(tuner->RunState(), 1);
    EXPECT_EQ(runStates.last(), 1);
}

TEST_F(TunerRun, TooLittleTravelRefusesTheStart) {
    start();
    onlyInit();
    setStroke(0, 999); // 45 degrees of 8000 counts are 1000
    // Removes the NodeChange of the binding, so the refusal must be the one event left.
    events.clear();
    tuner->StartTuning();
    const QString text =
        QStringLiteral("Error: At least 45 degrees of rotation must be available for tuning");
    EXPECT_EQ(events, QStringList{QStringLiteral("StartRefused ") + text});
    EXPECT_TRUE(debug.contains(text));
    EXPECT_TRUE(runStates.isEmpty());
    // The limit is inclusive: 8000 x 45 / 360 = 1000 counts are enough, 999 are not.
    setStroke(0, 1000);
    tuner->StartTuning();
    EXPECT_EQ(tuner->RunState(), 1);
}

TEST_F(TunerRun, AMotorThatDoesNotEnableEndsTheRunAfterTwoSeconds) {
    startInitOnly();
    // The motor can still be asked to enable but does not get there, so the run has to end by its
    // time limit.
    sim()->setPowerStageOff(true);
    const double t0 = clock.clock.nowMs();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 5; }, 5000));
    EXPECT_GE(clock.clock.nowMs() - t0, 2000);
    // Leaves four ticks of 50 ms after the two seconds for the stop to be noticed and reported.
    EXPECT_LE(clock.clock.nowMs() - t0, 2200);
    EXPECT_EQ(stopMessages(),
              QStringList{QStringLiteral("StoppingForError Error tuning Init: The motor was not enabled within 2 s ERROR")});
    // The request is withdrawn too, so the motor does not start up by itself once its power stage
    // works again.
    EXPECT_FALSE(node()->EnableReq());
}

TEST_F(TunerRun, TheErrorBoxIsShownAfterTheTickReturns) {
    startInitOnly();
    tuner->StartTuning();
    tuner->runControl().AutoTuneErrorMsg();
    // Advances the clock directly because ticks() would also deliver the posted events, and the
    // box must not appear before they are delivered.
    clock.clock.advanceMs(kTickMs);
    EXPECT_TRUE(dialogs.shown.empty()) << "nothing modal inside the tick";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Auto-Tune Error"));
    EXPECT_EQ(dialogs.shown[0].style & platform::Msg::IconMask, platform::Msg::Critical);
    EXPECT_TRUE(
        dialogs.shown[0].text.startsWith(QStringLiteral("There was an error during the auto-tune process!")));
    // Further ticks do not show the box a second time.
    ticks(2);
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(TunerRun, AOneShotRunMakesNoInitMoveAndCompletesAfterItsTest) {
    startInitOnly();
    tuner->options().TuneKvKp = true; // a one-shot run does not write the start gains
    // Set before the snapshot is taken, so 12345 is the value the run must leave in place.
    param(1)->Value()->setDblValue(12345);
    tuner->SaveTuning();
    // Starts the run by itself; no StartTuning is needed.
    tuner->FindSpecMove();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }));
    // SPEC_MOVE's step test goes back by a move; INIT moves nothing.
    const QList<Entry> moves = motions(QStringLiteral("MovePosn"));
    ASSERT_EQ(moves.size(), 1);
    // The one move takes back the step, so its value is the step size with the sign reversed.
    EXPECT_EQ(moves[0].value, -tuner->context().work().stepSize);
    EXPECT_EQ(value(1), 12345);
    EXPECT_TRUE(journal().empty()) << "everything is back";
    EXPECT_TRUE(tuningCalls().contains(QStringLiteral("TuningDone")));
    EXPECT_TRUE(tuner->runControl().keptText().startsWith(QStringLiteral("Find Spec Move kept")))
        << tuner->runControl().keptText().toStdString();

    // A run started after it is no one-shot: its completion names nothing as the one-shot's.
    tuner->options().TuneKvKp = false;
    // The journal is empty after the first run, so the second one needs a snapshot of its own.
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_EQ(tuner->RunState(), 1);
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }));
    EXPECT_EQ(tuner->runControl().keptText(), QString());
}

TEST_F(TunerRun, TheComposedPhaseListHasAPhaseForEachStateAndAPhaseLeftOutOfAListIsNotRun) {
    const PhaseList phases = tuningPhases();
    int last = PhaseSequencer::Init;
    // Finds the highest state in use, so the check keeps working when phases are added.
    for (const PhaseInfo* info : phases.infos())
        last = std::max(last, info->state);
    // Goes one past the last state, so the list must also answer null for a state beyond its end.
    for (int state = 0; state <= last + 1; ++state)
        EXPECT_EQ(phases.phase(state) != nullptr, state >= PhaseSequencer::Init && state <= last)
            << "state " << state;
    // A new phase's descriptor takes the next free major state.
    std::cout << "[   info   ] the next free major state: " << last + 1 << std::endl;
    // A tuner composed without TRQ_BIAS runs the list it has: INIT, then completion.
    startInitOnly();
    PhaseList partial = tuningPhases();
    ASSERT_TRUE(partial.remove(4));
    // A new tuner has its own signals, options and binding, so the recorder, the node, the options
    // and the travel are all set up again below.
    tuner = std::make_unique<toolAutoTune>(std::move(partial), *journals);
    record();
    tuner->NetRefs(node(), net.get());
    onlyInit();
    // Asks for the very phase that was removed; the run must pass over it and complete without an
    // error.
    tuner->options().TuneTrqBias = true;
    setStroke(-8000, 8000);
    tuner->StartTuning();
    // Waits for any end of the run, so that an error stop shows in the checks below and not as a
    // timeout.
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 60000));
    EXPECT_EQ(tuner->RunState(), 2);
    EXPECT_FALSE(tuneStates.join(QLatin1Char(' ')).contains(QLatin1String("TRQ_BIAS")));
    EXPECT_TRUE(stopMessages().isEmpty()) << stopMessages().join(QLatin1Char('\n')).toStdString();
}

// Releasing the node acts as a full stop: without another tick the gain is back, the motor is
// disabled and the state is idle.
TEST_F(TunerRun, ReleasingTheTunerDuringARunStopsIt) {
    startInitOnly();
    const double kv = value(1);
    tuner->SaveTuning();
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return node()->IsEnabled(); }));
    writeAsTheTuner(1, kv + 10);
    tuner->NetRefs(nullptr, net.get());
    EXPECT_EQ(tuner->RunState(), 0);
    EXPECT_EQ(value(1), kv);
    EXPECT_FALSE(node()->EnableReq());
}

} // namespace
