// The physical motor behind the network library: captures through the scope's
// live acquisition, moves and stops through the motion interface, and the node's
// committed values across a reset, all on the manual clock.

#include "NetFixture.h"

#include "netlib/api/DataAcq.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/sim/motor/ServoScaling.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/motor/SimMotor.h"
#include "support/SignalDft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <set>
#include <string>

using netlib::AcqSampleRec;
using netlib::DataAcq;
using netlib::sim::MotorPlant;

namespace {


/// The plant's ideal velocity and acceleration feed-forwards for a velocity gain kv: with them a
/// constant-velocity or constant-acceleration command leaves no following error.
/// Kfv and Kfa under which the plant follows a move without tracking error.
std::pair<double, double> idealFeedForwards(const MotorPlant& p) {
    return {netlib::sim::servo::idealKfv(p, 8000), netlib::sim::servo::idealKfa(p, 8000)};
}

} // namespace

class MotorNet : public NetFixture {
protected:
    void SetUp() override {}

    void startWith(const MotorPlant& plant) {
        netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
        s.hubs[0].nodes[0].plant = plant;
        start(s);
        openOnline(QStringLiteral("3"));
        n = node(1);
        acq = n->Scope()->LiveAcq();
    }

    void write(int number, double value) { n->Param(number)->Value()->setDblValue(value); }

    /// Linear position loop (no zero-error gain set) without Knv, a current loop whose zero cancels
    /// the winding pole, optional feed-forwards; then enabled.
    void enableWith(double kv, double kp, double ki, double kfv = 0, double kfa = 0) {
        for (const auto& [number, value] : std::vector<std::pair<int, double>>{{1, kv},
                                                                               {296, kp},
                                                                               {295, kp},
                                                                               {298, ki},
                                                                               {297, ki},
                                                                               {10, 0},
                                                                               {4, std::round(kfv)},
                                                                               {5, std::round(kfa)},
                                                                               {7, 1000},
                                                                               {8, 600},
                                                                               {354, 1}})
            write(number, value);
        n->Param(168)->Field(QStringLiteral("Disable Non-Linear Gains"))->setFieldVal(1);
        n->setEnableReq(true);
        advance(100);
        ASSERT_EQ(n->NodeState(), 3);
    }

    /// One Single capture of variable / gain; start() runs after the capture armed.
    std::vector<AcqSampleRec> capture(int variable, double gain, int source, double location,
                                      double timeBaseMs, const std::function<void()>& start) {
        n->MonitorPort(0)->Configure(variable, gain, 0);
        acq->setTriggerSource(source);
        acq->setTriggerLocation(location);
        acq->setTimeBaseMs(timeBaseMs);
        bool done = false;
        const auto c = QObject::connect(acq, &DataAcq::BufferComplete, [&] { done = true; });
        acq->setAcquireMode(3);
        advance(5);
        start();
        for (int i = 0; i < 1000 && !done; ++i)
            advance(5);
        QObject::disconnect(c);
        EXPECT_TRUE(done);
        std::vector<AcqSampleRec> recs;
        acq->GetSamples(recs, 1, acq->DataStart(), acq->DataEnd());
        acq->setAcquireMode(0);
        return recs;
    }

    double measured() const {
        n->PositionParam()->Refresh();
        return n->PositionParam()->raw();
    }

    netlib::PhysDriveObj* n = nullptr;
    DataAcq* acq = nullptr;
};

