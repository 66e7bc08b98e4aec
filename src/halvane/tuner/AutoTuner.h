#pragma once
// What the main window asks of the tuner object it owns.

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class AutoTunerEvents;

class AutoTuner {
public:
    virtual ~AutoTuner() = default;
    /// The node to tune (null: none) and the network object.
    virtual void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) = 0;
    /// Where the tuner's events go (null: nowhere).
    virtual void setEvents(AutoTunerEvents* events) = 0;
};

} // namespace halvane
