#pragma once
// The trace masks of the main window and its parts (statement-by-statement
// error skipping and the text of the error being handled are in
// netlib/api/SkipFailure.h).

namespace halvane {

namespace mainwin {

/// Trace mask of every error path and main event.
inline constexpr int kAllBits = -1;
/// Trace mask of the window's life-cycle lines.
inline constexpr int kLifeCycle = 0x40;
/// Trace mask of network state changes.
inline constexpr int kNetworkState = 0x10;

} // namespace mainwin

} // namespace halvane