TEST_F(MotorNet, SupportedMotorOffersStableScopeGeneratorAndMonitorObjects) {
    startWith(MotorPlant::scenarioA());
    EXPECT_EQ(n->Scope(), n->Scope());
    EXPECT_EQ(n->StimGen(), n->StimGen());
    EXPECT_EQ(n->MonitorPort(0), n->MonitorPort(0));
    ASSERT_NE(n->StimTypeList(), nullptr);
    QList<int> types;
    for (int i = 1; i <= n->StimTypeList()->Count(); ++i)
        types.append(n->StimTypeList()->Item(i)->ItemNumber());
    EXPECT_FALSE(types.contains(4));
    EXPECT_TRUE(types.contains(2) && types.contains(3) && types.contains(9) && types.contains(10));
    QList<int> sources;
    for (int i = 1; i <= acq->TriggerSources().Count(); ++i)
        sources.append(acq->TriggerSources().Item(i)->ItemNumber());
    EXPECT_TRUE(sources.contains(13) && sources.contains(14));
    EXPECT_DOUBLE_EQ(acq->SamplePeriod(), 0.125);

    // The monitor range describes the live acquisition.
    n->MonitorPort(0)->Configure(7, 25, 0);
    EXPECT_DOUBLE_EQ(acq->FullScale(), 25);
    EXPECT_EQ(acq->UnitsText(), QStringLiteral("%"));

    // A hand on the shaft of the disabled motor moves the reported position and raises MotionDetected.
    int detected = 0;
    QObject::connect(lib->DrvEvents(), &netlib::DrvEvents::MotionDetected,
                     [&](netlib::PhysDriveObj* x, int) { detected += x == n; });
    const double before = measured();
    simNode(1)->turnByHand(800);
    advance(50);
    EXPECT_EQ(detected, 1);
    EXPECT_NEAR(measured() - before, 800, 1);

    // The servo timer runs only while ports are open.
    auto& net = netlib::sim::SimControl::network(*lib);
    EXPECT_TRUE(net.servoTimerActive());
    lib->setPortsOpen(false);
    EXPECT_FALSE(net.servoTimerActive());
}

TEST_F(MotorNet, CapturedPositionStepOfEachSignStartsNearTheStepAndSettles) {
    startWith(MotorPlant::scenarioA());
    enableWith(15000, 32000, 40);
    for (const double step : {667.0, -667.0}) {
        SCOPED_TRACE(step);
        const double before = measured();
        const double gain = std::abs(step) * 4.0 / 3.0;
        const auto recs =
            capture(27, gain, step > 0 ? 0 : 1, 0.1, 50, [&] { n->StimGen()->StartStimulus(3, step, 9000); });
        ASSERT_EQ(recs.size(), 4001u);
        const size_t trig = 400;
        EXPECT_DOUBLE_EQ(recs[trig].timeMs, 0.0);
        // The tracking error is direction-normalised: it starts near +1 of the step for both signs.
        EXPECT_NEAR(recs[trig - 1].channel0, 0.0, 0.02);
        EXPECT_NEAR(recs[trig + 1].channel0, 0.75, 0.03);
        for (size_t i = recs.size() - 400; i < recs.size(); ++i)
            ASSERT_LT(std::abs(recs[i].channel0) * gain, 5.0) << i;
        EXPECT_NEAR(measured() - before, step, 5);
        n->StimGen()->Stop();
        advance(10);
    }
}

TEST_F(MotorNet, ResonanceScenarioShowsASpectralLineInTheTorqueCommand) {
    startWith(MotorPlant::scenarioB());
    enableWith(40000, 10000, 0);
    const auto recs = capture(7, 100, 0, 0.0, 12.8, [&] { n->StimGen()->StartStimulus(3, 200, 9000); });
    ASSERT_GE(recs.size(), 1000u);
    const auto mag = testsupport::channel0Spectrum(recs);
    const double binHz = 8000.0 / static_cast<double>(recs.size());
    size_t peak = static_cast<size_t>(150 / binHz);
    for (size_t k = peak; k < static_cast<size_t>(500 / binHz); ++k)
        if (mag[k] > mag[peak]) peak = k;
    std::vector<double> band(mag.begin() + static_cast<long>(150 / binHz),
                             mag.begin() + static_cast<long>(1500 / binHz));
    std::nth_element(band.begin(), band.begin() + static_cast<long>(band.size() / 2), band.end());
    const double median = band[band.size() / 2];
    EXPECT_GT(20 * std::log10(mag[peak] / median), 10.0) << static_cast<double>(peak) * binHz << " Hz";
    EXPECT_GT(static_cast<double>(peak) * binHz, 200.0);
}

