#pragma once
// KI_KNV: the integrator gains and Knv, after KV_KP and RESON have set Kv and the
// proportional gains. The node keeps a zero set (Kp0, Ki0) and an out set
// (Kp-out, Ki-out). The phase first tunes the integrator with the zero set's Kp in
// Kp-out: Ki-out from Max(Kp x 0.005, 5) up until the step rings, back to a single
// overshoot (not below 1), then Knv from 1000 up while the first overshoot
// shrinks; Ki0 takes that integrator and Knv 1.3 times the one found. Then the
// out set with its own Kp: Ki-out from Max(Kp x 0.005, 1.05 x Ki0) up until it
// rings and back to one overshoot, not below 1.05 x Ki0. Each base step test sets
// the analysis's allowance for a second overshoot (os2Floor). Minor states:
//
//   1 set-up, 2 "KI ZERO STEP RESP", 3 "INCR KI ZERO RING",
//   4 "REDUCE KIZERO TO 1OS", 5 "INCR KNV TO NO OS", 6 "OUT STEP RESP",
//   7 "INCR KI RING", 8 "REDUCE KI TO 1OS", 9 "CLEANUP", 0 "COMPLETE"
//
// The gains are whole numbers in the node: 1.05 x Ki0 is the lowest whole number
// not below it. An alert puts Ki-out and Knv back and completes the phase through
// CLEANUP; Ki-out or Knv at its largest value ends the run in ERROR ("Shutdown
// while tuning KiKnv. Gain hit max value!", with the error box), as does an error
// in the phase (after its "Error tuning KiKnv" lines).

#include "halvane/phases/GainSearches.h"
#include "halvane/tuner/TunePhase.h"

#include <QtCore/QString>
#include <memory>

namespace halvane {

class SearchSteps;

class KiKnvPhase final : public TunePhase {
public:
    static const PhaseInfo kInfo;
    const PhaseInfo& info() const override { return kInfo; }

    /// Measures on the node.
    KiKnvPhase();
    /// Measures through steps (tests give scripted results).
    explicit KiKnvPhase(SearchSteps& steps);
    ~KiKnvPhase() override;

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

    /// Relative steps of Ki-out (298) and Knv (10) in the searches.
    static constexpr double kKiOutStep = 0.2;
    static constexpr double kKnvStep = 0.25;

    /// Start of the zero set's integrator search for the zero set's Kp.
    static double startKiZero(double kpZero);
    /// The lowest out-set integrator for Ki0 (whole numbers: rounded up).
    static double kiOutFloor(double kiZero);
    /// Start of the out set's integrator search.
    static double startKiOut(double kpOut, double kiZero);
    /// The Knv written back for the Knv the search ended at.
    static double knvResult(double knvFound);

    /// The minor state (0 once the phase is complete).
    int state() const { return m_kiKnvState; }
    static QString stateName(int state);

private:
    /// The minor state becomes state; its first call follows.
    void go(PhaseContext& ctx, int state);
    /// True on the first call of the minor state (and taken).
    bool entry();
    void dispatch(PhaseContext& ctx);
    void putBackGains(PhaseContext& ctx);

    std::unique_ptr<SearchSteps> m_own;
    SearchSteps& m_steps;
    GainSearches m_search;
    int m_kiKnvState = 0;
    bool m_stateEntry = false;
    bool m_done = false;
    double m_savedParam298 = 0;
    double m_savedParam296 = 0;
    double m_knvResult = 0;
};

} // namespace halvane
