#pragma once
// The "RO Setup Utility" window: Configure starts the RO calibration (ROSetupObj)
// of the node it was attached to, Abort ends it, and the network's TimerTick drives
// it; one parameter editor shows the node's jog acceleration (P214), and a status
// line shows the run's state or the reason it ended.
//
// The window keeps its node: the main window neither re-attaches nor releases it
// when another node is selected, so a run never follows the tree to another motor.
// Each attach makes a new procedure (a running one is ended first); closing the
// window ends a running procedure too (the motor disabled, P285 and P286 put back).

#include "halvane/setup/SetupDialog.h"
#include "halvane/tuning/CalibrationSteps.h"

#include <memory>

class QLabel;
class QPushButton;

namespace controls {
class ParamEditor;
}

namespace halvane {

class LiveWindowLink;
class ROSetupObj;

class frmROSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmROSetup(QWidget* parent = nullptr);
    ~frmROSetup() override;

    /// The procedure of the present attach (null before the first and after a release).
    ROSetupObj* procedure() const { return m_roSetup.get(); }
    LiveWindowLink& live() const { return *m_live; }

    QPushButton* cmdConfigure = nullptr;
    QPushButton* cmdAbort = nullptr;
    /// The editor array: one editor, P214 "JogAccel".
    controls::ParamEditor* ParamItem0 = nullptr;
    QLabel* lblStatus = nullptr;

    void cmdConfigure_Click();
    void cmdAbort_Click();

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    bool commit() override { return true; }

private:
    void build();
    void BindEditors();
    void m_zuqAppEvts_TimerTick();
    void showStatus();
    void dropProcedure();

    LiveWindowLink* m_live = nullptr;
    std::unique_ptr<ROSetupObj> m_roSetup;
    calib::StatusLine m_status;
};

} // namespace halvane
