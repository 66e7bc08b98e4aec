#include "MotorFixture.h"

#include "netlib/sim/motor/ServoScaling.h"

#include "support/SignalDft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

using netlib::sim::AcqSampleRec;
using netlib::sim::MotorPlant;
using netlib::sim::SimMotor;
using simtest::capture;
using simtest::enableWith;

namespace {

int longestSaturatedRun(const std::vector<AcqSampleRec>& recs) {
    int run = 0, best = 0;
    for (const auto& r : recs) {
        const bool sat = r.driveState == 2 || r.driveState == 3 || r.driveState == 4 || r.driveState == 6;
        run = sat ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

/// The current (in % of peak) through a 20 % torque square wave of 20 ms: the coherent average of
/// the 70 samples after each of three times it comes up through zero (the noise averages out).
/// Empty when the capture is short or fewer than three rises were seen.
std::vector<double> squareWaveRise(SimMotor& m) {
    // the second level lasts 10 ms, the first as long as the load asks; capture 80 ms from a rising edge
    const auto recs = capture(m, 35, 40, 0, 0.0, 8, [&] { m.stimGen().startStimulus(2, 20, 20); });
    m.stimGen().stop();
    if (recs.size() < 640u) return {};
    std::vector<double> avg(70, 0.0);
    int levels = 0;
    for (size_t i = 1; i + avg.size() <= recs.size() && levels < 3; ++i) {
        if (!(recs[i - 1].channel0 < 0 && recs[i].channel0 >= 0)) continue;
        for (size_t k = 0; k < avg.size(); ++k)
            avg[k] += recs[i + k].channel0 * 40.0 / 3.0;
        ++levels;
    }
    return levels == 3 ? avg : std::vector<double>{};
}

} // namespace

TEST(SimMotorServo, PositionStepOfEachSignStartsNearTheStepAndSettles) {
    for (const double stepCounts : {667.0, -667.0}) {
        SCOPED_TRACE(stepCounts);
        SimMotor m;
        enableWith(m, {20000, 8000, 10, 0});
        const double gain = std::abs(stepCounts) * 4.0 / 3.0;
        const int source = stepCounts > 0 ? 0 : 1;
        const auto recs = capture(m, 27, gain, source, 0.1, 50,
                                  [&] { ASSERT_TRUE(m.stimGen().startStimulus(3, stepCounts, 9000)); });
        ASSERT_EQ(recs.size(), 4001u);
        const size_t trig = 400; // 10 % of the sweep before the trigger
        EXPECT_DOUBLE_EQ(recs[trig].timeMs, 0.0);
        // before the step the error is nil; at the step it is the whole step (0.75 of the range)
        EXPECT_NEAR(recs[trig - 1].channel0, 0.0, 0.02);
        EXPECT_NEAR(recs[trig + 1].channel0, 0.75, 0.03);
        // settled at the end: the error is within a few counts
        for (size_t i = recs.size() - 400; i < recs.size(); ++i)
            ASSERT_LT(std::abs(recs[i].channel0) * gain, 5.0) << i;
        EXPECT_NEAR(m.position(), stepCounts, 5);
        m.stimGen().stop();
    }
}

TEST(SimMotorServo, ResonanceShowsASpectralLineInTheTorqueCommand) {
    struct Case {
        char scenario;
        double hz;
    };
    for (const Case c : {Case{'B', 250}, Case{'C', 700}}) {
        SCOPED_TRACE(c.scenario);
        SimMotor m(MotorPlant::scenario(c.scenario));
        enableWith(m, {40000, 10000, 0, 0});
        const auto recs = capture(m, 7, 100, 0, 0.0, 12.8, [&] { m.stimGen().startStimulus(3, 200, 9000); });
        const auto mag = testsupport::channel0Spectrum(recs);
        const double binHz = 8000.0 / static_cast<double>(recs.size());
        // the closed loop shifts the line somewhat above the plant's own resonance
        size_t peak = static_cast<size_t>(0.6 * c.hz / binHz);
        for (size_t k = peak; k < static_cast<size_t>(1.6 * c.hz / binHz); ++k)
            if (mag[k] > mag[peak]) peak = k;
        const size_t from = static_cast<size_t>(150 / binHz), to = static_cast<size_t>(1500 / binHz);
        std::vector<double> band(mag.begin() + static_cast<long>(from), mag.begin() + static_cast<long>(to));
        std::nth_element(band.begin(), band.begin() + static_cast<long>(band.size() / 2), band.end());
        const double median = band[band.size() / 2];
        EXPECT_GT(20 * std::log10(mag[peak] / median), 10.0) << static_cast<double>(peak) * binHz;
    }
}

TEST(SimMotorServo, RigidScenarioHasNoResonanceLine) {
    SimMotor m(MotorPlant::scenarioA());
    enableWith(m, {40000, 10000, 0, 0});
    const auto recs = capture(m, 7, 100, 0, 0.0, 12.8, [&] { m.stimGen().startStimulus(3, 200, 9000); });
    const auto mag = testsupport::channel0Spectrum(recs);
    const double binHz = 8000.0 / static_cast<double>(recs.size());
    double band = 0;
    for (size_t k = static_cast<size_t>(150 / binHz); k < static_cast<size_t>(900 / binHz); ++k)
        band = std::max(band, mag[k]);
    double low = 0;
    for (size_t k = 1; k < static_cast<size_t>(60 / binHz); ++k)
        low = std::max(low, mag[k]);
    EXPECT_LT(band, low); // nothing in the resonance band stands above the step itself
}

TEST(SimMotorServo, TorqueSquareWaveOvershootsOnlyWithHighIntegralGain) {
    struct Case {
        double kii;
        bool overshoot;
    };
    for (const Case c : {Case{2400, true}, Case{300, false}}) {
        SCOPED_TRACE(c.kii);
        SimMotor m;
        enableWith(m, {});
        m.setParam(7, 1000);
        m.setParam(8, c.kii);
        const std::vector<double> avg = squareWaveRise(m);
        ASSERT_EQ(avg.size(), 70u);
        double settled = 0;
        for (int i = 50; i < 70; ++i)
            settled += avg[static_cast<size_t>(i)] / 20.0;
        const double peak = *std::max_element(avg.begin(), avg.end());
        // the square wave's level, nothing added (the back-EMF of the swinging shaft keeps the
        // current a little below it)
        EXPECT_GT(settled, 17.0);
        EXPECT_LT(settled, 20.2);
        const double overshoot = (peak - settled) / settled;
        if (c.overshoot)
            EXPECT_GT(overshoot, 0.05);
        else
            EXPECT_LT(overshoot, 0.015);
    }
}

// The tuner steps the torque rows down (Kip 1000 to 100, Kii on the winding pole, Kr 2 Kip / 1000
// below Kip 500) while it lowers Kv to 12000 and below, which takes for granted that every row
// still carries such a velocity loop (about 230 rad/s, a time constant of 4.3 ms). At every row
// the current of a 20 % torque square wave comes up from zero to 15 % well within that.
TEST(SimMotorServo, EveryTorqueRowClosesTheCurrentLoopFasterThanTheSlowestVelocityLoop) {
    for (double kip = 1000; kip >= 100; kip -= 100) {
        SCOPED_TRACE(kip);
        SimMotor m;
        enableWith(m, {});
        m.setParam(7, kip);
        m.setParam(8, std::round(0.6 * kip));
        m.setParam(354, std::min(1.0, 2.0 * kip / 1000.0));
        const std::vector<double> avg = squareWaveRise(m);
        ASSERT_EQ(avg.size(), 70u);
        const auto at = std::find_if(avg.begin(), avg.end(), [](double v) { return v >= 15.0; });
        EXPECT_LT(static_cast<double>(at - avg.begin()) / 8.0, 4.0) << "ms";
    }
}

TEST(SimMotorServo, LargeStepSaturatesTheTorqueOnlyAtHighGains) {
    struct Case {
        simtest::Gains gains;
        bool saturates;
    };
    for (const Case c : {Case{{60000, 30000, 0, 0}, true}, Case{{8000, 2000, 0, 0}, false}}) {
        SCOPED_TRACE(c.gains.kv);
        SimMotor m;
        enableWith(m, c.gains);
        const double stepCounts = c.saturates ? 667 : 60;
        const auto recs = capture(m, 27, stepCounts * 4 / 3, 0, 0.0, 25,
                                  [&] { m.stimGen().startStimulus(3, stepCounts, 9000); });
        EXPECT_EQ(longestSaturatedRun(recs) >= 4, c.saturates);
    }
}

TEST(SimMotorServo, TrapezoidMoveReachesItsTargetAndReportsDoneAndSettled) {
    SimMotor m;
    enableWith(m, {20000, 8000, 10, 0});
    m.setPosnMoveVel(100000);
    m.setMoveAccel(1000000);
    const double start = m.position();
    ASSERT_EQ(m.movePosn(20000, 1), SimMotor::MoveResult::Ok);
    EXPECT_FALSE(m.moveIsDone());
    double peakVel = 0;
    double doneAt = -1, settledAt = -1;
    for (int i = 0; i < 8000 && settledAt < 0; ++i) {
        m.step();
        peakVel = std::max(peakVel, std::abs(m.commandVelocity()));
        if (doneAt < 0 && m.moveIsDone()) doneAt = m.timeMs();
        if (settledAt < 0 && m.moveIsSettled()) settledAt = m.timeMs();
    }
    ASSERT_GT(doneAt, 0);
    ASSERT_GT(settledAt, 0);
    EXPECT_GE(settledAt, doneAt);
    // 20000 counts: two 0.1 s ramps and 0.1 s at speed, plus the 8 ms smoothing
    const double moveMs = 300 + 8;
    EXPECT_NEAR(doneAt - 100, moveMs, 3);
    EXPECT_NEAR(peakVel, 100000, 1500);
    EXPECT_NEAR(m.position() - start, 20000, 10);
    EXPECT_EQ(m.lastRecord().moveState, 2); // idle, move done, in range
}

TEST(SimMotorServo, EStopStopsWithinTheSetDeceleration) {
    struct Case {
        int code;
        double maxDistance;
        double minDistance;
    };
    // ramped stop: v^2 / (2 dec) = 10000 counts, plus v times half the 8 ms jerk smoothing = 800
    const double v = 200000, dec = 2e6, ramped = 10000 + 800;
    // an abrupt stop holds the command where it was: the shaft, fed the commanded velocity and so
    // without following error at speed, comes back onto it within a few counts
    for (const Case c : {Case{17, ramped * 1.02, ramped * 0.98}, Case{16, 2000, -10}}) {
        SCOPED_TRACE(c.code);
        SimMotor m;
        enableWith(m, {15000, 32000, 40, 0});
        m.setParam(102, dec);
        m.setMoveAccel(4e6);
        ASSERT_EQ(m.moveVelocity(v), SimMotor::MoveResult::Ok);
        m.advance(150);
        ASSERT_TRUE(m.motionComplete());
        const double from = m.commandPosition();
        m.nodeStop(c.code);
        EXPECT_EQ(m.nodeState(), 4);
        m.advance(400);
        const double dist = m.position() - from;
        EXPECT_LE(dist, c.maxDistance);
        EXPECT_GE(dist, c.minDistance);
        EXPECT_LT(std::abs(m.velocity()), 500);
        EXPECT_EQ(m.movePosn(0, 0), SimMotor::MoveResult::EStopped);
        m.nodeStop(248);
        EXPECT_EQ(m.nodeState(), 3);
        EXPECT_EQ(m.movePosn(0, 0), SimMotor::MoveResult::Ok);
    }
}

TEST(SimMotorServo, EnableDelayAndTrackingShutdown) {
    SimMotor m;
    m.setEnableRequest(true);
    EXPECT_EQ(m.nodeState(), 2);
    m.advance(40);
    EXPECT_FALSE(m.isEnabled());
    m.advance(20);
    EXPECT_TRUE(m.isEnabled());
    EXPECT_EQ(m.movePosn(10, 0), SimMotor::MoveResult::Ok);

    // a tiny tracking limit is exceeded by a fast move: shutdown, enabling refused until cleared
    m.setParam(23, 5);
    m.setPosnMoveVel(200000);
    ASSERT_EQ(m.movePosn(50000, 1), SimMotor::MoveResult::Ok);
    m.advance(50);
    EXPECT_FALSE(m.isEnabled());
    EXPECT_TRUE(m.alerts() & SimMotor::AlertTrackingError);
    EXPECT_EQ(m.nodeState(), 10);
    EXPECT_EQ(m.movePosn(0, 0), SimMotor::MoveResult::NotEnabled);
    m.advance(200);
    EXPECT_FALSE(m.isEnabled());
    m.setParam(23, 8000);
    m.clearAlerts();
    m.advance(60);
    EXPECT_TRUE(m.isEnabled());
}

TEST(SimMotorServo, HomingFindsTheHomeSensorAndAppliesTheOffset) {
    MotorPlant plant;
    plant.homeSensorLine = 1; // input A on from 20000 counts up
    plant.homeSensorFrom = 20000;
    SimMotor m(plant);
    enableWith(m, {15000, 32000, 40, 0});
    m.setParam(400, 1 << 6); // home target "Input A"
    m.setParam(258, 500);    // offset
    m.setParam(246, 40000);
    m.setParam(344, 400000);
    bool homedEvent = false;
    m.callbacks().homingChanged = [&](bool homing, bool homed) { homedEvent = !homing && homed; };
    m.setParam(285, 1);
    EXPECT_TRUE(m.status().homing);
    EXPECT_EQ(m.movePosn(0, 0), SimMotor::MoveResult::BufferFull);
    m.advance(2000);
    EXPECT_TRUE(homedEvent);
    EXPECT_FALSE(m.status().homing);
    EXPECT_TRUE(m.status().homed);
    // homing direction positive: the offset runs back, away from the target; home is position 0
    EXPECT_NEAR(m.position(), 0, 3);
    EXPECT_FALSE(m.status().inputA);
    EXPECT_NEAR(m.positionFine() - (m.param(68) - m.position()), 0, 3);
}

TEST(SimMotorServo, SameSeedGivesTheSameRun) {
    auto run = [] {
        SimMotor m(MotorPlant::scenarioB());
        enableWith(m, {30000, 9000, 10, 0});
        m.stimGen().startStimulus(3, 300, 9000);
        std::vector<float> out;
        for (int i = 0; i < 2000; ++i) {
            m.step();
            out.push_back(static_cast<float>(m.currentPct()));
        }
        return out;
    };
    EXPECT_EQ(run(), run());
}

TEST(SimMotorServo, AccelerationFeedForwardAtItsAnalyticValueCancelsTheRampError) {
    // Kfa* = 49152 / (16 G), G = peak torque / inertia in counts per sample^2 (see MODEL.md)
    const MotorPlant plant;
    const double g = plant.peakTorque() / plant.totalInertia() * plant.countsPerRad() / (8000.0 * 8000.0);
    const double kfaIdeal = 3072.0 / g;
    EXPECT_NEAR(kfaIdeal, netlib::sim::servo::idealKfa(plant, 8000), 1e-6 * kfaIdeal);
    // following error while accelerating minus while decelerating: constant loads cancel out
    auto rampError = [&](double kfa) {
        SimMotor m(plant);
        m.setParam(212, 0);
        m.setParam(5, kfa);
        m.setParam(4, netlib::sim::servo::idealKfv(plant, 8000)); // the viscous trim
        enableWith(m, {15000, 32000, 0, 0});
        m.setPosnMoveVel(100000);
        m.setMoveAccel(2e6); // 50 ms ramps, 150 ms at speed
        EXPECT_EQ(m.movePosn(20000, 1), SimMotor::MoveResult::Ok);
        double acc = 0, dec = 0;
        for (int i = 0; i < 2000; ++i) {
            m.step();
            if (i > 100 && i < 380) acc += m.followingError();
            if (i > 1700 && i < 1980) dec += m.followingError();
        }
        return (acc - dec) / 279.0;
    };
    const double none = rampError(0);
    EXPECT_GT(none, 20);
    EXPECT_GT(rampError(0.8 * kfaIdeal), 0);
    EXPECT_LT(rampError(1.2 * kfaIdeal), 0);
    EXPECT_LT(std::abs(rampError(kfaIdeal)), 0.1 * none);
}

TEST(SimMotorServo, AZeroIntegralGainHoldsTheIntegratorAntiOvershootTermAndAll) {
    // A move's following error at its end: Knv winds the integrator by the distance travelled
    // while the integrator runs, and not at all while Ki is 0.
    auto errorAfterMove = [](double ki, double knv) {
        SimMotor m{MotorPlant{}};
        m.setParam(212, 0);
        m.setParam(4, 20000 + 54);
        enableWith(m, {20000, 8000, ki, knv});
        m.setPosnMoveVel(100000);
        m.setMoveAccel(2e6);
        EXPECT_EQ(m.movePosn(20000, 1), SimMotor::MoveResult::Ok);
        double at = 0;
        for (int i = 0; i < 1600; ++i) {
            m.step();
            at = m.followingError();
        }
        return at;
    };
    const double plain = errorAfterMove(0, 0);
    EXPECT_NEAR(errorAfterMove(0, 30000), plain, 0.5);
    EXPECT_GT(std::abs(errorAfterMove(10, 30000) - errorAfterMove(10, 0)), 20);
}

namespace {

/// P171 with the software limits on ("Limit Switch Mode" bit 2).
constexpr double kSoftLimitsOn = 4 << 5;

} // namespace

TEST(SimMotorServo, HomingThatRunsIntoASoftwareLimitEndsWithoutAHome) {
    MotorPlant plant;
    plant.homeSensorLine = 1; // the sensor lies beyond the limit
    plant.homeSensorFrom = 20000;
    SimMotor m(plant);
    enableWith(m, {20000, 8000, 10, 0});
    m.setParam(171, kSoftLimitsOn);
    m.setParam(414, -5000);
    m.setParam(415, 5000);
    m.setParam(400, 1 << 6);
    m.setParam(246, 40000);
    std::vector<std::pair<bool, bool>> events;
    m.callbacks().homingChanged = [&](bool homing, bool homed) { events.push_back({homing, homed}); };
    m.setParam(285, 1);
    m.advance(1000);
    EXPECT_FALSE(m.status().homing) << "homing must not run on against the limit";
    EXPECT_FALSE(m.status().homed);
    EXPECT_TRUE(m.alerts() & SimMotor::AlertSoftLimit) << "the alert says why";
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events.back(), (std::pair<bool, bool>{false, false}));
    EXPECT_LT(m.position(), 5500);
    EXPECT_EQ(m.movePosn(0, 0), SimMotor::MoveResult::Ok) << "the motor takes moves again";
}

TEST(SimMotorServo, AfterASoftwareLimitStopOnlyMotionBackIntoTheRangeStarts) {
    for (const int dir : {1, -1}) {
        SCOPED_TRACE(dir);
        SimMotor m;
        enableWith(m, {20000, 8000, 10, 0});
        m.setParam(171, kSoftLimitsOn);
        m.setParam(414, -5000);
        m.setParam(415, 5000);
        ASSERT_EQ(m.moveVelocity(dir * 50000), SimMotor::MoveResult::Ok);
        m.advance(400);
        const double stopped = m.position();
        EXPECT_GT(dir * stopped, 5000) << "a ramped stop comes to rest past the limit";
        EXPECT_TRUE(m.alerts() & SimMotor::AlertSoftLimit);
        // further out: refused, as a jog and as a move
        EXPECT_EQ(m.moveVelocity(dir * 10000), SimMotor::MoveResult::OutOfRange);
        EXPECT_EQ(m.movePosn(dir * 1000, 1), SimMotor::MoveResult::OutOfRange);
        // back: a jog, and a move that ends still outside or inside the range
        ASSERT_EQ(m.moveVelocity(-dir * 10000), SimMotor::MoveResult::Ok);
        m.advance(100);
        m.nodeStop(SimMotor::StopJogEnd);
        m.advance(100);
        EXPECT_LT(dir * m.position(), dir * stopped);
        ASSERT_EQ(m.movePosn(0, 0), SimMotor::MoveResult::Ok);
        m.advance(500);
        EXPECT_NEAR(m.position(), 0, 5);
        EXPECT_EQ(m.movePosn(dir * 6000, 0), SimMotor::MoveResult::OutOfRange) << "inside again: the limit holds";
    }
}
