// The measurements on the simulated motors: captures and their BufferComplete
// handling, the position step test with its way back, the resonance move, TRQ_BIAS
// and the torque table, each on a shipped scenario (the scenario's seed makes the
// numbers repeat).

#include "TunerFixture.h"

#include "halvane/phases/TrqLoopPhase.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/analysis/ResonanceAnalysis.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/sim/SimHub.h"

#include <QtCore/QFile>
#include <cmath>

using namespace halvane;
using tunertest::Entry;

namespace {

class Measurement : public tunertest::TunerFixture {
protected:
    void SetUp() override {
        TunerFixture::SetUp();
        if (HasFatalFailure()) return;
        playTheTuner(); // the tests drive the steps and write their test values themselves
    }
    /// The scenario's network with the tuner bound, the travel for tuning and every phase off.
    void load(const netlib::sim::Scenario& scenario, double strokeMin = -8000, double strokeMax = 8000) {
        tuner.reset();
        net.reset();
        start(scenario);
        plant = scenario.hubs.at(0).nodes.at(0).plant;
        onlyInit();
        setStroke(strokeMin, strokeMax);
        QObject::connect(tuner->tunerSignals(), &TunerSignals::PostATData,
                         [this](int i, const QString& label, const QString& value) {
                             rows << QStringLiteral("%1 %2=%3").arg(i).arg(label, value);
                         });
    }
    PhaseContext& ctx() { return tuner->context(); }
    CaptureResults& results() { return ctx().capture().results(); }
    void enable() {
        node()->setEnableReq(true);
        ticks(10);
        ASSERT_TRUE(node()->IsEnabled());
    }
    double position() {
        param(68)->Refresh();
        return value(68);
    }
    /// Runs one step test as a minor state, a call per tick, until it reports its end.
    bool runStepTest(double maxMs = 10000) {
        ctx().testMoves().RunStepTest(ctx(), true, 0.0, false);
        return runUntil(
            [&] { return ctx().testMoves().RunStepTest(ctx(), false, 0.0, false) == Progress::Finished; },
            maxMs);
    }
    QStringList logTypes() const {
        QFile f(logFile());
        QStringList out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (!line.isEmpty()) out << QString::fromLocal8Bit(line.left(line.indexOf('\t')));
        return out;
    }

