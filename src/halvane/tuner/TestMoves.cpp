/*
 * Turns the motor's limits, the last step response and the travel into one test move, and wraps
 * step and profiled tests as minor states called once per tick. inputs() gathers the numbers, the
 * static designs compute from them alone, and the result stays in m_move until the next design
 * replaces it. The step results come from the capture, so a step test meant to shape the move has
 * to finish before the design. Both wrappers share one PositionStepTest and cannot overlap.
 */
#include "halvane/tuner/TestMoves.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <cmath>

namespace halvane {

namespace {

/// The velocity limit of Ke (the winding's voltage over its back-EMF), when it is above 0.
double windingVelocity(const TestMoves::DesignInputs& in) {
    // Divides by p41, so callers check first that it is above 0. With p359 48, p24 5, p38 1.6, p41
    // 10 and p18 4000 the result is (48 - 8) * 0.75 / 10 * 1000 * 4000 / 60 = 200000.
    return (in.p359 - in.p24 * in.p38) * 0.75 / in.p41 * 1000.0 * in.p18 / 60.0;
}

/// The acceleration a step response allows: the step over half the time the response needed.
double stepLimitedAccel(const TestMoves::DesignInputs& in, double accel) {
    // In ms: refCrossTime 10 and settlingTime 40 give 15; 30 and 40 give 40, as 45 is too long.
    // Without a settling time t stays 0 and accel passes unchanged.
    double t = 0;
    if (in.refCrossTime > 0 && 1.5 * in.refCrossTime < in.settlingTime)
        t = 1.5 * in.refCrossTime;
    else if (in.settlingTime > 0)
        t = in.settlingTime;
    if (t <= 0) return accel;
    const double half = t / 2000.0;
    return SampleStats::Min(accel, std::abs(in.stepSize) * in.posnScale / (half * half));
}

} // namespace

TestMoves::Move TestMoves::kfaMove(const DesignInputs& in, double scale) {
    Move m;
    m.vel = in.p42 / 4.0;
    if (in.p41 > 0) m.vel = SampleStats::Min(m.vel, windingVelocity(in) / in.countsRatio * in.posnScale);
    // Unless the step response limits accel, vel cancels out and the move lasts 200 / scale ms:
    // 200 ms at scale 1.
    m.accel = stepLimitedAccel(in, m.vel * scale * 10.0);
    m.ms = m.vel * 2000.0 / m.accel;
    m.dist = (m.ms / 1000.0) * 0.5 * m.vel / in.posnScale;
    const double third = (in.strokeMax - in.strokeMin) / 3.0;
    if (third < m.dist) {
        // At constant acceleration distance goes with the square of time, so a quarter of the
        // distance takes half the time.
        m.ms *= std::sqrt(third / m.dist);
        m.dist = third;
    }
    if (m.ms > 1000.0) {
        const double k = 1000.0 / m.ms;
        m.dist *= k * k;
        m.ms = 1000.0;
    }
    return m;
}

TestMoves::Move TestMoves::testMove(const DesignInputs& in, double scale, double velFraction) {
    Move m;
    m.vel = in.p42 * velFraction;
    if (in.p41 > 0) m.vel = SampleStats::Min(m.vel, windingVelocity(in));
    m.accel = stepLimitedAccel(in, scale * m.vel * 10.0);
    // Speeding up and braking take a quarter of ms each, hence the 0.75 below: vel 100 and accel
    // 1000 give 400 ms and, at posnScale 1, a distance of 30.
    m.ms = 2.0 * (m.vel * 2000.0 / m.accel);
    m.dist = (m.ms / 1000.0) * 0.75 * m.vel / in.posnScale;
    if (m.ms > 500.0) {
        // Scaling time and velocity by the same k keeps accel valid: 1000 ms gives k 0.5, half the
        // velocity and a quarter of the distance.
        const double k = 500.0 / m.ms;
        m.dist *= k * k;
        m.vel *= k;
        m.ms = 500.0;
    }
    const double third = (in.strokeMax - in.strokeMin) / 3.0;
    if (third < m.dist) {
        const double k = std::sqrt(third / m.dist);
        m.ms *= k;
        m.vel *= k;
        m.dist = third;
    }
    return m;
}

TestMoves::DesignInputs TestMoves::inputs(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    auto p = [&](int n) { return b.nodeParam(n)->Value()->DblValue(); };
    DesignInputs in;
    in.p18 = p(TuningParam::EncDens);
    in.p24 = p(TuningParam::Icont);
    in.p38 = p(TuningParam::Rwinding);
    in.p41 = need(b.param(TuningParam::Ke)).Value()->DblValue();
    in.p42 = p(TuningParam::VelMax);
    in.p359 = p(TuningParam::BusNominal);
    in.countsRatio = b.countsRatio();
    in.posnScale = b.posnScale();
    in.stepSize = ctx.work().stepSize;
    const StepResponseResult& step = ctx.capture().results().step;
    in.settlingTime = step.settlingTime;
    in.refCrossTime = step.refCrossTime;
    in.strokeMin = need(ctx.settings().object(TunerSetting::StrokeMin)).Value()->DblValue();
    in.strokeMax = need(ctx.settings().object(TunerSetting::StrokeMax)).Value()->DblValue();
    return in;
}

void TestMoves::DesignKfaMove(PhaseContext& ctx, double scale) {
    m_move = kfaMove(inputs(ctx), scale);
}

void TestMoves::DesignTestMove(PhaseContext& ctx, double scale, double velFraction) {
    m_move = testMove(inputs(ctx), scale, velFraction);
}

Progress TestMoves::RunStepTest(PhaseContext& ctx, bool entry, double trigLocation, bool captureReturn) {
    if (entry) {
        ctx.capture().results().step.captureMs = 500;
        m_stepTest.restart();
        m_stepTest.SetupStepMove(ctx);
        m_firstCall = true;
        return Progress::Running;
    }
    // m_firstCall lets the first PosnStepMove through even when the step test reports idle, which
    // would otherwise read as finished.
    if (m_firstCall || !m_stepTest.idle()) {
        m_firstCall = false;
        if (m_stepTest.PosnStepMove(ctx, trigLocation, captureReturn, false) == Progress::Running)
            return Progress::Running;
    }
    return Progress::Finished;
}

Progress TestMoves::RunProfiledTest(PhaseContext& ctx, bool entry,
                                    const std::function<void(PhaseContext&, double)>& profiledMoveTest) {
    if (entry) {
        m_stepTest.restart();
        // The capture is first called on the entry tick itself, but its end is reported on the
        // next tick at the earliest.
        profiledMoveTest(ctx, 0.1);
        return Progress::Running;
    }
    if (!m_stepTest.idle()) {
        profiledMoveTest(ctx, 0.1);
        if (!m_stepTest.idle()) return Progress::Running;
    }
    return Progress::Finished;
}

} // namespace halvane
