#pragma once
// Working values that several phases and their tests share from tick to tick.
// Values only one phase reads belong to that phase's class.

#include "halvane/tuner/TuneResult.h"

namespace halvane {

struct TuneWorkingValues {
    /// Signed size of the position steps in counts.
    int stepSize = 0;
    /// Position to which INIT moves the motor last.
    double startPosn = 0;
    /// The node samples the scope itself during resonance tests (node types 95 and 96).
    bool scopeSamplingOk = false;
    /// KV_KP must run again with the gains found so far (set by RESON, cleared by INIT).
    bool kvKpRetune = false;
    /// One torque-gain detune step is still owed.
    bool trqDetunePending = false;
    /// Kv reached its maximum in KV_KP.
    bool kvAtMax = false;
    /// The torque bias TRQ_BIAS measured.
    double measuredTrqBias = 0;
    /// The best torque-table row and settling time the Kv search found (posted with the results),
    /// and the Kv of that set (-1: none yet; the step-resonance search drops a set it outgrew).
    double bestTrqSel = 0;
    double bestSettle = 0;
    double bestKv = -1;
    /// Position step tests and step-resonance cycles begun since the tuner was made (a phase
    /// bounds its searches by the difference).
    long long stepTests = 0;

    // What the step searches start from (the step set-ups write them).
    /// Extra margin of the upper band of the step analysis (KI_KNV raises it).
    double os2Floor = 0;
    double kpStepFactor = 0;
    double kvDetuneFactor = 0;
    double kvCeiling = 0;
    double baseRefCrossTime = -1;

    /// What the run gave: the gains before and after and the two steps (ResponseStepPhase).
    TuneResult result;
};

} // namespace halvane