    netlib::sim::MotorPlant plant;
    QStringList rows;
};

TEST_F(Measurement, AStepOfEachSignStartsOneStepAwayAndTheWayBackReturnsToTheStart) {
    // The travel's middle above the motor steps forwards, below it backwards.
    for (const auto& [strokeMin, strokeMax, positive] :
         {std::tuple{-4000.0, 12000.0, true}, std::tuple{-12000.0, 4000.0, false}}) {
        SCOPED_TRACE(positive ? "forwards" : "backwards");
        load(netlib::sim::Scenario::builtIn(), strokeMin, strokeMax);
        enable();
        const double from = position();
        rows.clear();
        ASSERT_TRUE(runStepTest());
        const int step = ctx().work().stepSize;
        EXPECT_EQ(step, positive ? 667 : -667);
        const CaptureResults& r = results();
        ASSERT_GT(r.samples.size(), 4000u) << "500 ms rounded to 4,096 records";
        // the following error, in the direction of the step: one step at the start, 0 at the end
        EXPECT_NEAR(r.samples[1].channel0 * r.monitor.gain / std::abs(step), 1.0, 0.05);
        EXPECT_NEAR(r.step.refPosn, 0.0, 0.02);
        EXPECT_GT(r.step.settlingTime, 0);
        EXPECT_LT(r.step.settlingTime, 400);
        EXPECT_NEAR(r.motion, 1.0, 0.1);
        EXPECT_NEAR(position(), from, 10) << "the way back";
        EXPECT_EQ(rows.size(), 12);
        EXPECT_EQ(rows.value(4), QStringLiteral("4 NumOS=%1").arg(r.step.numOS));
        EXPECT_TRUE(logTypes().contains(QStringLiteral("Posn Step")));
        EXPECT_EQ(motions(QStringLiteral("MovePosn")).size(), 1) << "the way back is one move";
    }
}

TEST_F(Measurement, ABufferWithoutDataIsNotAnalysedPostedOrLoggedAndTheWaitGoesOn) {
    load(netlib::sim::Scenario::builtIn());
    netlib::DataAcq* acq = node()->Scope()->LiveAcq();
    ctx().capture().waitForScope = true;
    results().step.settlingTime = 12.5;
    acq->ClearData();
    Q_EMIT acq->BufferComplete();
    EXPECT_TRUE(ctx().capture().waitForScope);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(results().step.settlingTime, 12.5);
    EXPECT_TRUE(logTypes().isEmpty());
}

struct ResonanceCase {
    const char* scenario;
    bool resonating;
    double fromHz, toHz;
    bool unstable = false; ///< the loop at Kv 40000 is unstable: the tracking limit ends the moves
};

class ResonanceMove : public Measurement, public ::testing::WithParamInterface<ResonanceCase> {};

TEST_P(ResonanceMove, AtKv40000TheTwoMassLoadsResonateAndTheRigidOnesDoNot) {
    const ResonanceCase c = GetParam();
    load(QString::fromLatin1(c.scenario) == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                                       : netlib::sim::Scenario::load(
                                                                             QString::fromLatin1(c.scenario)));
    tuner->SetInitGains(); // the start gains of a tuning, the torque loop at the table's first row
    param(1)->Value()->setDblValue(40000);
    enable();
    ticks(20);
    // Each move back or forth is one capture through the check (Normal mode re-arms).
    std::vector<ResonanceResult> checks;
    std::vector<double> markers;
    QObject::connect(tuner->tunerSignals(), &TunerSignals::UpdateScopeFFT,
                     [&](const std::vector<double>&, double, double marker) {
                         checks.push_back(results().resonance);
                         markers.push_back(marker);
                     });
    tuner->PerformResonMove();
    EXPECT_EQ(tuner->RunState(), 0) << "no run under way: nothing to pause";
    // resonance-700 is unstable at this Kv with the start torque loop: its growing ring trips the
    // tracking limit after two captures, and those two must both show the line.
    const size_t wanted = c.unstable ? 2 : 5;
    runUntil([&] { return checks.size() >= 5; }, 8000);
    ASSERT_GE(checks.size(), wanted) << "alert " << node()->AlertPresent();
    EXPECT_EQ(node()->AlertPresent(), c.unstable);
    EXPECT_EQ(results().samples.size(), 2081u) << "255 ms: 2,048 records, a time base of 26 ms";
    EXPECT_EQ(results().resonance.fLowHz, 50) << "moves, not the step of a step-resonance test";
    int resonating = 0;
    QStringList seen;
    for (size_t i = 0; i < wanted; ++i) {
        const ResonanceResult& r = checks[i];
        seen << QStringLiteral("%1 dB at %2 Hz%3").arg(r.resonLvl, 0, 'f', 1).arg(r.resonFreq).arg(r.resonating ? QStringLiteral(" (resonating)") : QString());
        EXPECT_EQ(markers[i], r.resonating ? r.resonFreq : -1.0);
        if (!r.resonating) continue;
        ++resonating;
        if (c.resonating) {
            EXPECT_GE(r.resonFreq, c.fromHz);
            EXPECT_LE(r.resonFreq, c.toHz);
        }
    }
    if (c.resonating)
        EXPECT_GE(resonating, c.unstable ? 2 : 3) << seen.join(QStringLiteral("; ")).toStdString();
    else
        EXPECT_EQ(resonating, 0) << seen.join(QStringLiteral("; ")).toStdString();
    node()->StimGen()->Stop();
}

INSTANTIATE_TEST_SUITE_P(ShippedLoads, ResonanceMove,
                         ::testing::Values(ResonanceCase{"resonance-250", true, 250, 400},
                                           ResonanceCase{"resonance-700", true, 600, 900, true},
                                           ResonanceCase{"built-in", false, 0, 0},
                                           ResonanceCase{"inertia-mismatch", false, 0, 0},
                                           ResonanceCase{"high-friction", false, 0, 0}),
                         [](const auto& info) {
                             std::string name = info.param.scenario;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST_F(Measurement, AStepResonanceTestChecksItsStepAboveTheLimitTheStepResponseSets) {
    // resonance-700 at these gains rings after a step at its closed-loop line
    load(netlib::sim::Scenario::load(QStringLiteral("resonance-700")));
    tuner->SetInitGains();
    enable();
    PositionStepTest& test = ctx().stepTest();
    test.KvKpStepSetup(ctx());
    param(1)->Value()->setDblValue(40000);
    ctx().capture().results().step.captureMs = 255;
    test.restartResonMove();
    ResonProgress progress = test.StepResonTest(ctx());
    ASSERT_TRUE(runUntil([&] {
        progress = test.StepResonTest(ctx());
        return progress != ResonProgress::Running;
    }));
    EXPECT_EQ(node()->StimGen()->ModeValue()->raw(), 3);
    const CaptureResults& r = results();
    // the lower limit comes from the step response in the capture (the torque command's fall to
    // half its first value), not the 50 Hz of other captures
    const double fLow = ResonanceAnalysis::StepResonFilterHz(r.samples, 0.125, true);
    EXPECT_GT(fLow, 50);
    EXPECT_EQ(r.resonance.fLowHz, fLow);
    EXPECT_TRUE(r.resonance.resonating);
    EXPECT_GT(r.resonance.resonFreq, 600);
    EXPECT_LT(r.resonance.resonFreq, 900);
    EXPECT_EQ(progress, ResonProgress::EndsSearch) << "a resonance found ends the calling state";
    const QStringList types = logTypes();
    EXPECT_TRUE(types.contains(QStringLiteral("StepResonChk")));
    EXPECT_FALSE(types.contains(QStringLiteral("ResonChk")));
    EXPECT_TRUE(types.contains(QStringLiteral("Transition")));
}

TEST_F(Measurement, TheFftSelfTestPlotsTwoLinesAt100And200HzTheHigherTwiceAsHigh) {
    load(netlib::sim::Scenario::builtIn());
    QStringList scope;
    std::vector<double> spectrum;
    double rateHz = 0, markerHz = 0;
    QObject::connect(tuner->tunerSignals(), &TunerSignals::UpdateVariableScope,
                     [&](const QString& caption, const QString& yLabel, double yScale,
                         const std::vector<netlib::AcqSampleRec>& samples, int lastIndex, double, double,
                         double, double, double periodMs) {
                         scope << caption << yLabel << QString::number(yScale)
                               << QString::number(samples.size()) << QString::number(lastIndex)
                               << QString::number(periodMs) << QString::number(samples[100].timeMs);
                     });
    QObject::connect(tuner->tunerSignals(), &TunerSignals::UpdateScopeFFT,
                     [&](const std::vector<double>& s, double rate, double marker) {
                         spectrum = s;
                         rateHz = rate;
                         markerHz = marker;
                     });
    tuner->TestFFT();
    EXPECT_EQ(scope, (QStringList{QStringLiteral("Fake Data"), QStringLiteral("ticks/fortnight"),
                                  QStringLiteral("5"), QStringLiteral("512"), QStringLiteral("511"),
                                  QStringLiteral("0.125"), QStringLiteral("12.5")}));
    EXPECT_EQ(rateHz, 8000);
    EXPECT_EQ(markerHz, -1) << "no resonance was found";
    ASSERT_EQ(spectrum.size(), 512u);
    // at 8 kHz the bins are 15.625 Hz wide and both lines fall between two: the amplitude of a line
    // is the root of the power of the bins around it
    const auto line = [&](double hz) {
        const auto centre = static_cast<std::size_t>(std::lround(hz / 15.625));
        double power = 0;
        for (std::size_t k = centre - 4; k <= centre + 4; ++k)
            power += spectrum[k] * spectrum[k];
        return std::sqrt(power);
    };
    EXPECT_NEAR(line(100), 1.1, 0.1);
    EXPECT_NEAR(line(200), 2.2, 0.2);
    EXPECT_NEAR(line(200) / line(100), 2.0, 0.1);
    // and nothing else beyond the lines' skirts
    for (std::size_t k = 24; k < 256; ++k)
        EXPECT_LT(spectrum[k], 0.1) << k * 15.625 << " Hz";
}

class TrqBias : public Measurement, public ::testing::WithParamInterface<const char*> {};

TEST_P(TrqBias, TheMeasuredBiasCarriesTheLoadTorque) {
    const QString name = QString::fromLatin1(GetParam());
    load(name == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                           : netlib::sim::Scenario::load(name));
    tuner->options().TuneTrqBias = true;
    param(298)->Value()->setDblValue(3);
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }, 20000)) << tuner->TuneStateEnumStr().toStdString();
    // The bias holds the load torque; at rest the static friction may hold part of it, either way.
    // (With the sliding friction alone the band would be 0.20-0.59 on the built-in motor.)
    const double p40 = value(40);
    const double low = (plant.loadTorque - plant.staticFriction) / plant.peakTorque() * p40;
    const double high = (plant.loadTorque + plant.staticFriction) / plant.peakTorque() * p40;
    const double bias = ctx().work().measuredTrqBias;
    EXPECT_GE(bias, low);
    EXPECT_LE(bias, high);
    EXPECT_EQ(value(49), bias);
    EXPECT_EQ(value(298), 3) << "the bias is the run's result; Ki-out, zeroed for the later phases, goes back";
    EXPECT_EQ(results().samples.size(), 16001u) << "one 2000 ms capture";
    EXPECT_EQ(results().monitor.gain, 100);
}

