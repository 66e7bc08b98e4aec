#pragma once
// What a tuning run gave, as the tuning document keeps it (format version 2, the
// element <TuneResult>): each gain the run changed with its value before and
// after (and both as the windows show them), the overshoot and settling time of
// the step with the gains before and of the step with the tuned gains (and which
// way each went), and, when the motor could not hold the step with the gains
// before, why not; the verdict on the tuned gains and the advice, as the tuning
// wizard's last page gave them. A document of version 1 has none; one of version 2
// written before the shown texts, the verdict and the direction were kept reads
// them as empty.

#include <QtCore/QList>
#include <QtCore/QString>

namespace netlib {

struct TuneXmlResult {
    struct Gain {
        int param = 0;
        QString name;
        double before = 0;
        double after = 0;
        QString beforeText, afterText; ///< as the windows show them, with the unit ("0.392 A")
    };
    struct Step {
        QString which; ///< "before" or "after"
        double overshootPct = 0;
        double settlingMs = 0;
        bool settled = true;
        int counts = 0;    ///< the step's size and way in counts (0: not kept)
        QString direction; ///< which way it went, as the wizard says it ("+ (CCW)")
    };
    QList<Gain> gains;
    QList<Step> steps;
    /// Why the step with the gains before was not taken (empty: it was).
    QString beforeFailure;
    /// The verdict as one word ("better", "same", "worse", "mixed", "noBefore"), the wizard's
    /// line that says it and its line on what to do next (empty: not kept).
    QString verdict, verdictText, advice;

    bool empty() const { return gains.isEmpty() && steps.isEmpty() && beforeFailure.isEmpty() && verdict.isEmpty(); }
};

} // namespace netlib
