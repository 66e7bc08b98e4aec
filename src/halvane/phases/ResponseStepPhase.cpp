#include "halvane/phases/ResponseStepPhase.h"

#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/MotorJournal.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TuningLog.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>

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
} // namespace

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
    ctx.run().setMinorState(QStringLiteral("STEP"));
}

void ResponseStepPhase::tick(PhaseContext& ctx) {
    if (ctx.stepTest().PosnStepMove(ctx, 0.0, false, false) != Progress::Finished) return;
    const CaptureResults& r = ctx.capture().results();
    TuneResult& result = ctx.work().result;
    (m_tuned ? result.after : result.before) =
        ResponseStep::fromCapture(r.samples, r.monitor.gain, ctx.work().stepSize, r.step);
    if (!m_tuned) {
        // The run goes on from its own start gains.
        for (const auto& [n, value] : m_startGains)
            ctx.node().nodeParam(n)->Value()->setDblValue(value);
        m_startGains.clear();
    } else if (result.complete()) {
        for (const QString& line : result.summaryLines()) {
            ctx.log().comment() = line;
            ctx.log().WriteLogLine(QStringLiteral("Result"));
        }
    }
    m_done = true;
}

} // namespace halvane
