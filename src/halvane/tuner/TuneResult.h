#pragma once
// What a tuning run gave, as the tuning wizard shows it, the tuning log keeps it
// and the tuning document saves it: each gain the run tunes with its value before
// the run (the user's, as the motor's journal held it) and after, and one position
// step with the gains before and one with the tuned gains, both taken by the run
// under the same test conditions.

#include "halvane/analysis/ResponseStep.h"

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
    /// Why the step with the gains before could not be taken (empty: it was, or the run did
    /// not get to it); the run went on without it.
    QString beforeFailure;

    /// The run got to its end: the step after was taken, and the step before, or why not.
    bool complete() const { return after.taken && (before.taken || !beforeFailure.isEmpty()); }
    /// The gains the run changed.
    std::vector<Gain> changedGains() const;

    /// A number as the result shows it: six significant digits, the user's decimal separator, no
    /// grouping.
    static QString numberText(double value);
    /// "12.3 % overshoot, settles in 45.6 ms" ("did not settle within 500 ms").
    static QString stepText(const ResponseStep& step);
    /// The summary, one line each: every gain changed ("Velocity Loop Gain: 10000 -> 2400"),
    /// or that none changed, then the two steps ("Step with the gains before: ..."; one not taken
    /// says why: "not taken (the RMS level did not fall below its limit within 10 s)").
    QStringList summaryLines() const;
};

} // namespace halvane
