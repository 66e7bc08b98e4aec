#pragma once
// The main window's trace, which its collaborators write to: one line under
// a trace mask, with the window's type name in front. The main window
// implements it; tests record it.

#include <QtCore/QString>

namespace halvane {

class MainTrace {
public:
    virtual ~MainTrace() = default;
    /// One line of the window's trace under the trace mask.
    virtual void TraceLine(const QString& text, int mask) = 0;
};

} // namespace halvane
