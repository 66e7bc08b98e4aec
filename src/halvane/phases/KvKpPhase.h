#pragma once
// KV_KP ("KV_KP_RETUNE" when RESON asks for a second pass): the central gain
// search. It finds the velocity gain Kv and the position gain Kp, and the torque
// rows that go with them, by position step tests judged by their overshoots,
// ringing, torque saturation, settling time and step resonance. One minor state
// per tick:
//
//   1 set-up ("INIT"), 2 "INCR KV MOTION", 3 "STOP STEP RESON", 4 "INCR KP RING",
//   5 "REDUCE KP TO 1OS" (and the loop's judgement), 6 "REMOVE KV 2OS",
//   7 "UPDATE TRQ BIAS", 8 "INCR KP BIAS RING", 9 "REMOVE BIAS 2OS",
//   10 "REMOVE OS", 11 "TUNE KPZERO", 12 "STEP RESP", 13 "CLEANUP"
//
// The loop: Kv until the motor moves (2), [the step-resonance search (3)], Kp
// until the step rings (4), back to one overshoot (5); the loop is judged: Kv
// lower while two overshoots (6, then 4), or the bias written again (7, 8, 9);
// the overshoot removed (10); the next loop from 4. The best set (gains, torque
// row, settling time) is kept. The loop gives up, with the best set back in the
// node, when the settling time grows past both the best + 5 ms and twice the
// best, the torque saturates at the reference crossing, Kv is at its maximum,
// step resonance keeps Kv below what was reached, or a Kv search ends below it.
// A retune (kvKpRetune) keeps Kv and Kp, starts with the step-resonance search
// and owes one torque detune.
//
// Before each step: an alert goes to CLEANUP; Kv or Kp at its largest value ends
// the run in ERROR ("Shutdown while tuning KvKp. Gain hit max value!", with the
// error box), as do more than 400 step tests ("KV_KP did not converge within 400
// step tests") and an error in the phase (after its "KvKp Error" line): a run
// never completes with what a failed search left in the node.

#include "halvane/phases/GainSearches.h"
#include "halvane/tuner/TunePhase.h"

#include <QtCore/QString>
#include <memory>

namespace halvane {

class SearchSteps;

class KvKpPhase final : public TunePhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    /// Step tests (and step-resonance cycles) one pass may take.
    static constexpr int kMaxStepTests = 400;

    /// Measures on the node.
    KvKpPhase();
    /// Measures through steps (tests give scripted results).
    explicit KvKpPhase(SearchSteps& steps);
    ~KvKpPhase() override;

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

    /// The minor state (0 once the phase is complete).
    int state() const { return m_kvKpState; }
    /// The minor state's name ("INCR KP RING", ...; empty for 0 and 1).
    static QString stateName(int state);
    /// A loop's settling time is acceptable against the best so far (-1: none).
    static bool settlingAcceptable(double settlingTime, double bestSettle);
    /// The torque bias left in the node: the measured one, or 0 below 1 % of Ipeak.
    static double finalTrqBias(double measuredTrqBias, double ipeak);

private:
    void dispatch(PhaseContext& ctx);
    /// The minor state becomes state; its first call follows.
    void go(PhaseContext& ctx, int state);
    /// True on the first call of the minor state (and taken).
    bool entry();
    void saveBest(PhaseContext& ctx);
    void restoreBest(PhaseContext& ctx);
    void giveUp(PhaseContext& ctx);
    void giveUp(PhaseContext& ctx, const QString& comment);
    void resonanceStop(PhaseContext& ctx);
    void judgeLoop(PhaseContext& ctx);
    bool trqBiasDiffers(PhaseContext& ctx) const;

    std::unique_ptr<SearchSteps> m_own;
    SearchSteps& m_steps;
    GainSearches m_search;
    int m_kvKpState = 0;
    bool m_stateEntry = false;
    bool m_done = false;
    bool m_resonSearchTrqDetune = true;
    long long m_firstStepTest = 0;
    // the best set (its Kv, torque row and settling time are the shared working values)
    double m_bestKp = 0;
    double m_bestKpZero = 0;
    double m_bestKip = 0;
    double m_bestKii = 0;
    double m_bestKr = 0;
};

} // namespace halvane
