/*
 * Compares the two steps of a finished run and words the outcome. The constructor does all the
 * work: it lists the gains whose shown text changed, lets judge reduce settling time and overshoot
 * to one verdict, and builds the verdict line and the advice line from it. The accessors then only
 * return what was stored.
 */
#include "halvane/tuner/TuneVerdict.h"

#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace halvane {

namespace {

/// A settling time to compare: one that did not settle is later than any that did.
double settlingOf(const ResponseStep& s) {
    // Infinity lets an unsettled step lose against any finite time without a special case; a
    // negative settling time is treated the same way.
    return s.settled && s.settlingMs >= 0 ? s.settlingMs : std::numeric_limits<double>::infinity();
}

/// -1 better (smaller), 0 about the same, 1 worse.
int compare(double before, double after, double tolerance) {
    if (std::isinf(before) && std::isinf(after)) return 0;
    // A difference of exactly the tolerance still counts as the same, since both tests are strict.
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
    // An unsettled step has no settling time to print, so the time of its last sample serves as
    // the lower limit.
    return QStringLiteral("more than %1 ms")
        .arg(QLocale().toString(s.timeMs.empty() ? 0.0 : s.timeMs.back(), 'f', 0));
}

} // namespace

QString TuneVerdict::valueText(const netlib::ValueObj* p, double value) {
    if (!p) return TuneResult::numberText(value);
    return p->DisplayValue()->TextWithUnitOf(value);
}

QString TuneVerdict::directionText(std::int32_t stepCounts) {
    return stepCounts < 0 ? QStringLiteral("- (CW)") : QStringLiteral("+ (CCW)");
}

QString TuneVerdict::verdictName(Verdict verdict) {
    switch (verdict) {
    case Verdict::Better:
        return QStringLiteral("better");
    case Verdict::Same:
        return QStringLiteral("same");
    case Verdict::Worse:
        return QStringLiteral("worse");
    case Verdict::Mixed:
        return QStringLiteral("mixed");
    case Verdict::NoBefore:
        return QStringLiteral("noBefore");
    }
    // Reached only by a value outside the enumeration; a new verdict needs its own case above.
    return {};
}

TuneVerdict::Verdict TuneVerdict::judge(const ResponseStep& before, const ResponseStep& after) {
    // Must come first: a step that was not taken has no figures worth comparing.
    if (!before.taken) return Verdict::NoBefore;
    const double b = settlingOf(before);
    // An earlier time of 51.8 ms allows 2.59 ms either way; at 12 ms, 5 % would be 0.6 ms, so the
    // minimum of 1 ms applies. If the earlier step did not settle, the tolerance is 0 and any
    // settled step after it is better.
    const double settleTolerance =
        std::isinf(b) ? 0.0 : std::max(kSameSettlingMinMs, b * kSameSettlingPct / 100.0);
    const int settling = compare(b, settlingOf(after), settleTolerance);
    const int overshoot = compare(before.overshootPct, after.overshootPct, kSameOvershootPoints);
    // Same has to be tested first, because two zeros would also pass the test for Better. Settling
    // -1 with overshoot 0 gives Better, and -1 with 1 falls through to Mixed.
    if (settling == 0 && overshoot == 0) return Verdict::Same;
    if (settling <= 0 && overshoot <= 0) return Verdict::Better;
    if (settling >= 0 && overshoot >= 0) return Verdict::Worse;
    return Verdict::Mixed;
}

TuneVerdict::TuneVerdict(const TuneResult& result, const netlib::PhysDriveObj* node) {
    // m_verdict keeps its initial Same here, so the empty verdict line is what shows that there is
    // no verdict.
    if (!result.complete()) return;

    for (const TuneResult::Gain& g : result.gains) {
        const netlib::ValueObj* p = nullptr;
        // A failed look-up leaves p null, and valueText then falls back to the plain number.
        if (node) netlib::skipFailure([&] { p = node->Param(g.param); });
        ShownGain shown{g.param, g.name, g.before, g.after, valueText(p, g.before), valueText(p, g.after)};
        if (shown.beforeText != shown.afterText) m_gains.push_back(std::move(shown));
    }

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
        // The sentence with the figures is appended after the placeholders are filled, so its own
        // per cent signs are not scanned by arg.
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
        // In a mixed verdict the two measures point in opposite directions, so the settling time
        // alone tells which one improved.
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
    // The first matching case wins: an unsettled step gets its advice even when the verdict is
    // Better, and a worse result with high overshoot is sent back to the earlier gains, not to
    // fine tuning.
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
        // The wizard's last page has its own note above the result on where to make the motor
        // quieter or stiffer later.
        m_adviceLine = QStringLiteral("Nothing more to do.");
    }
}

} // namespace halvane
