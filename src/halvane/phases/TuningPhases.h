#pragma once
// The phase list of a tuning run: one object of each phase class of this folder, at
// the major state it runs in. The composition hands it to the tuner; a new phase is
// a class here, added to this list (and to the sequencer's order).

#include "halvane/tuner/PhaseList.h"

namespace halvane {

PhaseList tuningPhases();

} // namespace halvane