TEST_F(MotorNet, TheServoTimerMayWaitOnlyWhileNoMotorNeedsItsPeriod) {
    startWith(MotorPlant::scenarioA());
    auto& net = netlib::sim::SimControl::network(*lib);
    // Disabled at rest (both motors of the built-in network).
    EXPECT_TRUE(net.servoMayWait());
    // Enabling: the enable delay runs in the samples.
    n->setEnableReq(true);
    EXPECT_FALSE(net.servoMayWait());
    advance(100);
    ASSERT_EQ(n->NodeState(), 3);
    // Enabled, done and settled.
    advance(100);
    EXPECT_TRUE(net.servoMayWait());
    // A move, until it has settled again.
    n->Motion()->setPosnMoveVel(100000);
    n->Motion()->setMoveAccel(1000000);
    n->Motion()->MovePosn(2000, 1);
    EXPECT_FALSE(net.servoMayWait());
    advance(300);
    EXPECT_TRUE(n->Motion()->MoveIsSettled());
    EXPECT_TRUE(net.servoMayWait());
    // The generator.
    n->StimGen()->StartStimulus(3, 200, 9000);
    EXPECT_FALSE(net.servoMayWait());
    n->StimGen()->Stop();
    advance(300);
    EXPECT_TRUE(net.servoMayWait());
    // A capture: armed for its trigger it waits (the motor disabled), filling it does not.
    n->setEnableReq(false);
    advance(100);
    EXPECT_TRUE(net.servoMayWait());
    acq->setTriggerSource(0);
    acq->setTriggerLocation(0.1);
    acq->setTimeBaseMs(50);
    acq->setAcquireMode(3);
    advance(100);
    EXPECT_TRUE(net.servoMayWait());
    acq->ForceTrigger();
    advance(5);
    EXPECT_FALSE(net.servoMayWait());
    advance(600);
    acq->setAcquireMode(0);
    EXPECT_TRUE(net.servoMayWait());
}

TEST_F(MotorNet, TrapezoidMoveReachesItsTargetAndReportsDoneAndSettled) {
    startWith(MotorPlant::scenarioA());
    const auto [kfv, kfa] = idealFeedForwards(MotorPlant::scenarioA());
    enableWith(15000, 32000, 40, kfv, kfa);
    netlib::MotionObj* motion = n->Motion();
    motion->setPosnMoveVel(100000);
    motion->setMoveAccel(1000000);
    const double start = measured();
    motion->MovePosn(20000, 1);
    EXPECT_FALSE(motion->MoveIsDone());
    // 0.1 s up, 0.1 s at 100,000 counts/s, 0.1 s down, plus the smoothing time.
    double doneAt = -1, peakVel = 0;
    for (int t = 5; t <= 600 && doneAt < 0; t += 5) {
        advance(5);
        n->Param(69)->Refresh();
        peakVel = std::max(peakVel, std::abs(n->Param(69)->raw()));
        if (motion->MoveIsDone()) doneAt = t;
    }
    EXPECT_GE(doneAt, 300);
    EXPECT_LE(doneAt, 330);
    EXPECT_NEAR(peakVel, 100000, 1500);
    advance(50);
    EXPECT_TRUE(motion->MoveIsSettled());
    EXPECT_NEAR(measured() - start, 20000, 3);
    EXPECT_EQ(n->Param(181)->Field(QStringLiteral("Move Done"))->FieldVal(), 1);
    EXPECT_EQ(n->Param(180)->Field(QStringLiteral("In Motion"))->FieldVal(), 0);
}

