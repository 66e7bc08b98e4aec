#include "halvane/tuning/wizard/WizardResult.h"

#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace halvane {

namespace {

/// The tuned gains by the loop they act in (node parameter numbers).
struct GainLoop {
    int param;
    int loop;
};
constexpr GainLoop kLoops[] = {
    {296, 0}, {298, 0}, {295, 0}, {297, 0}, {10, 0}, // Kp, Ki, Kp0, Ki0, Knv
    {1, 1},                                          // Kv
    {7, 2},   {8, 2},   {354, 2},                    // Kip, Kii, Kr
    {4, 3},   {5, 3},   {6, 3},   {49, 3},           // Kfv, Kfa, Kfj, torque bias
};
constexpr int kOtherLoop = 4;

/// A value as the windows show the parameter (its display view's format and unit).
QString valueText(const netlib::ValueObj* p, double value) {
    if (!p) return TuneResult::numberText(value);
    return p->DisplayValue()->TextWithUnitOf(value);
}

/// A settling time to compare: one that did not settle is later than any that did.
double settlingOf(const ResponseStep& s) {
    return s.settled && s.settlingMs >= 0 ? s.settlingMs : std::numeric_limits<double>::infinity();
}

/// -1 better (smaller), 0 about the same, 1 worse.
int compare(double before, double after, double tolerance) {
    if (std::isinf(before) && std::isinf(after)) return 0;
    if (after < before - tolerance) return -1;
    if (after > before + tolerance) return 1;
    return 0;
}

QString ms(double v) {
    return QLocale().toString(v, 'f', 1) + QStringLiteral(" ms");
}

QString pct(double v) {
    return QLocale().toString(v, 'f', 1) + QStringLiteral(" %");
}

QString settlingText(const ResponseStep& s) {
    if (s.settled) return ms(s.settlingMs);
    return QStringLiteral("more than %1 ms")
        .arg(QLocale().toString(s.timeMs.empty() ? 0.0 : s.timeMs.back(), 'f', 0));
}

/// The smallest of 1, 1.5, 2, 2.5, 3, 4, 5, 6, 8 times a power of ten that is at least v.
double roundUp(double v) {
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

WizardResult::Verdict WizardResult::judge(const ResponseStep& before, const ResponseStep& after) {
    if (!before.taken) return Verdict::NoBefore;
    const double b = settlingOf(before);
    const double settleTolerance =
        std::isinf(b) ? 0.0 : std::max(kSameSettlingMinMs, b * kSameSettlingPct / 100.0);
    const int settling = compare(b, settlingOf(after), settleTolerance);
    const int overshoot = compare(before.overshootPct, after.overshootPct, kSameOvershootPoints);
    if (settling == 0 && overshoot == 0) return Verdict::Same;
    if (settling <= 0 && overshoot <= 0) return Verdict::Better;
    if (settling >= 0 && overshoot >= 0) return Verdict::Worse;
    return Verdict::Mixed;
}

double WizardResult::timeAxisMs(const ResponseStep& before, const ResponseStep& after) {
    double capture = 0, settle = 0;
    bool unsettled = false;
    for (const ResponseStep* s : {&before, &after}) {
        if (!s->taken || s->timeMs.empty()) continue;
        capture = std::max(capture, s->timeMs.back());
        if (!s->settled || s->settlingMs < 0)
            unsettled = true;
        else
            settle = std::max(settle, s->settlingMs);
    }
    if (capture <= 0) return 1;
    if (unsettled) return capture;
    return std::min(capture, roundUp(std::max(10.0, 1.5 * settle)));
}

WizardResult::WizardResult(const TuneResult& result, const netlib::PhysDriveObj* node) {
    if (!result.complete()) return;
    m_shown = true;

    // The gains by loop in the order of the table above (others last, in the run's order), as the
    // windows show them.
    std::vector<TuneResult::Gain> changed = result.changedGains();
    const auto rank = [](int param) {
        const auto* at = std::find_if(std::begin(kLoops), std::end(kLoops),
                                      [&](const GainLoop& g) { return g.param == param; });
        return at - std::begin(kLoops);
    };
    std::stable_sort(
        changed.begin(), changed.end(),
        [&](const TuneResult::Gain& a, const TuneResult::Gain& b) { return rank(a.param) < rank(b.param); });
    std::vector<GainGroup> byLoop(kOtherLoop + 1);
    for (const TuneResult::Gain& g : changed) {
        const netlib::ValueObj* p = nullptr;
        if (node) netlib::skipFailure([&] { p = node->Param(g.param); });
        byLoop[static_cast<std::size_t>(loopOf(g.param))].gains.push_back(
            {g.name, valueText(p, g.before), valueText(p, g.after)});
    }
    for (int loop = 0; loop <= kOtherLoop; ++loop) {
        GainGroup& group = byLoop[static_cast<std::size_t>(loop)];
        if (group.gains.empty()) continue;
        group.title = loopTitle(loop);
        m_groups.push_back(std::move(group));
    }
    m_gainsNote = m_groups.empty() ? QStringLiteral("The run left every gain as it was.")
                                   : QStringLiteral("Gains the run changed");

    const auto trace = [](const QString& what, const ResponseStep& step) {
        return Trace{what + QStringLiteral(": ") + TuneResult::stepText(step), step.timeMs, step.positionPct,
                     step.settled ? step.settlingMs : -1.0};
    };
    m_after = trace(QStringLiteral("After tuning"), result.after);
    if (result.before.taken) {
        m_before = trace(QStringLiteral("Before tuning"), result.before);
    } else {
        m_before.legend = QStringLiteral("The motor could not hold a step with its earlier gains (%1).")
                              .arg(result.beforeFailure);
    }
    judgeSteps(result);
    m_restPct = result.after.restPct;
    const std::int32_t step = result.after.stepCounts;
    // Without the step before, the plots hold the tuned step alone.
    m_plotNote = QStringLiteral("%1 went %2 counts toward %3, as in every run where there is room. Right: the "
                                "end%4 close up, grey lines 1 % of the step either side of the tuned rest, a mark "
                                "where each line settled.")
                     .arg(result.before.taken ? QStringLiteral("Both steps")
                                              : QStringLiteral("The step with the tuned gains"))
                     .arg(std::abs(step))
                     .arg(step < 0 ? QStringLiteral("- (CW)") : QStringLiteral("+ (CCW)"))
                     .arg(result.before.taken ? QStringLiteral("s") : QString());

    double lo = 0, hi = 100;
    for (const ResponseStep* s : {&result.before, &result.after}) {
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

void WizardResult::judgeSteps(const TuneResult& result) {
    const ResponseStep& b = result.before;
    const ResponseStep& a = result.after;
    m_verdict = judge(b, a);
    const QString now = QStringLiteral("%1 to settle (was %2), %3 overshoot (was %4).")
                            .arg(settlingText(a), settlingText(b), pct(a.overshootPct), pct(b.overshootPct));
    switch (m_verdict) {
    case Verdict::Better:
        m_verdictLine = QStringLiteral("Better than before: ") + now;
        break;
    case Verdict::Same:
        m_verdictLine =
            QStringLiteral("About the same as before (within %1 % of the settling time and %2 points of "
                           "overshoot): ")
                .arg(kSameSettlingPct)
                .arg(kSameOvershootPoints) +
            now;
        break;
    case Verdict::Worse:
        m_verdictLine = QStringLiteral("Worse than before: ") + now;
        break;
    case Verdict::Mixed:
        m_verdictLine = (settlingOf(a) < settlingOf(b)
                             ? QStringLiteral("Settles faster than before, but overshoots more: ")
                             : QStringLiteral("Overshoots less than before, but settles slower: ")) +
                        now;
        break;
    case Verdict::NoBefore:
        m_verdictLine =
            QStringLiteral("Better than before: the motor could not hold a step with its earlier gains; "
                           "now %1 to settle, %2 overshoot.")
                .arg(settlingText(a), pct(a.overshootPct));
        break;
    }
    if (!a.settled) {
        m_adviceLine =
            QStringLiteral("The tuned motor did not settle: run the wizard again, and check the "
                           "mechanics (a loose coupling, a load that binds) if it does not settle then.");
    } else if (m_verdict == Verdict::Worse) {
        m_adviceLine =
            QStringLiteral("The earlier gains did better on this step: if the motor also does worse in "
                           "your machine's moves, load the motor file you saved before tuning (File > Load "
                           "Configuration...) or run the wizard again.");
    } else if (a.overshootPct > kHighOvershootPct) {
        m_adviceLine =
            QStringLiteral("If the overshoot is too much for your machine, use Setup > Fine Tuning...: "
                           "tick Apply Fine Tuning and move the slider toward Quietness (a softer motor "
                           "overshoots less).");
    } else {
        // The page's own note above the result already says where to make the motor quieter or
        // stiffer later.
        m_adviceLine = QStringLiteral("Nothing more to do.");
    }
}

} // namespace halvane
