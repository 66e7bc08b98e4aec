#include "halvane/phases/TuningPhases.h"

#include "halvane/phases/InitPhase.h"
#include "halvane/phases/KfaPhase.h"
#include "halvane/phases/KfjPhase.h"
#include "halvane/phases/KfvPhase.h"
#include "halvane/phases/KiKnvPhase.h"
#include "halvane/phases/KvKpPhase.h"
#include "halvane/phases/MotionTestPhase.h"
#include "halvane/phases/ProfMovePhase.h"
#include "halvane/phases/ResonPhase.h"
#include "halvane/phases/ResponseStepPhase.h"
#include "halvane/phases/TrqBiasPhase.h"
#include "halvane/phases/TrqLoopPhase.h"

namespace halvane {

PhaseList tuningPhases() {
    PhaseList phases;
    phases.add<InitPhase>();
    // The one-shot tests, in the order a run looks for their requests.
    phases.add<TrqLoopPhase>();
    phases.add<MotionTestPhase>(false, true); // SPEC_MOVE
    phases.add<MotionTestPhase>(true, false); // POSN_STIM
    phases.add<ProfMovePhase>();
    // The tuning phases, in the order they run; the result's two steps first and last.
    phases.add<ResponseStepPhase>(false);
    phases.add<TrqBiasPhase>();
    phases.add<KvKpPhase>();
    phases.add<ResonPhase>();
    phases.add<KiKnvPhase>();
    phases.add<KfaPhase>();
    phases.add<KfvPhase>();
    phases.add<KfjPhase>();
    phases.add<ResponseStepPhase>(true);
    return phases;
}

const std::vector<const PhaseInfo*>& tuningPhaseInfos() {
    // The descriptors are the classes' own: they outlive the list read for them.
    static const std::vector<const PhaseInfo*> infos = tuningPhases().infos();
    return infos;
}

} // namespace halvane