TEST_F(MotorNet, EStopsStopWithinTheDecelerationTheyUse) {
    struct Case {
        int code;
        double maxDistance; // counts after the stop
    };
    // 17 ramps at P102 (60,000 counts/s at 600,000 counts/s^2: 3,000 counts); 16 stops abruptly.
    for (const Case c : {Case{17, 3000 * 1.1 + 600}, Case{16, 900}}) {
        SCOPED_TRACE(c.code);
        startWith(MotorPlant::scenarioA());
        enableWith(15000, 32000, 40);
        write(102, 600000);
        std::vector<QVector<std::int32_t>> errors;
        QObject::connect(
            lib->NetSupervisor(), &netlib::NetSupervisor::NetworkError,
            [&](netlib::NetAdapter*, const QVector<std::int32_t>& rec) { errors.push_back(rec); });
        n->Motion()->setMoveAccel(2000000);
        n->Motion()->MoveDistance(60000);
        advance(200);
        ASSERT_TRUE(n->Motion()->MotionComplete());
        const double at = measured();
        n->Motion()->NodeStop(c.code);
        EXPECT_EQ(n->NodeState(), 4);
        advance(300);
        const double travelled = measured() - at;
        advance(50);
        EXPECT_NEAR(measured() - at, travelled, 15); // at rest but for the integrator settling
        // (an abrupt stop holds the command where it was: the shaft, without following error at
        // speed, comes back onto it within a few counts)
        EXPECT_GT(travelled, -10);
        EXPECT_LT(travelled, c.maxDistance);
        if (c.code == 17) EXPECT_GT(travelled, 3000 * 0.9);

        n->Motion()->MovePosn(0, 0);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back()[2], netlib::NetErrors::MoveWhenEStopped);
        n->Motion()->NodeStop(248);
        EXPECT_EQ(n->NodeState(), 3);
    }
}

TEST_F(MotorNet, ClearNodeStopLetsAStoppedMotorMoveAgain) {
    // The one clear of a stop every window uses (Clear Exceptions, a run's start, a calibration's
    // Configure, the wizard's Re-start): after each latching stop the motor refuses moves until it,
    // and moves at once after it.
    for (const int code : {16, 17}) {
        SCOPED_TRACE(code);
        startWith(MotorPlant::scenarioA());
        enableWith(15000, 32000, 40);
        std::vector<QVector<std::int32_t>> errors;
        QObject::connect(
            lib->NetSupervisor(), &netlib::NetSupervisor::NetworkError,
            [&](netlib::NetAdapter*, const QVector<std::int32_t>& rec) { errors.push_back(rec); });
        n->Motion()->NodeStop(code);
        advance(300);
        const double at = measured();
        n->Motion()->MovePosn(2000, 1);
        advance(300);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back()[2], netlib::NetErrors::MoveWhenEStopped);
        EXPECT_NEAR(measured(), at, 15) << "a stopped motor moved";
        errors.clear();
        n->Motion()->ClearNodeStop();
        EXPECT_EQ(n->NodeState(), 3) << "enabled and ready again";
        n->Motion()->MovePosn(2000, 1);
        advance(500);
        EXPECT_TRUE(errors.empty());
        EXPECT_NEAR(measured() - at, 2000, 15);
    }
}

