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
#include "halvane/phases/TrqBiasPhase.h"
#include "halvane/phases/TrqLoopPhase.h"

namespace halvane {

PhaseList tuningPhases() {
    using S = PhaseSequencer;
    PhaseList phases;
    phases[S::Init] = std::make_unique<InitPhase>();
    phases[S::TrqBias] = std::make_unique<TrqBiasPhase>();
    phases[S::KvKp] = std::make_unique<KvKpPhase>();
    phases[S::KiKnv] = std::make_unique<KiKnvPhase>();
    phases[S::Kfa] = std::make_unique<KfaPhase>();
    phases[S::Reson] = std::make_unique<ResonPhase>();
    phases[S::Kfv] = std::make_unique<KfvPhase>();
    phases[S::Kfj] = std::make_unique<KfjPhase>();
    phases[S::Trq] = std::make_unique<TrqLoopPhase>();
    phases[S::SpecMove] = std::make_unique<MotionTestPhase>(false, true);
    phases[S::PosnStim] = std::make_unique<MotionTestPhase>(true, false);
    phases[S::ProfMove] = std::make_unique<ProfMovePhase>();
    return phases;
}

} // namespace halvane
