#include "halvane/phases/ResponseStepPhase.h"

#include "halvane/phases/TuningPhases.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerMoves.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cstdlib>

namespace halvane {

const PhaseInfo ResponseStepPhase::kBefore{
    .state = 15,
    .name = "STEP_BEFORE",
    .errorName = "StepBefore",
    .option = &TunerOptions::ResponseSteps,
    .estimateSec = 5,
    .words = "Taking a step with the gains before tuning",
};

const PhaseInfo ResponseStepPhase::kAfter{
    .state = 16,
    .name = "STEP_AFTER",
    .errorName = "StepAfter",
    .option = &TunerOptions::ResponseSteps,
    .estimateSec = 5,
    .words = "Taking a step with the tuned gains",
};

namespace {
/// The capture of both steps: the same length, so that they show on one time axis.
constexpr double kCaptureMs = 500.0;

/// What the user reads when the watchdog gave up on a wait: "The RMS level did not fall below
/// its limit within 60 s" as "the RMS level did not fall below its limit".
QString failureText(const QString& watchdogMessage) {
    QString text = watchdogMessage;
    const qsizetype within = text.lastIndexOf(QStringLiteral(" within "));
    if (within > 0) text.truncate(within);
    if (!text.isEmpty()) text[0] = text[0].toLower();
    return text;
}
} // namespace

std::int32_t ResponseStepPhase::resultStep(std::int32_t size, double posn, double strokeMax, bool oneWay,
                                           bool positive) {
    if (oneWay) return positive ? size : -size;
    return posn + size <= strokeMax ? size : -size;
}

std::vector<int> ResponseStepPhase::tunedGains() {
    std::vector<int> gains;
    for (const PhaseInfo* phase : tuningPhaseInfos()) {
        if (phase->kind != PhaseInfo::Kind::Tuning) continue;
        for (int n : phase->results)
            if (std::find(gains.begin(), gains.end(), n) == gains.end()) gains.push_back(n);
    }
    return gains;
}

void ResponseStepPhase::start(PhaseContext& ctx) {
    m_done = false;
    TunerBinding& b = ctx.node();
    TuneResult& result = ctx.work().result;
    if (!m_tuned) {
        result = TuneResult();
        m_startGains.clear();
        m_startStepRms = ctx.moves().stepRmsLevel;
        MotorJournal& journal = ctx.journal();
        for (int n : tunedGains())
            netlib::skipFailure([&] {
                netlib::ValueObj* p = b.nodeParam(n);
                const double now = p->Value()->DblValue();
                // Held in the journal: the value before the run (or the wizard's area page) is there.
                const double user = journal.userValue(MotorJournal::keyOf(*p)).value_or(now);
                result.gains.push_back({n, p->Description(), user, now});
                if (user == now) return;
                m_startGains.emplace_back(n, now);
                p->Value()->setDblValue(user);
            });
    } else {
        for (TuneResult::Gain& g : result.gains)
            netlib::skipFailure([&] { g.after = b.nodeParam(g.param)->Value()->DblValue(); });
    }
    ctx.capture().results().step.captureMs = kCaptureMs;
    ctx.stepTest().SetupStepMove(ctx);
    // The tuning's own steps go toward the middle of the travel; the result's go the same way in
    // every run. The tuning gets its own step back when the step before has ended.
    TuneWorkingValues& work = ctx.work();
    m_tuningStep = work.stepSize;
    netlib::ValueObj& posn = b.held(TuningParam::PosnCmd);
    posn.Refresh();
    const double strokeMax = need(ctx.settings().object(TunerSetting::StrokeMax)).Value()->DblValue();
    work.stepSize = resultStep(std::abs(work.stepSize), posn.Value()->DblValue(), strokeMax,
                               ctx.options().Unidirectional, ctx.options().StepDirPositive);
    if (!m_tuned) {
        netlib::ValueObj& level = b.held(TuningParam::RMSLvl);
        level.Refresh();
        m_startRmsLevel = level.Value()->DblValue();
    }
    ctx.run().setMinorState(QStringLiteral("STEP"));
    m_startSec = ctx.clock().runTime();
}

void ResponseStepPhase::tick(PhaseContext& ctx) {
    if (!m_tuned) {
        tickBefore(ctx);
        return;
    }
    if (ctx.stepTest().PosnStepMove(ctx, 0.0, false, false) != Progress::Finished) return;
    TuneResult& result = ctx.work().result;
    result.after = capturedStep(ctx);
    if (result.complete()) {
        for (const QString& line : result.summaryLines()) {
            ctx.log().comment() = line;
            ctx.log().WriteLogLine(QStringLiteral("Result"));
        }
    }
    m_done = true;
}

ResponseStep ResponseStepPhase::capturedStep(PhaseContext& ctx) {
    const CaptureResults& r = ctx.capture().results();
    return ResponseStep::fromCapture(r.samples, r.monitor.gain, ctx.work().stepSize, r.step);
}

void ResponseStepPhase::tickBefore(PhaseContext& ctx) {
    // A stop the user made, or a shutdown, ends the run in the run control as in every phase.
    if (ctx.run().IsAlertPresent()) return;
    QString failure;
    try {
        if (ctx.stepTest().PosnStepMove(ctx, 0.0, false, false) == Progress::Finished) {
            ctx.work().result.before = capturedStep(ctx);
            putBackStartGains(ctx);
            m_done = true;
            return;
        }
    } catch (const netlib::OutsideError& e) {
        // A node that stops answering ends the run through the tick's own handler.
        if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
        failure = e.description();
    }
    if (failure.isEmpty()) failure = cannotHold(ctx);
    if (failure.isEmpty()) {
        const TunerWatchdog& watchdog = ctx.watchdog();
        if (watchdog.expired()) {
            failure = failureText(watchdog.message());
        } else if (ctx.clock().runTime() - m_startSec > kBeforeLimitSec) {
            // Named by what the step waited for when its time ran out.
            failure = (watchdog.waiting() == TunerWatchdog::Wait::None ? QStringLiteral("the step did not finish")
                                                                        : failureText(watchdog.message())) +
                      QStringLiteral(" within %1 s").arg(kBeforeLimitSec);
        } else {
            return;
        }
    }
    giveUpBefore(ctx, failure);
}

QString ResponseStepPhase::cannotHold(PhaseContext& ctx) const {
    TunerBinding& b = ctx.node();
    netlib::ValueObj& level = b.held(TuningParam::RMSLvl);
    level.Refresh();
    const double now = level.Value()->DblValue();
    if (now - m_startRmsLevel > kBeforeRmsRise)
        return QStringLiteral("its RMS level rose from %1 % to %2 %").arg(m_startRmsLevel, 0, 'f', 0).arg(now, 0, 'f', 0);
    const double step = ctx.work().stepSize;
    if (step == 0 || ctx.stepTest().idle()) return {};
    netlib::ValueObj& posn = b.held(TuningParam::PosnMeas);
    posn.Refresh();
    // Where the shaft is, in steps from where the step began: 0 to 1 is the step.
    const double at = (posn.Value()->DblValue() - ctx.stepTest().testPosn()) / step;
    const double past = std::max(-at, at - 1.0);
    if (past > kBeforeSwingSteps)
        return QStringLiteral("the shaft swung %1 counts past the step").arg(past * std::abs(step), 0, 'f', 0);
    return {};
}

void ResponseStepPhase::giveUpBefore(PhaseContext& ctx, const QString& why) {
    // The gains that could not hold the step go first: the motor stops fighting them.
    putBackStartGains(ctx);
    TunerCapture& cap = ctx.capture();
    if (cap.results().stopStimAfterCapture) {
        netlib::skipFailure([&] {
            if (netlib::PhysDriveObj* node = ctx.drive())
                if (netlib::StimGenObj* stim = node->StimGen()) stim->Stop();
        });
        cap.results().stopStimAfterCapture = false;
    }
    cap.waitForScope = false;
    ctx.watchdog().clear();
    ctx.stepTest().restart();
    PositionStepTest::setScopeSampling(ctx, 0);
    ctx.work().result.before = ResponseStep();
    ctx.work().result.beforeFailure = why;
    ctx.log().DebugPrint(QStringLiteral("No step with the gains before tuning: ") + why);
    m_done = true;
}

void ResponseStepPhase::putBackStartGains(PhaseContext& ctx) {
    // The run goes on from its own start gains and with its own step.
    ctx.work().stepSize = m_tuningStep;
    for (const auto& [n, value] : m_startGains)
        ctx.node().nodeParam(n)->Value()->setDblValue(value);
    m_startGains.clear();
    // A step the user's gains made the motor fight (Kip 10 after Tune Trq runs the RMS level up to
    // several hundred per cent) would leave an allowance that no RMS level meets: every wait of the
    // tuning would run out.
    ctx.moves().stepRmsLevel = m_startStepRms;
}

} // namespace halvane