TEST_F(MotorNet, AcquisitionModesDeliverPreTriggerDataAndTheirEventsBetweenTicks) {
    struct Case {
        int mode;
        bool forced; // Force while stopped (ForceArm, StartAcq, ForceTrigger)
        bool move;   // a move triggers the capture
        bool rearms; // armed again after BufferComplete
    };
    const Case cases[] = {
        {3, false, true, false}, {4, false, true, true}, {1, false, false, true}, {0, true, false, false}};
    startWith(MotorPlant::scenarioA());
    enableWith(15000, 32000, 40);
    n->MonitorPort(0)->Configure(1, 100000, 0); // commanded position
    acq->setTriggerSource(2);
    acq->setTriggerLocation(0.5);
    acq->setTimeBaseMs(2); // 20 ms: 161 records, half of them before the trigger

    std::vector<std::string> log;
    bool inCall = false;
    std::vector<std::string> insideCalls;
    std::vector<AcqSampleRec> streamed;
    size_t atTrigger = 0;
    const auto note = [&](const std::string& what) {
        if (log.empty() || log.back() != what || what != "block") log.push_back(what);
        if (inCall) insideCalls.push_back(what);
    };
    QObject::connect(acq, &DataAcq::TriggerModeChanged, [&](int m) { note("mode:" + std::to_string(m)); });
    QObject::connect(acq, &DataAcq::StartAcquire, [&] { note("start"); });
    QObject::connect(acq, &DataAcq::StopAcquire, [&] { note("stop"); });
    QObject::connect(acq, &DataAcq::TriggerArmed, [&](bool a) { note(a ? "armed" : "unarmed"); });
    QObject::connect(acq, &DataAcq::Triggered, [&] {
        note("triggered");
        std::vector<AcqSampleRec> first;
        acq->GetSamples(first, 0, acq->DataStart(), acq->DataStart());
        atTrigger = first.size();
        streamed.clear();
    });
    QObject::connect(acq, &DataAcq::ProgressBlock, [&](const std::vector<AcqSampleRec>& b) {
        note("block");
        EXPECT_LE(b.size(), 200u);
        streamed.insert(streamed.end(), b.begin(), b.end());
    });
    QObject::connect(acq, &DataAcq::BufferComplete, [&] { note("complete"); });

    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        acq->setAcquireMode(0);
        advance(300); // the last case's move ends
        log.clear();
        insideCalls.clear();
        inCall = true;
        if (c.forced) {
            acq->setForceArm(true);
            acq->StartAcq();
            acq->ForceTrigger();
        } else {
            acq->setAcquireMode(c.mode);
        }
        inCall = false;
        EXPECT_TRUE(acq->Armed()); // armed at once, reported later
        for (const std::string& e : insideCalls)
            EXPECT_TRUE(e.rfind("mode:", 0) == 0 || e == "start") << e;
        advance(5);
        n->Param(67)->Refresh();
        const double from = n->Param(67)->raw(); // the command stands still until the trigger
        if (c.move) {
            advance(40); // no trigger without its event
            EXPECT_EQ(std::count(log.begin(), log.end(), "triggered"), 0);
            insideCalls.clear();
            inCall = true;
            n->Motion()->MovePosn(2000, 1);
            inCall = false;
            EXPECT_TRUE(insideCalls.empty());
        }
        for (int i = 0; i < 20 && std::count(log.begin(), log.end(), "complete") == 0; ++i)
            advance(5);

        std::vector<std::string> expected;
        if (!c.forced)
            expected = {"mode:" + std::to_string(c.mode), "start"};
        else
            expected = {"start"};
        expected.insert(expected.end(), {"armed", "unarmed", "triggered", "block", "complete"});
        if (c.rearms) expected.push_back("armed");
        ASSERT_GE(log.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + static_cast<long>(expected.size())),
                  expected);
        EXPECT_EQ(acq->Armed(), c.rearms);
        EXPECT_TRUE(acq->AcqRunning() || c.forced);

        // The buffer: consecutive records from DataStart over one sweep, the first half before the trigger.
        EXPECT_GE(atTrigger, 1u);
        EXPECT_DOUBLE_EQ(acq->DataStart(), -10.0);
        ASSERT_EQ(streamed.size(), 161u);
        for (size_t i = 0; i < streamed.size(); ++i)
            ASSERT_NEAR(streamed[i].timeMs, -10.0 + 0.125 * static_cast<double>(i), 1e-9) << i;
        EXPECT_TRUE(acq->HasSamples(1));
        std::vector<AcqSampleRec> replay;
        acq->GetSamples(replay, 1, acq->DataStart(), acq->DataEnd());
        EXPECT_EQ(replay.size(), streamed.size());
        // A position comes relative to its value at the trigger: before the trigger the command
        // stood still where the shaft was (0 from there), and a move goes on from 0.
        for (size_t i = 0; i < 80; ++i)
            ASSERT_NEAR(streamed[i].channel0 * 100000, 0, 2) << i << " (command at " << from << ")";
        if (c.move) EXPECT_GT(streamed.back().channel0 * 100000, 10);
    }

    // Losing the node stops the capture and reports it, again between ticks.
    std::vector<std::int32_t> failures;
    QObject::connect(acq, &DataAcq::ErrorDetected,
                     [&](std::int32_t code, const QString&) { failures.push_back(code); });
    acq->setAcquireMode(4);
    advance(5);
    simNode(1)->setCommLost(true);
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(acq->AcqRunning());
    advance(10);
    EXPECT_EQ(failures, std::vector<std::int32_t>{netlib::NetErrors::NodeNotResponding});
}

