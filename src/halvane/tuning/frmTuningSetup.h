#pragma once
// The tuning setup window (Expert > Tuning Support...): hosts the tuning-mode
// panel as DalQrmTuneModeCtl1 and passes the attach, the release, its enabled
// state and the stimulus-button lock to it, so the main window's re-attach and
// release move the panel with the selected node.

#include "uitools/ToolWindow.h"

namespace panels {
class DalQrmTuneModeCtl;
}

namespace halvane {

class frmTuningSetup : public uitools::ToolWindow {
    Q_OBJECT
public:
    explicit frmTuningSetup(QWidget* parent = nullptr);

    QString typeName() const override { return QStringLiteral("frmTuningSetup"); }

    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    void ReleaseControl() override;

    /// The panel's enabled state.
    bool panelEnabled() const;
    void setPanelEnabled(bool on);
    /// Locks the stimulus's Move and Stop buttons until the panel's rule runs again.
    void ForceDisableStimButtons();

    panels::DalQrmTuneModeCtl* panel() const { return DalQrmTuneModeCtl1; }

private:
    panels::DalQrmTuneModeCtl* DalQrmTuneModeCtl1 = nullptr;
};

} // namespace halvane
