#pragma once
// What a tuning run gave, as the tuning document keeps it (format version 2, the
// element <TuneResult>): each gain the run changed with its value before and
// after, the overshoot and settling time of the step with the gains before and
// of the step with the tuned gains, and, when the motor could not hold the step
// with the gains before, why not. A document of version 1 has none.

#include <QtCore/QList>
#include <QtCore/QString>

namespace netlib {

struct TuneXmlResult {
    struct Gain {
        int param = 0;
        QString name;
        double before = 0;
        double after = 0;
    };
    struct Step {
        QString which; ///< "before" or "after"
        double overshootPct = 0;
        double settlingMs = 0;
        bool settled = true;
    };
    QList<Gain> gains;
    QList<Step> steps;
    /// Why the step with the gains before was not taken (empty: it was).
    QString beforeFailure;

    bool empty() const { return gains.isEmpty() && steps.isEmpty() && beforeFailure.isEmpty(); }
};

} // namespace netlib
