#pragma once
// The disable behaviour dialog: the delay of the disable (parameter 410) and the
// stopping method ("Disable Behavior" of parameter 171), both on local copies of
// a localParameters buffer made at every attach, with the ramp rate of the
// node's move generator shown beside "Ramp to Stop". OK commits the buffer with
// the edit right only.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>
#include <memory>

class QGroupBox;
class QLabel;

namespace controls {
class SSOption;
}
namespace netlib {
class FieldObj;
}

namespace halvane {

class localParameters;

class frmOnDisableSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmOnDisableSetup(QWidget* parent = nullptr);
    ~frmOnDisableSetup() override;

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void BindNode(netlib::PhysDriveObj* node) override;
    bool followsAccessLevel() const override { return true; }
    bool commit() override;
    void UpdateEnabling() override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;

private:
    void UpdateRampEnabling();
    void decelRateChanged();
    void fieldOption_Click(int index);

    std::unique_ptr<localParameters> m_lclParams;
    QPointer<netlib::FieldObj> m_fldDisableBehavior;
    QPointer<netlib::ValueObj> m_decelRate;
    controls::ParamEditor* m_paramItem = nullptr;
    QList<controls::SSOption*> m_options;
    QGroupBox* m_delayFrame = nullptr;
    QGroupBox* m_howToStopFrame = nullptr;
    QGroupBox* m_disableFrame = nullptr;
    QLabel* m_rampStopLbl = nullptr;
    QLabel* m_rampStopValue = nullptr;
    QLabel* m_rampStopUnits = nullptr;
};

} // namespace halvane
