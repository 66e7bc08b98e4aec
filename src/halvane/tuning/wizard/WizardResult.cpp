/*
 * Turns a finished tuning run into what the result display needs: gains grouped by loop, two step
 * traces, the verdict's texts and the ranges of the plot axes. The constructor does all of it in
 * one pass and takes the changed gains and the verdict from a TuneVerdict. One table drives both
 * the grouping and the order of the gains, and the time axis is chosen from how long the steps
 * took to settle.
 */
#include "halvane/tuning/wizard/WizardResult.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace halvane {

namespace {

/// The tuned gains by the loop they act in (node parameter numbers).
struct GainLoop {
    int param;
    int loop;
};
// The order of the rows is also the order in which gains are listed, so moving a row changes the
// display.
constexpr GainLoop kLoops[] = {
    {296, 0}, {298, 0}, {295, 0}, {297, 0}, {10, 0}, // Kp, Ki, Kp0, Ki0, Knv
    {1, 1},                                          // Kv
    {7, 2},   {8, 2},   {354, 2},                    // Kip, Kii, Kr
    {4, 3},   {5, 3},   {6, 3},   {49, 3},           // Kfv, Kfa, Kfj, torque bias
};
// Has to stay one above the highest loop in the table: the constructor sizes its groups by it and
// loops up to it.
constexpr int kOtherLoop = 4;

/// The smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten that is at least v.
double roundUp(double v) {
    // v must be above zero for the logarithm. For 37.5 the decade is 10 and the first multiple
    // that reaches it is 4, giving 40; 85 passes 8 and takes the 10, giving 100. The small
    // tolerance keeps a v that rounding left just above a step from jumping to the next one.
    const double decade = std::pow(10.0, std::floor(std::log10(v)));
    for (const double m : {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0, 6.0, 8.0, 10.0})
        if (m * decade >= v * (1 - 1e-12)) return m * decade;
    return 10 * decade;
}

} // namespace

int WizardResult::loopOf(int param) {
    for (const GainLoop& g : kLoops)
        if (g.param == param) return g.loop;
    return kOtherLoop;
}

QString WizardResult::loopTitle(int loop) {
    switch (loop) {
    case 0:
        return QStringLiteral("Position loop");
    case 1:
        return QStringLiteral("Velocity loop");
    case 2:
        return QStringLiteral("Current loop");
    case 3:
        return QStringLiteral("Feed-forward and torque bias");
    default:
        return QStringLiteral("Other");
    }
}

// Picks an axis that shows the slower step settling without a long flat tail. Settling times of 12
// and 25 ms give 1.5 * 25 = 37.5, rounded up to 40 ms, or the capture's length if that is shorter.
// Very quick steps still get 10 ms, unless the capture is shorter.
double WizardResult::timeAxisMs(const ResponseStep& before, const ResponseStep& after) {
    double capture = 0, settle = 0;
    bool unsettled = false;
    for (const ResponseStep* s : {&before, &after}) {
        if (!s->taken || s->timeMs.empty()) continue;
        capture = std::max(capture, s->timeMs.back());
        // A negative settling time counts as not settled, and one such step is enough to show the
        // whole capture.
        if (!s->settled || s->settlingMs < 0)
            unsettled = true;
        else
            settle = std::max(settle, s->settlingMs);
    }
    // With no samples at all the axis still gets a length above zero.
    if (capture <= 0) return 1;
    if (unsettled) return capture;
    return std::min(capture, roundUp(std::max(10.0, 1.5 * settle)));
}