INSTANTIATE_TEST_SUITE_P(ShippedLoads, TrqBias, ::testing::Values("built-in", "high-friction"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

TEST_F(Measurement, ACablePulledWhileACaptureIsAwaitedEndsTheRunWithoutAnotherWrite) {
    load(netlib::sim::Scenario::builtIn());
    tuner->options().TuneTrqBias = true;
    tuner->StartTuning();
    ASSERT_TRUE(runUntil([&] { return ctx().capture().waitForScope; }, 15000)) << tuner->TuneStateEnumStr().toStdString();
    const auto writesBefore = logOf(Entry::Write).size();
    netlib::sim::SimControl::hub(*net, 3)->setCablePulled(true);
    ticks(1);
    EXPECT_EQ(tuner->RunState(), 5);
    EXPECT_TRUE(events.contains(connectionLostEvent("TrqBias")));
    ticks(100);
    EXPECT_EQ(logOf(Entry::Write).size(), writesBefore);
}

TEST_F(Measurement, TheTorqueTableIsBuiltRowByRowDownToKip10) {
    load(netlib::sim::Scenario::builtIn());
    // the motor's first row: Kii puts the current loop's zero on the winding pole
    param(7)->Value()->setDblValue(1000);
    param(8)->Value()->setDblValue(600);
    tuner->TuneTrq();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() == 2; }, 300000)) << tuner->TuneStateEnumStr().toStdString();
    netlib::TuneXmlObj* xml = ctx().node().tuneXml();
    const int count = static_cast<int>(xml->TrqGainCount());
    EXPECT_GT(count, 10);
    EXPECT_EQ(xml->TrqTableKip(0), 1000);
    EXPECT_EQ(xml->TrqTableKii(0), 600);
    EXPECT_LE(xml->TrqTableKip(count - 1), 10);
    for (int row = 1; row < count; ++row) {
        const double kip = xml->TrqTableKip(row);
        const double kii = xml->TrqTableKii(row);
        const double kr = xml->TrqTableKr(row);
        SCOPED_TRACE(
            QStringLiteral("row %1: Kip %2 Kii %3 Kr %4").arg(row).arg(kip).arg(kii).arg(kr).toStdString());
        EXPECT_EQ(kip, std::floor(xml->TrqTableKip(row - 1) * 0.09) * 10) << "ten per cent lower, in tens";
        EXPECT_EQ(kr, std::nearbyint(std::min(1.0, 2.0 * kip / 1000.0) * 100) / 100);
        EXPECT_EQ(std::fmod(kii, 10.0), 0.0);
        EXPECT_LE(kii, xml->TrqTableKii(row - 1)) << "Kii only goes down";
        // a slow current loop's square wave still comes through zero from the other level: that
        // tail is no overshoot, so Kii is not driven down to nothing
        EXPECT_GT(kii, 0);
        if (kr == 1) {
            // The zero on the winding pole (0.6 Kip) ends the overshoot; the back-EMF of the shaft
            // that the wave swings moves that a reduction or two lower (MODEL.md).
            EXPECT_LE(kii, 0.6 * kip);
            EXPECT_GE(kii, 0.5 * kip);
        }
    }
}

} // namespace
