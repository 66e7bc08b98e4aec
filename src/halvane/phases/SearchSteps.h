#pragma once
// The measurements the gain searches and the KV_KP phase judge the motor by, each
// one call per tick, returning whether it goes on or has finished; the results are
// in the capture's results (CaptureResults). The position step test and the
// resonance moves (step-resonance test and detune) start with a call while none
// runs; the states run whole (the step-resonance search, the bias update, the step
// test) start with a call given entry, on the first tick of their minor state.
//
// NodeSearchSteps measures on the node; tests give scripted results instead.

#include "halvane/tuner/TestProgress.h"

namespace halvane {

class PhaseContext;

class SearchSteps {
public:
    virtual ~SearchSteps() = default;
    /// The position step test of the searches (no captured return, no resonance capture).
    virtual Progress PosnStepMove(PhaseContext& ctx) = 0;
    /// No position step test runs (the next PosnStepMove starts one).
    virtual bool stepTestIdle(PhaseContext& ctx) = 0;
    /// The next PosnStepMove starts a test.
    virtual void restartStepTest(PhaseContext& ctx) = 0;
    /// The next resonance move (test or detune) starts fresh.
    virtual void restartResonMove(PhaseContext& ctx) = 0;
    /// One step test with resonance check; a resonance found ends the calling search.
    virtual ResonProgress StepResonTest(PhaseContext& ctx) = 0;
    /// The step-resonance detune: steps out and back until no resonance shows.
    virtual ResonProgress StepResonDetune(PhaseContext& ctx) = 0;
    /// The state "STOP STEP RESON": the highest Kv free of step resonance.
    virtual Progress StepResonSearch(PhaseContext& ctx, bool entry, bool trqDetune) = 0;
    /// The state "UPDATE TRQ BIAS": the measured bias written again, then one step test.
    virtual Progress UpdateTrqBias(PhaseContext& ctx, bool entry) = 0;
    /// The state "STEP RESP": one step test with the final gains.
    virtual Progress RunStepTest(PhaseContext& ctx, bool entry) = 0;
};

} // namespace halvane
