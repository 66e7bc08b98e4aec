#pragma once
// Procedures shared by the main window and its parts: statement-by-statement
// error skipping, the text of the error being handled and the trace masks.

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

/// Runs one statement; a failure is skipped (and handed to onError when given),
/// so one failing call does not stop the statements after it.
template <class Fn> void skip(Fn&& fn) {
    try {
        fn();
    } catch (const netlib::OutsideError&) {
    } catch (const std::exception&) {
    }
}

template <class Fn, class OnError> void skip(Fn&& fn, OnError&& onError) {
    try {
        fn();
    } catch (const netlib::OutsideError& e) {
        onError(e.description());
    } catch (const std::exception& e) {
        onError(QString::fromLocal8Bit(e.what()));
    }
}

/// Description of the exception being handled (inside a catch block).
QString currentErrorText();

} // namespace mainwin

} // namespace halvane
