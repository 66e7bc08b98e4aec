#pragma once
// The phase list of a tuning run: one object of each phase class of this folder, in
// the order of the run (INIT, the one-shot tests, then the tuning phases as they
// follow each other). The composition hands it to the tuner; the tuning windows read
// its descriptors. A new phase is a class here and one line in tuningPhases().

#include "halvane/tuner/PhaseList.h"

#include <vector>

namespace halvane {

PhaseList tuningPhases();

/// The descriptors of tuningPhases(), in its order.
const std::vector<const PhaseInfo*>& tuningPhaseInfos();

} // namespace halvane
