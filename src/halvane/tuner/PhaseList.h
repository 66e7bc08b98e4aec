#pragma once
// The phases a run goes through, in the order of the run: INIT first, then the
// one-shot tests (the first one asked for runs, instead of tuning), then the tuning
// phases in the order they run. Each phase names its own major state, its option
// or request and its texts (TunePhase::info()); the sequencer, the progress
// estimate and the tuning windows read them from here. The phases are made outside
// the tuner and handed to it when the program is composed, as the main window is
// handed its windows.

#include "halvane/tuner/PhaseInfo.h"
#include "halvane/tuner/TunePhase.h"

#include <memory>
#include <utility>
#include <vector>

namespace halvane {

class PhaseList {
public:
    PhaseList() = default;
    PhaseList(PhaseList&&) noexcept = default;
    PhaseList& operator=(PhaseList&&) noexcept = default;

    /// Adds a phase at the end of the list. A second phase of the same major state, one of a
    /// state the tuner keeps for itself (0 to 2) and a start phase that is not at INIT's state
    /// are faults of the composition (std::invalid_argument).
    PhaseList& add(std::unique_ptr<TunePhase> phase);
    template <class Phase, class... Args> PhaseList& add(Args&&... args) {
        return add(std::make_unique<Phase>(std::forward<Args>(args)...));
    }
    /// Puts phase in the place of the phase of the same major state (false: the list has none).
    bool replace(std::unique_ptr<TunePhase> phase);
    /// Takes the phase of a major state out of the list (false: the list has none).
    bool remove(int state);

    /// The phase of a major state; null when the list has none.
    TunePhase* phase(int state) const;
    /// The descriptors, in the order of the list.
    const std::vector<const PhaseInfo*>& infos() const { return m_infos; }

private:
    std::vector<std::unique_ptr<TunePhase>> m_phases;
    std::vector<const PhaseInfo*> m_infos;
};

} // namespace halvane
