#pragma once
// Procedures shared by the main window and its parts: the text of the error
// being handled and the trace masks (statement-by-statement error skipping is
// netlib::skipFailure).

#include "netlib/api/OutsideError.h"

#include <QtCore/QString>
#include <exception>

namespace halvane {

namespace mainwin {

/// Trace mask of every error path and main event.
inline constexpr int kAllBits = -1;
/// Trace mask of the window's life-cycle lines.
inline constexpr int kLifeCycle = 0x40;
/// Trace mask of network state changes.
inline constexpr int kNetworkState = 0x10;

/// Description of the exception being handled (inside a catch block).
QString currentErrorText();

} // namespace mainwin

} // namespace halvane
