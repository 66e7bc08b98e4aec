#pragma once
// The tuner's Boolean options and its one-shot requests. Setting an option does
// nothing else; the options keep their values across runs and bindings.

namespace halvane {

struct TunerOptions {
    /// The end of a capture runs the resonance check.
    bool ForceFFT = false;
    /// The step-response analysis runs on every capture.
    bool ForceSettleCalc = false;
    /// After KFJ the run starts again at INIT (the journal keeps the values from before the first pass).
    bool RepeatTest = false;
    /// Step moves go one way only.
    bool Unidirectional = false;
    /// Direction of the step moves (INIT and the motion phases change it during a run).
    bool StepDirPositive = true;
    /// The step tests may check for resonance.
    bool EnableResonanceTest = true;
    // The phases that run.
    bool TuneTrqBias = true;
    bool TuneKvKp = true;
    bool TuneKiKnv = true;
    bool TuneKfa = true;
    bool TuneResonanceStroke = true;
    bool TuneKfv = true;
    bool TuneKfj = true;
    /// The zero-overshoot Kp search waits for RESON.
    bool Defer0OSTuning = true;
    /// The run takes one step with the gains before it (first) and one with the tuned gains
    /// (last), for its result (TuneResult); the tuning wizard's runs do.
    bool ResponseSteps = false;
};

/// The one-shot test a run makes after INIT instead of tuning (set by TuneTrq,
/// FindSpecMove, CapturePosnStimTracking, CaptureProfiledTracking).
struct OneShotRequests {
    bool trq = false;
    bool specMove = false;
    bool posnStim = false;
    bool profMove = false;

    bool any() const { return trq || specMove || posnStim || profMove; }
    /// The run makes no use of the acquisition and monitor settings it would put back.
    bool motionTest() const { return specMove || posnStim || profMove; }
};

} // namespace halvane
