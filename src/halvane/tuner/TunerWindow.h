#pragma once
// A window that is handed the tuner: the auto-tune monitor and the tuning
// wizard. The main window reaches it from the tool window it opened; a window
// without this contract raises the member-not-supported error of the tool
// windows when it is handed the tuner.

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

class AutoTuner;
class MotorJournals;

class TunerWindow {
public:
    virtual ~TunerWindow() = default;
    /// Binds the tuning monitor to the node, the network and the tuner (each may be null).
    virtual void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net, AutoTuner* tuner) = 0;
    /// Gives the tuning wizard the tuner.
    virtual void setAutoTuneRef(AutoTuner* tuner) = 0;
};

/// A window whose procedures write test values into a motor or read what the motors' journals
/// hold (the calibrations, the tuning wizard, the auto-tune monitor): the main window hands it
/// the program's journals of the motors' temporary changes when it makes it. They outlive it.
class JournalWindow {
public:
    virtual ~JournalWindow() = default;
    virtual void setJournals(MotorJournals* journals) = 0;
};

} // namespace halvane
