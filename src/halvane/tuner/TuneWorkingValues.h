#pragma once
// Working values that several phases and their tests share from tick to tick.
// Values only one phase reads belong to that phase's class.

namespace halvane {

struct TuneWorkingValues {
    /// Signed size of the position steps in counts (a 16-bit value).
    int stepSize = 0;
    /// Position to which INIT moves the motor last.
    double startPosn = 0;
    /// The node samples the scope itself during resonance tests (node types 95 and 96).
    bool scopeSamplingOk = false;
    /// A minor state's entry work is due; a test or search sets it again when it has finished.
    bool stateEntry = false;
    /// No position step test runs (a caller starts one while it is set).
    bool stepRespComplete = false;
    /// No step-resonance test runs.
    bool resonMoveComplete = false;
    /// KV_KP must run again with the gains found so far (set by RESON, cleared by INIT).
    bool kvKpRetune = false;
    /// One torque-gain detune step is still owed.
    bool trqDetunePending = false;
    /// Kv reached its maximum in KV_KP.
    bool kvAtMax = false;
    /// The torque bias TRQ_BIAS measured.
    double measuredTrqBias = 0;
};

} // namespace halvane
