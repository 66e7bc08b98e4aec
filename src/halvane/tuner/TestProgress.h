#pragma once
// What one call of a test or search that runs over many ticks tells its caller: it
// goes on (the caller calls it again on the next tick), or it has finished and its
// result is in the capture's results (CaptureResults) and the node.

namespace halvane {

enum class Progress {
    Running,
    Finished,
};

/// A step-resonance test or detune: it goes on, it has finished, or it has finished with
/// what ends the search that runs it (a resonance found, or Kv detuned as far as it goes).
enum class ResonProgress {
    Running,
    Finished,
    EndsSearch,
};

} // namespace halvane
