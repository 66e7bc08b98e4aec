#include "halvane/tuning/wizard/WizardResult.h"

#include <algorithm>

namespace halvane {

WizardResult::WizardResult(const TuneResult& result) {
    if (!result.complete()) return;
    m_shown = true;
    for (const TuneResult::Gain& g : result.changedGains())
        m_gains.push_back({g.name, TuneResult::numberText(g.before), TuneResult::numberText(g.after)});
    m_gainsNote = m_gains.empty() ? QStringLiteral("The run left every gain as it was.")
                                  : QStringLiteral("The run changed these gains:");
    const auto trace = [](const QString& what, const ResponseStep& step) {
        return Trace{what + QStringLiteral(": ") + TuneResult::stepText(step), step.timeMs, step.positionPct};
    };
    m_after = trace(QStringLiteral("After tuning"), result.after);
    if (result.before.taken) {
        m_before = trace(QStringLiteral("Before tuning"), result.before);
        m_plotNote = QStringLiteral("The run's own steps, with the gains before and after: the sooner a line "
                                    "reaches 100 % (the end of the step) and stays there, the better.");
    } else {
        m_before.legend = QStringLiteral("The motor could not hold a step with its earlier gains (%1).")
                              .arg(result.beforeFailure);
        m_plotNote = QStringLiteral("The run's own step with the tuned gains: the sooner the line reaches 100 % "
                                    "(the end of the step) and stays there, the better.");
    }
    double lo = 0, hi = 100, tMax = 0;
    for (const ResponseStep* s : {&result.before, &result.after}) {
        if (s->positionPct.empty()) continue;
        const auto [mn, mx] = std::minmax_element(s->positionPct.begin(), s->positionPct.end());
        lo = std::min(lo, *mn);
        hi = std::max(hi, *mx);
        tMax = std::max(tMax, s->timeMs.back());
    }
    const double margin = (hi - lo) * 0.05;
    m_positionMin = lo - margin;
    m_positionMax = hi + margin;
    m_timeMax = tMax > 0 ? tMax : 1;
}

} // namespace halvane
