#pragma once
// What a tuning run gave, as the tuning wizard shows it, the tuning log keeps it
// and the tuning document saves it: each gain the run tunes with its value before
// the run (the user's, as the motor's journal held it) and after, and one position
// step with the gains before and one with the tuned gains, both taken by the run
// under the same test conditions.

#include "halvane/tuner/ResponseStep.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <vector>

namespace halvane {

class TuneResult {
public:
    struct Gain {
        int param = 0;
        QString name; ///< the parameter's description, as the node's list shows it
        double before = 0;
        double after = 0;
        bool changed() const { return before != after; }
    };

    std::vector<Gain> gains; ///< every gain the run tunes, in the order of the run
    ResponseStep before;     ///< the step with the gains before the run
    ResponseStep after;      ///< the step with the tuned gains

    /// Both steps were taken: the run got to its end.
    bool complete() const { return before.taken && after.taken; }
    /// The gains the run changed.
    std::vector<Gain> changedGains() const;

    /// A number as the result shows it: six significant digits, the user's decimal separator, no
    /// grouping.
    static QString numberText(double value);
    /// "12.3 % overshoot, settles in 45.6 ms" ("did not settle within 500 ms").
    static QString stepText(const ResponseStep& step);
    /// The summary, one line each: every gain changed ("Velocity Loop Gain: 10000 -> 2400"),
    /// or that none changed, then the two steps ("Step with the gains before: ...").
    QStringList summaryLines() const;
};

} // namespace halvane
