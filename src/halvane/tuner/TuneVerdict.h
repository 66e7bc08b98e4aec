#pragma once
// What a tuning run's result tells the user, in one place for the two that say it: the
// tuning wizard's last page and the tuning document ("Save Tuning To XML").
//
// - The verdict: whether the tuned gains do better than the gains before, about the same
//   or worse, judged by the settling time and the overshoot of the run's two steps
//   (within kSameSettlingPct of the earlier settling time, at least kSameSettlingMinMs,
//   and within kSameOvershootPoints of the earlier overshoot counts as about the same),
//   as a line, and one line on what to do next.
// - The gains the run changed as the windows show them (the parameter's display view:
//   its format and unit, "0.388 A"): a gain counts as changed when its shown value
//   changed. A change below the shown precision (a torque bias measured again, 0.39226 A
//   before and 0.39231 A after) is no change the user could see in any window, so it is
//   not listed; the tuning log keeps the raw values.
// - Which way the steps went ("+ (CCW)", "- (CW)").

#include "halvane/tuner/TuneResult.h"

#include <QtCore/QString>
#include <cstdint>
#include <vector>

namespace netlib {
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class TuneVerdict {
public:
    /// How the tuned gains compare with the gains before.
    enum class Verdict {
        Better,   ///< one of settling time and overshoot better, the other not worse
        Same,     ///< both about the same
        Worse,    ///< one worse, the other not better
        Mixed,    ///< one better, the other worse
        NoBefore, ///< the motor could not hold a step with its earlier gains
    };
    /// A gain whose shown value the run changed: its raw values and the texts the windows show.
    struct ShownGain {
        int param = 0;
        QString name; ///< the parameter's description, as the node's list shows it
        double before = 0, after = 0;
        QString beforeText, afterText; ///< with their unit ("0 A", "0.392 A")
    };

    /// Settling times that differ by at most this share of the earlier one (in per cent), or
    /// by at most kSameSettlingMinMs, are about the same; so are overshoots within
    /// kSameOvershootPoints percentage points. Two runs of the same gains measure within a
    /// fraction of these.
    static constexpr double kSameSettlingPct = 5;
    static constexpr double kSameSettlingMinMs = 1;
    static constexpr double kSameOvershootPoints = 2;
    /// An overshoot above this (per cent of the step) gets the advice on how to lower it.
    static constexpr double kHighOvershootPct = 15;

    TuneVerdict() = default;
    /// node: where the gains' display views (format and unit) come from; without it, or for a
    /// parameter the node lacks, a value shows as the tuning log writes it. A result that did not
    /// get to its end has no verdict (empty lines, no gains).
    explicit TuneVerdict(const TuneResult& result, const netlib::PhysDriveObj* node = nullptr);

    Verdict verdict() const { return m_verdict; }
    /// "Better than before: 40.1 ms to settle (was 51.8 ms), 12.0 % overshoot (was 25.3 %)."
    const QString& verdictLine() const { return m_verdictLine; }
    /// What to do next ("If the overshoot is too much for your machine, ...").
    const QString& adviceLine() const { return m_adviceLine; }
    /// The gains whose shown value changed, in the run's order.
    const std::vector<ShownGain>& changedGains() const { return m_gains; }

    /// The verdict on two steps (a step that did not settle counts as settling later than any
    /// that did).
    static Verdict judge(const ResponseStep& before, const ResponseStep& after);
    /// The verdict as one word ("better", "same", "worse", "mixed", "noBefore").
    static QString verdictName(Verdict verdict);
    /// Which way a step of that many counts went: "+ (CCW)" up, "- (CW)" down.
    static QString directionText(std::int32_t stepCounts);
    /// value (in p's main units) as the windows show p; the tuning log's text without p.
    static QString valueText(const netlib::ValueObj* p, double value);

private:
    Verdict m_verdict = Verdict::Same;
    QString m_verdictLine, m_adviceLine;
    std::vector<ShownGain> m_gains;
};

} // namespace halvane
