#pragma once
// STEP_BEFORE and STEP_AFTER: the two steps of a run's result (TuneResult), taken
// with the run's position step test under the run's test conditions.
//
// STEP_BEFORE, the first tuning phase: notes every gain the run tunes with the
// user's value (the one the motor's journal holds, else the value now), writes the
// user's values back for one captured step, then puts the run's start gains back.
// When the motor cannot take that step with the user's values (its RMS level rises
// more than kBeforeRmsRise above where it was when the step began, the shaft goes
// more than kBeforeSwingSteps steps past the step's ends, the step test's watchdog
// gives up on a wait, the step raises an error, or it has not finished within
// kBeforeLimitSec of the run's time), the phase puts the start gains back,
// notes why in the result (TuneResult::beforeFailure) and the run goes on without
// the step: bad gains before are what a run is for. A stop the user made or a
// shutdown (an alert) is no failed step: the run ends as in any phase.
// STEP_AFTER, the last: notes the tuned values and takes one captured step with
// them, then writes the result's summary into the tuning log ("Result" lines).
// Both run only with the option ResponseSteps (the tuning wizard's runs).
//
// Both steps go the same way in every run (resultStep): toward + where the travel
// has room for the step, else toward -; a one-way run steps its own way. A load
// that hangs on the shaft makes a step one way overshoot and settle differently
// from one the other way (on the built-in motor 28 % down against 22 % up with the
// same tuned gains), so a step toward the middle of the travel, as the tuning's own
// steps go, would compare runs that started on either side of it by different
// steps. The tuning's steps are left as they are (and a run that starts on the other
// side of the middle of the travel may end on slightly other gains).

#include "halvane/analysis/ResponseStep.h"
#include "halvane/tuner/TunePhase.h"

#include <QtCore/QString>

#include <cstdint>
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
    /// The signed step (counts) of the result's steps of size counts from posn: toward + where the
    /// travel's end strokeMax leaves room for it, else toward -; a one-way run toward + when
    /// positive, else toward -.
    static std::int32_t resultStep(std::int32_t size, double posn, double strokeMax, bool oneWay,
                                   bool positive);

    /// The bound on STEP_BEFORE's step (seconds of the run's time): well under the step test's
    /// 60 s wait for the RMS level, so that gains that make the motor shake cost seconds.
    static constexpr double kBeforeLimitSec = 10.0;
    /// Gains that make the motor fight the step show within a few hundred milliseconds, long before
    /// kBeforeLimitSec, in the RMS level and in the shaft's swing; the step gives up on either, so
    /// that such gains shake the machine for a fraction of a second.
    /// The RMS level's rise over the step (percentage points of the continuous current) that no step
    /// the motor holds reaches: steps that hold (the node's default gains, tuned gains, built-in and
    /// high-friction loads) raise it by 8 points at most; gains that fight the step raise it by more
    /// than 20 points per 100 ms.
    static constexpr double kBeforeRmsRise = 40.0;
    /// How far the shaft may go past either end of the step (the position where the step began and
    /// its target), in steps: steps that hold overshoot by a few per cent; gains that fight the step
    /// swing the shaft by one to ten steps.
    static constexpr double kBeforeSwingSteps = 1.0;

    void start(PhaseContext& ctx) override;
    void tick(PhaseContext& ctx) override;
    bool done() const override { return m_done; }

private:
    void tickBefore(PhaseContext& ctx);
    /// The step before is not taken (why): the start gains go back, the step test is left.
    void giveUpBefore(PhaseContext& ctx, const QString& why);
    /// Why the motor plainly cannot hold the step under way (kBeforeRmsRise, kBeforeSwingSteps),
    /// or empty.
    QString cannotHold(PhaseContext& ctx) const;
    /// The end of the step before, taken or not: the run's start gains and its RMS allowance per
    /// step go back as they were.
    void putBackStartGains(PhaseContext& ctx);
    static ResponseStep capturedStep(PhaseContext& ctx);

    bool m_tuned;
    double m_startSec = 0;
    bool m_done = false;
    /// The run's start gains the user's values replaced for the step (parameter, value).
    std::vector<std::pair<int, double>> m_startGains;
    /// The tuning's RMS allowance per step (TunerMoves::stepRmsLevel) before the step with the
    /// user's gains: what that step measured says nothing about the tuning's steps.
    double m_startStepRms = 0;
    /// The RMS level when the step before began.
    double m_startRmsLevel = 0;
    /// The step the tuning's own step tests take (toward the middle of the travel).
    std::int32_t m_tuningStep = 0;
};

} // namespace halvane
