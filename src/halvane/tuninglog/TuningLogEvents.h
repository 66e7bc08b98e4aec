#pragma once
// Where the tuning log's debug lines go besides the trace: the tuner raises them as
// its DebugMessage event (TunerSignals), which the auto-tune monitor shows.

#include <QtCore/QString>

namespace halvane {

class TuningLogEvents {
public:
    virtual ~TuningLogEvents() = default;
    /// One debug line, without the tuner's prefix.
    virtual void debugLine(const QString& msg) = 0;
};

} // namespace halvane
