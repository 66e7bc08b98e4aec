#pragma once
// The two drive-status tests every phase makes before it trusts a measurement, and
// whether the user stopped the motor (Esc, the red ESC: its "User Stop" alert).
// What a run changes in the motor and puts back is the motor's journal's
// (MotorJournal).

namespace halvane {

class TunerBinding;

class DriveStatus {
public:
    explicit DriveStatus(TunerBinding& binding);

    /// True when the drive cannot be tuned now: not ready, an alert, or no "Not Ready" field.
    bool CheckDriveStatus() const;
    /// True when the node reports an alert.
    bool IsAlertPresent() const;
    /// True when the motor stands in a stop the user made (its "User Stop" alert).
    bool stoppedByUser() const;

private:
    TunerBinding& m_binding;
};

} // namespace halvane
