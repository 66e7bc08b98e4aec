/*
 * Turns the raw outcome of a run into text for the user's locale. summaryLines puts the other
 * helpers together: changedGains picks the gains, numberText writes their values and stepText
 * describes each of the two steps. Nothing is stored, so each call reflects the members as they
 * are then.
 */
#include "halvane/tuner/TuneResult.h"

#include <QtCore/QLocale>
#include <cmath>

namespace halvane {

std::vector<TuneResult::Gain> TuneResult::changedGains() const {
    std::vector<Gain> out;
    for (const Gain& g : gains)
        if (g.changed()) out.push_back(g);
    return out;
}

QString TuneResult::numberText(double value) {
    QLocale locale;
    // Gives 12345.7 for 12345.678; a value of a million or more switches to exponent form.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // Six significant digits: whole gains as they are, a measured one (the torque bias) readable.
    return locale.toString(value, 'g', 6);
}

QString TuneResult::stepText(const ResponseStep& step) {
    if (!step.taken) return QStringLiteral("not taken");
    QLocale locale;
    const QString overshoot = locale.toString(step.overshootPct, 'f', 1) + QStringLiteral(" % overshoot");
    if (!step.settled) {
        // The last sample's time is the span in which the step failed to settle; without samples
        // it reads 0.
        const double length = step.timeMs.empty() ? 0 : step.timeMs.back();
        return overshoot + QStringLiteral(", did not settle within %1 ms").arg(locale.toString(length, 'f', 0));
    }
    return overshoot + QStringLiteral(", settles in %1 ms").arg(locale.toString(step.settlingMs, 'f', 1));
}

QStringList TuneResult::summaryLines() const {
    QStringList lines;
    const std::vector<Gain> changed = changedGains();
    for (const Gain& g : changed)
        lines << QStringLiteral("%1: %2 -> %3").arg(g.name, numberText(g.before), numberText(g.after));
    if (changed.empty()) lines << QStringLiteral("No gain changed");
    // The reason is added only when the step is missing and a reason is known.
    lines << QStringLiteral("Step with the gains before: ") + stepText(before) +
                 (before.taken || beforeFailure.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(beforeFailure));
    lines << QStringLiteral("Step with the tuned gains: ") + stepText(after);
    return lines;
}

} // namespace halvane
