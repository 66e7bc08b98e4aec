#pragma once
// The gain step searches: the inner loops of the gain tuning. Each changes one or
// two gains between position step tests until the captured response shows what
// it is after (motion, ringing, one overshoot, none, a shrinking overshoot). A
// phase calls its search once per tick, with entry on the first call of its minor
// state; the search returns Finished when it has finished, after writing its
// reason as a "Transition" line of the tuning log.
//
// The counter rule of the searches that want a result twice: a result that meets
// the end condition counts towards the exit (finished at two); another result,
// once an exit was counted, counts towards going on, and two of those clear both
// counters. While an exit is counted the same gains are tested again; only with
// none counted does a gain change.
//
// A gain "passed by reference" is the node value the search writes. A gain is
// written as its register takes it: a value above the parameter's largest value
// as that value (so a search can bring a gain to its maximum and the phase's gain
// check stops the run there), and rounded to the nearest whole number, halves to
// even, where the register holds whole numbers (the gains do); the node refuses
// either otherwise. A step that leaves a gain where it was (a small gain and a
// small factor, rounded back) ends its search: the next test would repeat this one.
// Errors are not handled here: they reach the phase.

#include "halvane/tuner/TestProgress.h"

#include <QtCore/QString>

namespace netlib {
class ValueObj;
}

namespace halvane {

class PhaseContext;
class SearchSteps;

/// The node's gain n as the tuner holds it (the value a phase reads and writes).
netlib::ValueObj& heldGain(PhaseContext& ctx, int n);
double heldValue(PhaseContext& ctx, int n);
/// A gain at or above its parameter's largest value: the phases stop the run there.
bool atOrAboveMax(const netlib::ValueObj& gain);
/// Stops the run for a gain at its maximum: "Shutdown while tuning <what>. Gain hit max value!"
/// goes to the debug output and the run's error, and the error box follows.
void stopAtGainMax(PhaseContext& ctx, const QString& what);

class GainSearches {
public:
    explicit GainSearches(SearchSteps& steps) : m_steps(steps) {}

    /// Raises Kv (and Kp by the overshoot count) until the motor moves half a step.
    Progress IncrKvMotion(PhaseContext& ctx, bool entry);
    /// Raises gain by (1 + factor)^2 per test (once with two overshoots or more) until
    /// the step rings; resonTest allows the step-resonance test once the response is fast.
    Progress IncrKpRing(PhaseContext& ctx, bool entry, netlib::ValueObj& gain, double factor, bool resonTest);
    /// Brings gain (Kp) to exactly one overshoot, halving its step after a reversal.
    Progress ReduceKpTo1OS(PhaseContext& ctx, bool entry, netlib::ValueObj& gain, double factor);
    /// The same with a lower limit of the gain (KI_KNV).
    Progress ReduceGainTo1OS(PhaseContext& ctx, bool entry, netlib::ValueObj& gain, double factor,
                             double minGain);
    /// Raises gain while the first overshoot shrinks (KI_KNV).
    Progress IncrGainToRemoveOS(PhaseContext& ctx, bool entry, netlib::ValueObj& gain, double factor);
    /// Removes the overshoot by raising Kv, or by lowering Kp with two or more.
    Progress RemoveOS(PhaseContext& ctx, bool entry);
    /// Lowers Kv while two or more overshoots show, adjusting Kp by fractional steps.
    Progress RemoveKv2OS(PhaseContext& ctx, bool entry);
    /// Finds the largest Kp without overshoot and keeps it as KpZero (Kp as it was).
    Progress TuneKpZero(PhaseContext& ctx, bool entry);

    int exitCount() const { return m_exitCount; }
    int continueCount() const { return m_continueCount; }

    /// Writes a gain as its register takes it (see above).
    static void setGain(netlib::ValueObj& gain, double value);
    /// value as gain's register takes it: at most its maximum, a whole number where it takes one.
    static double asTaken(const netlib::ValueObj& gain, double value);
    /// "0.###" as the searches write a motion into the log.
    static QString motionText(double motion);

private:
    /// The counter rule for one judged result; true while the gains are to stay
    /// (an exit is counted) or the search finished (exitCount 2).
    bool countResult(bool endCondition);
    QString counterText() const;
    /// Writes the comment as a "Transition" line and ends the search.
    Progress finish(PhaseContext& ctx, const QString& comment);
    /// After a search's step of gain from before: true when the gain changed; otherwise (the
    /// register's whole numbers left it where it was, so every later test would repeat this
    /// one) the search ends with a "Transition" line saying so.
    bool stepped(PhaseContext& ctx, const netlib::ValueObj& gain, double before);
    /// The next step test: numOS as given, then a test is started.
    Progress retest(PhaseContext& ctx, int numOS);
    /// One call of the resonance test that is due (due stays set while it runs); when it
    /// has finished without ending the search, the next step test begins.
    Progress resonTestThenStep(PhaseContext& ctx, bool& due,
                               ResonProgress (SearchSteps::*test)(PhaseContext&));
    /// Calls the step test when one runs; true when no test runs (any more).
    bool stepDone(PhaseContext& ctx);

    SearchSteps& m_steps;
    int m_exitCount = 0;
    int m_continueCount = 0;

    // each search's own values between calls
    bool m_resonDetunePending = false; // IncrKvMotion
    bool m_resonTestAllowed = false;   // IncrKpRing
    bool m_ringResonTestDue = false;
    bool m_kpRaised = false; // ReduceKpTo1OS
    int m_stepDivisor = 1;
    bool m_gainRaised = false; // ReduceGainTo1OS
    bool m_gainAtMin = false;
    bool m_halfStepDone = false; // IncrGainToRemoveOS
    double m_os1Target = 0;
    bool m_kvRaised = false; // RemoveOS
    bool m_osResonTestDue = false;
    double m_kpExponent = 0.5; // RemoveKv2OS
    bool m_kv2OSKpRaised = false;
    double m_savedKp = 0; // TuneKpZero
};

} // namespace halvane
