#pragma once
// The regeneration absorption dialog: one box for "Pqx Enable" in the working
// copy of parameter 170. Editing needs the node to offer the feature
// (parameter 136) and access level 2; OK writes the whole copy of 170.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>

class QCheckBox;

namespace netlib {
class FieldObj;
}

namespace halvane {

class frmRegenSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmRegenSetup(QWidget* parent = nullptr);

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    bool followsAccessLevel() const override { return true; }
    bool nodeEditRight() const override;
    CommitRule commitRule() const override { return CommitRule::StopAtFirst; }
    void bindMore() override;
    void UpdateEnabling() override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;

private:
    QCheckBox* m_check = nullptr;
    QPointer<netlib::FieldObj> m_field;
};

} // namespace halvane
