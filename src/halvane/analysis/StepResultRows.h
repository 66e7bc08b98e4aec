#pragma once
// The twelve rows the tuner posts after every completed buffer (PostATData): the
// torque selection, the settling times, the overshoots and the resonance levels
// with their thresholds, as label and value texts for the auto-tune monitor's
// results table. Settling times in ms with at most three decimals.

#include <QtCore/QString>

#include <array>

namespace halvane {

/// The values the rows show (the tuner's fields and two of its settings).
struct StepResultValues {
    double trqSel = 0;
    double settlingTime = 0;
    double bestTrqSel = 0;
    double bestSettle = 0;
    int numOS = 0;
    double os1Ampl = 0;
    double os2Ampl = 0;
    double resonLvl = 0;
    double resonThreshDb = 0; ///< the setting, second view
    double resonLowLvl = 0;
    double resonLowThreshDb = 0; ///< the setting, second view
    double resonFreq = 0;
};

struct StepResultRow {
    int index = 0;
    QString label;
    QString value;
};

class StepResultRows {
public:
    /// Rows 0 to 11 in index order.
    static std::array<StepResultRow, 12> rows(const StepResultValues& v);
    /// A number's plain text: the shortest form of up to 15 significant digits, no
    /// grouping, the user's decimal separator.
    static QString numberText(double value);
};

} // namespace halvane
