#pragma once
// The tuning wizard's result, without a window: what the last page shows below its
// own texts once a run completed. The gains the run changed, by the names the
// node's parameter list gives them, with their values before and after; and the
// two steps the run took (one with the gains before, one with the tuned gains) as
// two traces of one plot, each with its overshoot and settling time. When the motor
// could not hold the step with the gains before, the plot has the step after alone
// and the before trace is one line that says so (its legend, no samples).

#include "halvane/tuner/TuneResult.h"

#include <QtCore/QString>
#include <vector>

namespace halvane {

class WizardResult {
public:
    struct GainRow {
        QString name, before, after;
    };
    struct Trace {
        QString legend; ///< "Before tuning: 12.3 % overshoot, settles in 45.6 ms" (no samples: why not)
        std::vector<double> timeMs, positionPct;
    };

    WizardResult() = default;
    explicit WizardResult(const TuneResult& result);

    /// There is a result to show (the run got to its end).
    bool shown() const { return m_shown; }
    /// The line above the gains.
    const QString& gainsNote() const { return m_gainsNote; }
    const std::vector<GainRow>& gains() const { return m_gains; }
    const Trace& before() const { return m_before; }
    const Trace& after() const { return m_after; }
    /// How to read the plot.
    const QString& plotNote() const { return m_plotNote; }
    /// The plot's ranges: 0 to the longer step's time; the positions with a margin, 0 and 100
    /// always inside.
    double timeMax() const { return m_timeMax; }
    double positionMin() const { return m_positionMin; }
    double positionMax() const { return m_positionMax; }

    static QString heading() { return QStringLiteral("Your Tuning Result"); }
    static QString timeLabel() { return QStringLiteral("Time after the step (ms)"); }
    static QString positionLabel() { return QStringLiteral("% of step"); }

private:
    bool m_shown = false;
    QString m_gainsNote;
    std::vector<GainRow> m_gains;
    Trace m_before, m_after;
    QString m_plotNote;
    double m_timeMax = 1, m_positionMin = -10, m_positionMax = 110;
};

} // namespace halvane
