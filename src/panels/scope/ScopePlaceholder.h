#pragma once
// The scope panel's place while this version has no scope: a framed notice
// that keeps the panel's place and takes the attach without doing anything.

#include "panels/scope/ScopePanel.h"
#include "uitools/UIuserControl.h"
#include "uitools/UnavailableNotice.h"

namespace panels {

class ScopePlaceholder : public uitools::UnavailableNotice, public ScopePanel, public uitools::UIuserControl {
    Q_OBJECT
public:
    explicit ScopePlaceholder(QWidget* parent = nullptr);

    QWidget* panelWidget() override { return this; }
    uitools::UIuserControl* UIRef() override { return this; }
    void setEvents(const ScopePanelEvents&) override {}
    void setInitializing(bool) override {}
    void setFoundExar(bool) override {}
    void UpdateDriveStateEarly() override {}
    void setFrameText(const QString&) override {}
    void setMoveProblem(const QString&) override {}
    void ClearAlerts() override {}
    void setPanelEnabled(bool on) override { setEnabled(on); }
    bool isAttached() const override { return false; }
    /// The place a scope panel has as designed (twips).
    int attachedHeight() const override { return 4800; }

    void ReleaseControl() override {}
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&,
                       const QString&) override {}
};

} // namespace panels
