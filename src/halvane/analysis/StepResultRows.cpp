#include "halvane/analysis/StepResultRows.h"

#include "netlib/api/NumberFormat.h"

#include <QtCore/QLocale>

namespace halvane {

QString StepResultRows::numberText(double value) {
    QLocale loc;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc.toString(value, 'g', 15);
}

std::array<StepResultRow, 12> StepResultRows::rows(const StepResultValues& v) {
    using netlib::NumberFormat::FormatNumber;
    const QString three = QStringLiteral("#,##0.###");
    // The settling times are milliseconds, a whole number of sample periods: three
    // decimals say all a user needs and fit the row's box (a sixteenth-millisecond
    // period would show fifteen digits as plain text).
    return {{
        {0, QStringLiteral("TrqSel"), numberText(v.trqSel)},
        {1, QStringLiteral("Settle"), FormatNumber(v.settlingTime, three)},
        {2, QStringLiteral("Best TrqSel"), numberText(v.bestTrqSel)},
        {3, QStringLiteral("Best Settle"), FormatNumber(v.bestSettle, three)},
        {4, QStringLiteral("NumOS"), QString::number(v.numOS)},
        {5, QStringLiteral("OS 1 amp"), FormatNumber(v.os1Ampl, three)},
        {6, QStringLiteral("OS 2 amp"), FormatNumber(v.os2Ampl, three)},
        {7, QStringLiteral("Resonance level"), FormatNumber(v.resonLvl, three)},
        {8, QStringLiteral("Reson Thresh"), FormatNumber(v.resonThreshDb, three)},
        {9, QStringLiteral("Reson low level"), FormatNumber(v.resonLowLvl, three)},
        {10, QStringLiteral("Reson Low Thresh"), FormatNumber(v.resonLowThreshDb, three)},
        {11, QStringLiteral("Reson Freq"), FormatNumber(v.resonFreq, QStringLiteral("#,##0.00"))},
    }};
}

} // namespace halvane
