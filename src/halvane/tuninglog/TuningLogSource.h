#pragma once
// What the tuning log asks of the tuner for one line.

namespace halvane {

struct TuningLogRow;

class TuningLogSource {
public:
    virtual ~TuningLogSource() = default;
    /// Fills row with the present values; re-reads the commanded position from the node first.
    virtual void fillLogRow(TuningLogRow& row) = 0;
};

} // namespace halvane
