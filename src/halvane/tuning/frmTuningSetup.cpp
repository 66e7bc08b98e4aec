/*
 * Wraps a single panel in a fixed-size window and keeps no state of its own beyond the panel
 * pointer, so the enabled state is read back from the panel itself.
 */
#include "halvane/tuning/frmTuningSetup.h"

#include "panels/tunemode/DalQrmTuneModeCtl.h"

#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmTuningSetup::frmTuningSetup(QWidget* parent) : uitools::ToolWindow(parent) {
    setObjectName(typeName());
    setWindowTitle(QStringLiteral("Tuning Support"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    // Created here and owned through Qt's parent link, so the forwarding methods below use the
    // pointer without a null check.
    DalQrmTuneModeCtl1 = new panels::DalQrmTuneModeCtl(this);
    DalQrmTuneModeCtl1->setObjectName(QStringLiteral("DalQrmTuneModeCtl1"));
    layout->addWidget(DalQrmTuneModeCtl1);
    // The 12 is the two 6-pixel margins: a 400x300 panel gives at least 412x312. Change both
    // together.
    setFixedSize(sizeHint().expandedTo(DalQrmTuneModeCtl1->size() + QSize(12, 12)));
}

void frmTuningSetup::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                                   const QString& regName, const QString& regSect) {
    DalQrmTuneModeCtl1->AttachControl(theNet, theNode, theAppObj, regName, regSect);
    // Runs after the attach so that a null node leaves the panel disabled.
    DalQrmTuneModeCtl1->setEnabledState(theNode != nullptr);
}

void frmTuningSetup::ReleaseControl() {
    DalQrmTuneModeCtl1->ReleaseControl();
}

bool frmTuningSetup::panelEnabled() const {
    return DalQrmTuneModeCtl1->Enabled();
}

void frmTuningSetup::setPanelEnabled(bool on) {
    DalQrmTuneModeCtl1->setEnabledState(on);
}

void frmTuningSetup::ForceDisableStimButtons() {
    DalQrmTuneModeCtl1->ForceDisableStimButtons();
}

} // namespace halvane
