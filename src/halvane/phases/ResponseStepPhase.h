#pragma once
// STEP_BEFORE and STEP_AFTER: the two steps of a run's result (TuneResult), taken
// with the run's position step test under the run's test conditions.
//
// STEP_BEFORE, the first tuning phase: notes every gain the run tunes with the
// user's value (the one the motor's journal holds, else the value now), writes the
// user's values back for one captured step, then puts the run's start gains back.
// STEP_AFTER, the last: notes the tuned values and takes one captured step with
// them, then writes the result's summary into the tuning log ("Result" lines).
// Both run only with the option ResponseSteps (the tuning wizard's runs).

#include "halvane/tuner/TunePhase.h"

#include <utility>
#include <vector>

namespace halvane {

class ResponseStepPhase final : public TunePhase {
public:
    static const PhaseInfo kBefore;
    static const PhaseInfo kAfter;
    const PhaseInfo& info() const override { return m_tuned ? kAfter : kBefore; }

    /// tuned: the step with the tuned gains (STEP_AFTER), else with the gains before.
    explicit ResponseStepPhase(bool tuned) : m_tuned(tuned) {}

    /// The gains a run tunes: the results of the tuning phases, in the order of the run.
    static std::vector<int> tunedGains();

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

private:
    bool m_tuned;
    bool m_done = false;
    /// The run's start gains the user's values replaced for the step (parameter, value).
    std::vector<std::pair<int, double>> m_startGains;
};

} // namespace halvane