WizardResult::WizardResult(const TuneResult& result, const netlib::PhysDriveObj* node) {
    // An incomplete run ends here, before m_shown is set and any text or range is worked out.
    if (!result.complete()) return;
    m_shown = true;

    // The gains whose shown value changed, by loop in the order of the table above (others last, in
    // the run's order), as the windows show them.
    const TuneVerdict verdict(result, node);
    std::vector<TuneVerdict::ShownGain> changed = verdict.changedGains();
    // The rank is the gain's row in the table; a gain not listed gets the row past the end and so
    // sorts last. Parameters 4, 296 and 1 have ranks 9, 0 and 5 and come out as 296, 1, 4.
    const auto rank = [](int param) {
        const auto* at = std::find_if(std::begin(kLoops), std::end(kLoops),
                                      [&](const GainLoop& g) { return g.param == param; });
        return at - std::begin(kLoops);
    };
    // The sort must be stable, because unlisted gains share one rank and keep the run's order only
    // that way.
    std::stable_sort(changed.begin(), changed.end(),
                     [&](const TuneVerdict::ShownGain& a, const TuneVerdict::ShownGain& b) {
                         return rank(a.param) < rank(b.param);
                     });
    std::vector<GainGroup> byLoop(kOtherLoop + 1);
    for (const TuneVerdict::ShownGain& g : changed)
        byLoop[static_cast<std::size_t>(loopOf(g.param))].gains.push_back({g.name, g.beforeText, g.afterText});
    // Loops without a changed gain are dropped, so an empty m_groups means that no shown gain
    // changed.
    for (int loop = 0; loop <= kOtherLoop; ++loop) {
        GainGroup& group = byLoop[static_cast<std::size_t>(loop)];
        if (group.gains.empty()) continue;
        group.title = loopTitle(loop);
        m_groups.push_back(std::move(group));
    }
    m_gainsNote = m_groups.empty() ? QStringLiteral("The run left every gain as it was.")
                                   : QStringLiteral("Gains the run changed");

    // A settling time of -1 stands for a step that didn't settle.
    const auto trace = [](const QString& what, const ResponseStep& step) {
        return Trace{what + QStringLiteral(": ") + TuneResult::stepText(step), step.timeMs, step.positionPct,
                     step.settled ? step.settlingMs : -1.0};
    };
    m_after = trace(QStringLiteral("After tuning"), result.after);
    if (result.before.taken) {
        m_before = trace(QStringLiteral("Before tuning"), result.before);
    } else {
        // Only the legend is filled in, with the reason for the failure; the trace gets no samples
        // here.
        m_before.legend = QStringLiteral("The motor could not hold a step with its earlier gains (%1).")
                              .arg(result.beforeFailure);
    }
    m_verdict = verdict.verdict();
    m_verdictLine = verdict.verdictLine();
    m_adviceLine = verdict.adviceLine();
    m_restPct = result.after.restPct;
    const std::int32_t step = result.after.stepCounts;
    // Without the step before, the plots hold the tuned step alone.
    m_plotNote = QStringLiteral("%1 went %2 counts toward %3, as in every run where there is room. Right: the "
                                "end%4 close up, grey lines 1 % of the step either side of the tuned rest, a mark "
                                "where each line settled.")
                     .arg(result.before.taken ? QStringLiteral("Both steps")
                                              : QStringLiteral("The step with the tuned gains"))
                     .arg(std::abs(step))
                     .arg(TuneVerdict::directionText(step))
                     .arg(result.before.taken ? QStringLiteral("s") : QString());

    // Starting from 0 and 100 keeps the whole step in view even if the samples cover less. A peak
    // of 120 gives a margin of 6 and a range from -6 to 126.
    double lo = 0, hi = 100;
    for (const ResponseStep* s : {&result.before, &result.after}) {
        // Without samples minmax_element would return end iterators, which must not be
        // dereferenced.
        if (s->positionPct.empty()) continue;
        const auto [mn, mx] = std::minmax_element(s->positionPct.begin(), s->positionPct.end());
        lo = std::min(lo, *mn);
        hi = std::max(hi, *mx);
    }
    const double margin = (hi - lo) * 0.05;
    m_positionMin = lo - margin;
    m_positionMax = hi + margin;
    m_timeMax = timeAxisMs(result.before, result.after);
}

} // namespace halvane
