#pragma once
// The phases a run goes through, one for each major state of the sequencer that is a
// phase (INIT, TRQ_BIAS, KV_KP, ..., PROF_MOVE; the entries of the states at rest,
// restore-and-stop and stop are empty). The phases are made outside the tuner and
// handed to it when the program is composed, as the main window is handed its windows.

#include "halvane/tuner/PhaseSequencer.h"
#include "halvane/tuner/TunePhase.h"

#include <array>
#include <memory>

namespace halvane {

using PhaseList = std::array<std::unique_ptr<TunePhase>, PhaseSequencer::kStates>;

} // namespace halvane
