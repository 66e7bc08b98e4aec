#pragma once
// The scope settings a procedure (a calibration, a tuning run or one-shot test) takes
// over for its captures: the monitor output's variable, range and filter, and the live
// acquisition's mode (and whether it ran), trigger source, trigger level, time base and
// trigger location. A procedure keeps them before it changes the first one and puts them
// back however it ends, so the user's scope shows what it showed before. A restart keeps the settings of the first
// start; a put-back that could not reach everything is tried again on the next call.
// From keep() until a part is back the procedure holds it (panels::osc::ScopeHolds): the
// scope panel stores none of the part's settings in the node's profile meanwhile, so the
// profile keeps the user's set-up also when the program is killed during the procedure.
// Destroying the object ends its holds (what it did not put back is no longer kept).

#include <QtCore/QPointer>
#include <optional>

namespace netlib {
class DataAcq;
class MonitorPortObj;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class ScopeSettings {
public:
    ScopeSettings() = default;
    ~ScopeSettings();
    ScopeSettings(const ScopeSettings&) = delete;
    ScopeSettings& operator=(const ScopeSettings&) = delete;

    /// Keeps the node's scope settings, unless settings are kept already.
    void keep(netlib::PhysDriveObj* node);
    /// Puts back what was kept and forgets it; false when something could not be put back
    /// (kept for the next call).
    bool putBack();
    bool kept() const { return m_port.has_value() || m_acq.has_value(); }

private:
    struct Port {
        double variable = 0, gain = 0, filter = 0;
    };
    struct Acquisition {
        int mode = 0;
        bool running = false;
        int source = 0;
        double level = 0, timeBaseMs = 0, location = 0;
    };
    QPointer<netlib::MonitorPortObj> m_portObj;
    QPointer<netlib::DataAcq> m_acqObj;
    std::optional<Port> m_port;
    std::optional<Acquisition> m_acq;
};

} // namespace halvane