TEST_F(MotorNet, ModelRunsOnPresentValuesAndAResetRestoresCommittedOnesAndClearsItsState) {
    startWith(MotorPlant::scenarioA());
    netlib::sim::SimMotor* motor = simNode(1)->motor();
    ASSERT_NE(motor, nullptr);
    write(1, 11000); // committed at once
    n->Param(168)->Field(QStringLiteral("Optimizer Running"))->setFieldVal(1);
    write(1, 15000); // present value only
    EXPECT_EQ(motor->param(1), 15000);

    // A tiny tracking limit (below what the program may set) latches the tracking
    // alert on the first move.
    enableWith(15000, 32000, 40);
    simNode(1)->writeFromFile(*simNode(1)->param(23), 5, {}, false, false);
    n->Motion()->MovePosn(4000, 1);
    advance(50);
    EXPECT_EQ(n->Param(175)->Field(QStringLiteral("Tracking Error Limit"))->FieldVal(), 1);
    EXPECT_EQ(n->NodeState(), 10);
    EXPECT_FALSE(n->IsEnabled());
    write(23, 0); // committed, so the limit stays off after the reset

    n->ResetNode();
    advance(1000);
    EXPECT_EQ(n->NodeState(), 1);
    EXPECT_EQ(n->Param(1)->raw(), 11000);
    EXPECT_EQ(motor->param(1), 11000);
    EXPECT_EQ(motor->alerts(), 0u);
    EXPECT_FALSE(n->AlertPresent());
    n->setEnableReq(true);
    advance(100);
    EXPECT_EQ(n->NodeState(), 3);
}

TEST_F(MotorNet, GeneratorRunsOnTheMotorWithItsRunModesAndEvents) {
    startWith(MotorPlant::scenarioA());
    netlib::StimGenObj* gen = n->StimGen();
    std::vector<std::string> log;
    QObject::connect(gen, &netlib::StimGenObj::ErrorMsg, [&](bool serious, const QString& msg) {
        log.push_back(msg.isEmpty() ? "clear" : serious ? "refused" : "note");
    });
    QObject::connect(gen, &netlib::StimGenObj::TrackingLimSetup, [&](bool& handled) {
        log.push_back("limit@" + std::to_string(static_cast<int>(gen->RunMode()->raw())));
        gen->TrackingLimit()->Value()->setDblValue(3000);
        handled = true;
    });
    QObject::connect(gen, &netlib::StimGenObj::ProfileStop, [&](int) { log.push_back("profileStop"); });
    QObject::connect(gen, &netlib::StimGenObj::Stopped, [&] { log.push_back("stopped"); });

    // Refused while disabled: the run mode stays idle.
    gen->SelectType(9);
    gen->Start();
    EXPECT_EQ(log, std::vector<std::string>{"refused"});
    EXPECT_FALSE(gen->Running());

    // A reversing move: one move per start, the way the amplitude points; the amplitude stays.
    enableWith(15000, 32000, 40);
    log.clear();
    gen->Amplitude()->Value()->setDblValue(2000);
    const double start = measured();
    gen->Start();
    EXPECT_EQ(log, (std::vector<std::string>{"clear", "limit@3"}));
    EXPECT_EQ(gen->RunMode()->raw(), 9);
    EXPECT_TRUE(gen->Running());
    advance(400);
    EXPECT_EQ(log.back(), "stopped");
    EXPECT_EQ(gen->RunMode()->raw(), 0);
    EXPECT_EQ(gen->Amplitude()->raw(), 2000);
    EXPECT_NEAR(measured() - start, 2000, 20);

    // A repeating move runs until Stop; its stop events come between ticks.
    gen->SelectType(10);
    gen->Start();
    advance(100);
    log.clear();
    gen->Stop();
    EXPECT_TRUE(log.empty());
    advance(500);
    EXPECT_EQ(log, (std::vector<std::string>{"profileStop", "stopped"}));
    EXPECT_FALSE(gen->Running());
}

