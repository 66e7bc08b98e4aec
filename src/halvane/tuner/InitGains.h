#pragma once
// The start gains and tuning fields of a fresh tuning: what INIT writes when the
// node holds no tuning yet, and what the tuning windows ask for through the tuner.
// Each statement runs on its own: one that fails does not skip the rest.

namespace halvane {

class PhaseContext;

namespace InitGains {

void SetInitGains(PhaseContext& ctx);

} // namespace InitGains

} // namespace halvane
