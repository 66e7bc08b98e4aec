#pragma once
// The main window's two outputs that its collaborators write to: the message
// log (one timestamped line per message) and the window's trace (the window's
// type name in front). The main window implements it; tests record it.

#include <QtCore/QString>

namespace halvane {

class MainLog {
public:
    virtual ~MainLog() = default;
    /// One line of the message log.
    virtual void AddMessage(const QString& text) = 0;
    /// One line of the window's trace under the trace mask.
    virtual void TraceLine(const QString& text, int mask) = 0;
};

} // namespace halvane
