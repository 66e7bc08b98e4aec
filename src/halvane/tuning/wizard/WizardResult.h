#pragma once
// The tuning wizard's result, without a window: what the last page shows below its
// own texts once a run completed.
//
// - The verdict line and the line on what to do next (tuner/TuneVerdict.h, which the
//   tuning document saves too).
// - The gains the run changed as the windows show them (TuneVerdict: a gain whose shown
//   value did not change is not listed), by the names the node's parameter list gives
//   them, in groups by the loop each belongs to (position, velocity, current,
//   feed-forward and torque bias).
// - The two steps the run took (one with the gains before, one with the tuned gains)
//   as two traces, each with its overshoot and settling time, on a time axis that
//   fits the response (half as long again as the slower settling time, the whole
//   capture for a step that did not settle): once whole, and once near the target,
//   where the band within 1 % of the step around where the tuned step came to rest
//   stands out. When the motor could not hold the step with the gains before, the
//   plots have the step after alone and the before trace is one line that says so
//   (its legend, no samples).
// - Which way the steps went: the same in every run where the travel has room (a
//   hanging load overshoots differently on a step the other way).

#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TuneVerdict.h"

#include <QtCore/QString>
#include <vector>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class WizardResult {
public:
    struct GainRow {
        QString name, before, after; ///< values with their unit, as the windows show them
    };
    struct GainGroup {
        QString title; ///< "Position loop"
        std::vector<GainRow> gains;
    };
    struct Trace {
        QString legend; ///< "Before tuning: 12.3 % overshoot, settles in 45.6 ms" (no samples: why not)
        std::vector<double> timeMs, positionPct;
        double settlingMs = -1; ///< where the plot marks the settling time (-1: not marked)
    };
    /// How the tuned gains compare with the gains before.
    using Verdict = TuneVerdict::Verdict;

    /// The half-width of the settling band (per cent of the step).
    static constexpr double kBandPct = 1;
    /// The half-height of the plot near the target (per cent of the step).
    static constexpr double kNearPct = 5;

    WizardResult() = default;
    /// node: where the gains' display views (format and unit) come from; without it, or for a
    /// parameter the node lacks, a value shows as the tuning log writes it.
    explicit WizardResult(const TuneResult& result, const netlib::PhysDriveObj* node = nullptr);

    /// There is a result to show (the run got to its end).
    bool shown() const { return m_shown; }
    Verdict verdict() const { return m_verdict; }
    /// "Better than before: 40.1 ms to settle (was 51.8 ms), 12.0 % overshoot (was 25.3 %)."
    const QString& verdictLine() const { return m_verdictLine; }
    /// What to do next ("If the overshoot is too much for your machine, ...").
    const QString& adviceLine() const { return m_adviceLine; }
    /// The heading of the gains ("Gains the run changed"), or the line in their place when the
    /// run changed none.
    const QString& gainsNote() const { return m_gainsNote; }
    /// The changed gains by loop, in the loops' order (groups without a changed gain left out).
    const std::vector<GainGroup>& gainGroups() const { return m_groups; }
    const Trace& before() const { return m_before; }
    const Trace& after() const { return m_after; }
    /// How to read the plot.
    const QString& plotNote() const { return m_plotNote; }
    /// The plot's ranges: 0 to timeMax(); the positions with a margin, 0 and 100 always inside.
    double timeMax() const { return m_timeMax; }
    double positionMin() const { return m_positionMin; }
    double positionMax() const { return m_positionMax; }
    /// The settling band: within kBandPct of the step around where the tuned step came to rest.
    double bandLow() const { return m_restPct - kBandPct; }
    double bandHigh() const { return m_restPct + kBandPct; }
    /// The range of the plot near the target: kNearPct either side of where the tuned step came
    /// to rest.
    double nearMin() const { return m_restPct - kNearPct; }
    double nearMax() const { return m_restPct + kNearPct; }

    /// The time axis for two steps: half as long again as the later settling time, rounded up to
    /// a round number of milliseconds (at least 10 ms), at most the longer capture; the whole
    /// capture when a step did not settle.
    static double timeAxisMs(const ResponseStep& before, const ResponseStep& after);
    /// The loop a gain belongs to (0 position, 1 velocity, 2 current, 3 feed-forward and torque
    /// bias, 4 any other) and the groups' titles.
    static int loopOf(int param);
    static QString loopTitle(int loop);

    static QString heading() { return QStringLiteral("Your Tuning Result"); }
    static QString timeLabel() { return QStringLiteral("Time after the step (ms)"); }
    static QString nearLabel() { return QStringLiteral("Near the target (ms)"); }
    static QString positionLabel() { return QStringLiteral("% of step"); }

private:
    bool m_shown = false;
    Verdict m_verdict = Verdict::Same;
    QString m_verdictLine, m_adviceLine;
    QString m_gainsNote;
    std::vector<GainGroup> m_groups;
    Trace m_before, m_after;
    QString m_plotNote;
    double m_timeMax = 1, m_positionMin = -10, m_positionMax = 110, m_restPct = 100;
};

} // namespace halvane
