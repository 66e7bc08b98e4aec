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

#include "halvane/tuning/calibration/CalibrationWindow.h"

namespace controls {
class ParamEditor;
}

namespace halvane {

class ROSetupObj;

class frmROSetup : public CalibrationWindow {
    Q_OBJECT
public:
    explicit frmROSetup(QWidget* parent = nullptr);

    /// The procedure of the present attach (null before the first and after a release).
    ROSetupObj* procedure() const;

    /// The editor array: one editor, P214 "JogAccel".
    controls::ParamEditor* ParamItem0 = nullptr;

protected:
    std::unique_ptr<CalibrationProcedure> makeProcedure() override;
    void bindProcedure() override;

private:
    void build();
    /// The editor and the window wide enough for the parameter's widest value.
    void fitEditor();
};

} // namespace halvane
