#pragma once
// The measurements the gain searches and the KV_KP phase judge the motor by, each
// one call per tick: a caller starts one while its completion flag is set
// (TuneWorkingValues::stepRespComplete for the position step test,
// resonMoveComplete for the step-resonance test and detune, stateEntry for the
// states run whole) and calls it until the flag is set again; the results are in
// the capture's results (CaptureResults).
//
// NodeSearchSteps measures on the node; tests give scripted results instead.

namespace halvane {

class PhaseContext;

class SearchSteps {
public:
    virtual ~SearchSteps() = default;
    /// The position step test of the searches (no captured return, no resonance capture).
    virtual void PosnStepMove(PhaseContext& ctx) = 0;
    /// One step test with resonance check; a resonance found sets stateEntry.
    virtual void StepResonTest(PhaseContext& ctx) = 0;
    /// The step-resonance detune: steps out and back until no resonance shows.
    virtual void StepResonDetune(PhaseContext& ctx) = 0;
    /// The state "STOP STEP RESON": the highest Kv free of step resonance.
    virtual void StepResonSearch(PhaseContext& ctx, bool trqDetune) = 0;
    /// The state "UPDATE TRQ BIAS": the measured bias written again, then one step test.
    virtual void UpdateTrqBias(PhaseContext& ctx) = 0;
    /// The state "STEP RESP": one step test with the final gains.
    virtual void RunStepTest(PhaseContext& ctx) = 0;
};

} // namespace halvane
