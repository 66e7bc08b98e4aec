#pragma once
// The snapshot of the tuning parameters, its restore, and the two drive-status
// tests every phase makes before it trusts a measurement.
//
// The snapshot holds, per registered parameter that is neither at factory level
// (8) nor excluded, the value rounded to a whole number (halves to even), its
// value name and a local copy linked to the node parameter; the restore writes
// each copy back into the parameter it was made from, so a snapshot only ever
// goes into its own node. A restore writes every item it can: a write that fails
// is traced once and the restore goes on with the next; a value the node refused
// or did not answer for goes on waiting in the run's test settings, which put it
// back later.
//
// After an error the whole snapshot goes back; after a stop by the user only what
// is not a gain the run finds (the tuning configuration bits, the application
// settings, the limits), so that the stop keeps the gains found.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <memory>
#include <vector>

#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

class TestSettings;
class TunerBinding;
class TuningLog;

class TunerSnapshot {
public:
    struct Item {
        int number = 0;
        int numVal = 0;   ///< the value rounded to a whole number
        QString itemName; ///< the value's name text
        std::unique_ptr<netlib::ValueObj> copy;
    };

    TunerSnapshot(TunerBinding& binding, TuningLog& log);
    ~TunerSnapshot();

    /// Takes a new snapshot of the registered parameters (SaveTuning); the previous one
    /// stays when the node fails during it (the error reaches the caller).
    void save();
    /// Writes the snapshot back and drops it. A value the node refused or did not answer for
    /// is held in held (when given) to go back later.
    void restoreAndDrop(TestSettings* held = nullptr);
    /// Writes back every item but the gains a run finds (isFoundGain); the snapshot stays.
    void restoreSettings(TestSettings& held);
    /// The gains a run writes as its results: Kv, the position and integrator gains, Knv, the
    /// feed-forwards, the current-loop gains and the torque bias.
    static bool isFoundGain(int number);
    void drop();
    bool hasSnapshot() const { return m_taken; }
    const std::vector<Item>& items() const { return m_items; }
    /// The node the snapshot was taken from (null once that node object is gone).
    netlib::PhysDriveObj* node() const { return m_node.data(); }

    /// True when the drive cannot be tuned now: not ready, an alert, or no "Not Ready" field.
    bool CheckDriveStatus() const;
    /// True when the node reports an alert.
    bool IsAlertPresent() const;

private:
    void restoreItems(bool settingsOnly, TestSettings* held);

    TunerBinding& m_binding;
    TuningLog& m_log;
    std::vector<Item> m_items;
    QPointer<netlib::PhysDriveObj> m_node;
    bool m_taken = false;
};

} // namespace halvane
