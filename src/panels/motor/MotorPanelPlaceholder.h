#pragma once
// The motor panel's place while this version has no motor panel: a framed
// notice that takes the attach without doing anything.

#include "panels/motor/MotorPanel.h"
#include "uitools/UIuserControl.h"
#include "uitools/UnavailableNotice.h"

namespace panels {

class MotorPanelPlaceholder : public uitools::UnavailableNotice,
                              public MotorPanel,
                              public uitools::UIuserControl {
    Q_OBJECT
public:
    explicit MotorPanelPlaceholder(QWidget* parent = nullptr);

    QWidget* panelWidget() override { return this; }
    uitools::UIuserControl* UIRef() override { return this; }
    void setPanelEnabled(bool on) override { setEnabled(on); }

    void ReleaseControl() override {}
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&,
                       const QString&) override {}
};

} // namespace panels
