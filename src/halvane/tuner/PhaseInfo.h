#pragma once
// What a phase tells the tuner and the windows about itself: the major state it runs
// in and the state's name, how a run comes to it (INIT starts every run; a tuning
// phase runs when its option is set; a one-shot test when it was asked for), its
// share of the progress estimate, and the texts the tuning wizard and the auto-tune
// monitor show for it. Each phase class holds its own (TunePhase::info()); the
// sequencer, the progress estimate, the monitor's option boxes and the wizard's
// step texts all read them from the phase list.

#include "halvane/tuner/TunerOptions.h"

#include <span>

namespace halvane {

struct PhaseInfo {
    enum class Kind {
        Start,  ///< INIT: every run begins with it
        Tuning, ///< runs in the order of the list when its option is set
        OneShot ///< runs after INIT instead of tuning when its request is set
    };

    /// The major state the tick runs the phase in: its own number, 3 (INIT) or above (0 to
    /// 2 are the tuner's states at rest, restore-and-stop and stop).
    int state = 0;
    /// The major state's name, as the tuner's state text and the log show it ("KV_KP").
    const char* name = "";
    /// The phase's name in an error stop's message ("Error tuning KvKp: ...").
    const char* errorName = "";
    Kind kind = Kind::Tuning;
    /// A tuning phase: the option that has it run (none: it always runs).
    bool TunerOptions::*option = nullptr;
    /// A one-shot test: the request that asks for it (the list's order decides between two).
    bool OneShotRequests::*request = nullptr;
    /// The parameters the phase finds: once it is done they are results of the run (a
    /// completion, or a stop by the user, keeps them; an error puts them back). What else it
    /// writes goes back at every end of the run.
    std::span<const int> results{};
    /// Seconds the progress estimate gives a tuning phase.
    double estimateSec = 0;
    /// The phase that runs next when the last resonance check of this one found a
    /// resonance (RESON sends the run back to KV_KP), under its retune name.
    const PhaseInfo* againOnResonance = nullptr;
    /// The name of the phase when it runs again after a resonance ("KV_KP_RETUNE").
    const char* retuneName = nullptr;

    /// The tuning wizard's words for the phase on its run page ("Tuning Kv and Kp"), and
    /// for its run again after a resonance.
    const char* words = "";
    const char* retuneWords = nullptr;

    /// The auto-tune monitor's check box for the option (a tuning phase with an option):
    /// its name, caption and tool tip, and whether the "Kv/Kp Test" preset ticks it (it
    /// clears the others; "Full Test" ticks every phase).
    struct MonitorBox {
        const char* name = nullptr;
        const char* caption = nullptr;
        const char* help = nullptr;
        bool kvKpTest = false;
    };
    MonitorBox box{};
};

} // namespace halvane