TEST_F(MotorNet, BusBelowTheMinimumOperatingVoltageRaisesItsAlertUntilCleared) {
    MotorPlant plant = MotorPlant::scenarioA();
    plant.busVoltageV = 48;
    plant.busNoiseV = 0; // the measured bus is exactly 48 V
    const struct {
        double minimum;
        int raised;
    } cases[] = {{47, 0}, {48, 0}, {49, 1}, {999, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minimum);
        startWith(plant);
        netlib::FieldObj* busLow = n->Param(175)->Field(QStringLiteral("Bus Below Operating Voltage"));
        EXPECT_EQ(busLow->FieldVal(), 0);
        write(456, c.minimum);
        advance(100);
        EXPECT_EQ(n->Param(74)->raw(), 48);
        EXPECT_EQ(busLow->FieldVal(), c.raised);
        EXPECT_EQ(n->AlertPresent(), c.raised == 1);
        // Cleared while the bus is still below, it comes back; once the bus is above, it stays off.
        n->ClearNodeAlerts();
        advance(100);
        EXPECT_EQ(busLow->FieldVal(), c.raised);
        write(456, 20);
        advance(100);
        EXPECT_EQ(busLow->FieldVal(), c.raised); // latched
        n->ClearNodeAlerts();
        advance(100);
        EXPECT_EQ(busLow->FieldVal(), 0);
        EXPECT_FALSE(n->AlertPresent());
    }
}

TEST_F(MotorNet, TheBusReadingIsTheDrivesFilteredMeasurementInTenthsOfAVolt) {
    // The samples of the bus carry the plant's noise; the drive reports them through its 10 Hz
    // filter in steps of 0.1 V: the default noise leaves the reading standing, a bus that swings
    // by volts moves it around its mean.
    const struct {
        double volts, noise;
        int fewestReadings, mostReadings;
    } cases[] = {{48, 0.15, 1, 1}, {24, 0.15, 1, 1}, {48, 3, 5, 60}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volts << " V, noise " << c.noise);
        MotorPlant plant = MotorPlant::scenarioA();
        plant.busVoltageV = c.volts;
        plant.busNoiseV = c.noise;
        startWith(plant);
        std::set<double> readings;
        double sum = 0;
        for (int i = 0; i < 200; ++i) { // 10 s of 50 ms reads
            advance(50);
            const double v = n->Param(74)->raw();
            readings.insert(v);
            sum += v;
            EXPECT_NEAR(v * 10, std::round(v * 10), 1e-9) << v;
        }
        EXPECT_GE(int(readings.size()), c.fewestReadings);
        EXPECT_LE(int(readings.size()), c.mostReadings);
        EXPECT_NEAR(sum / 200, c.volts, 0.1);
    }
}
