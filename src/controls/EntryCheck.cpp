/*
 * Turns typed text into a number or a reason for refusal. The checks run in order (number, whole,
 * limits) and the first that fails supplies the reason.
 */
#include "controls/EntryCheck.h"

#include "netlib/api/NumberFormat.h"

#include <QtCore/QLocale>
#include <cmath>

namespace controls {

namespace {
QString limitText(double v) {
    return netlib::NumberFormat::FormatNumber(v, QStringLiteral("#,##0.###"));
}
} // namespace

Entry checkEntry(const QString& text, double min, double max, const EntryRules& rules) {
    const QString t = text.trimmed();
    Entry e;
    bool ok = false;
    double v = t.isEmpty() ? 0 : QLocale().toDouble(t, &ok);
    // With a decimal comma locale, "1,5" is read above and "1.5" here. Empty text skips both
    // readings and is refused as no number.
    if (!ok && !t.isEmpty()) v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) {
        e.reason = QStringLiteral("Enter a number.");
        return e;
    }
    if (rules.whole && v != std::trunc(v)) {
        e.reason = QStringLiteral("Enter a whole number.");
        return e;
    }
    // The off value escapes the limits only: with limits 10 to 50 and off 0, 0 passes and 5 is
    // refused.
    if ((v < min || v > max) && !(rules.hasOff && v == rules.off)) {
        e.reason = rules.hasOff ? QStringLiteral("Enter %1 (off) or a value from %2 to %3.")
                                      .arg(limitText(rules.off), limitText(min), limitText(max))
                                : QStringLiteral("Enter a value from %1 to %2.").arg(limitText(min), limitText(max));
        return e;
    }
    e.ok = true;
    e.value = v;
    return e;
}

QString refusedReason(const QString& errorText) {
    return QStringLiteral("The motor refused the value: %1").arg(errorText);
}

} // namespace controls
