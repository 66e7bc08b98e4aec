#pragma once
// What the main window's hot keys ask of the parts that carry their actions
// out: the motor commands (Esc, Ctrl+0), the tool windows (the tuning-support
// toggle opens or closes its windows) and the configuration report (Ctrl+G).
// The window hands the parts themselves to MainHotKeys when it composes them.

#include "halvane/files/ConfigReportCommands.h"

namespace halvane {

class MainTrace;

/// The motor commands the hot keys run.
class HotKeyMotorCommands {
public:
    virtual ~HotKeyMotorCommands() = default;
    /// Esc: the procedure of Action > E-Stop All (every node, whatever runs).
    virtual void mnuEStopItem_Click() = 0;
    /// Ctrl+0: the procedure of Zero Position.
    virtual void driveZeroItem_Click() = 0;
};

/// The tool windows the tuning-support toggle opens and closes.
class HotKeyToolWindows {
public:
    virtual ~HotKeyToolWindows() = default;
    /// Opens the tuning setup window.
    virtual void ShowTuningSetupDlg() = 0;
    /// Closes the tuning-support window.
    virtual void CloseTechSupport() = 0;
    /// Closes the tuning setup window.
    virtual void CloseTuningSetup() = 0;
};

/// The parts the hot keys reach, given at composition.
struct HotKeyActions {
    HotKeyMotorCommands& motors;
    HotKeyToolWindows& tools;
    ConfigReportView& report;
    MainTrace& log;
};

} // namespace halvane
