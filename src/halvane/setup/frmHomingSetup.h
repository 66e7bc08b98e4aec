#pragma once
// The modal "Homing Setup" dialog: the homing target (a change of input A or B,
// or a hard stop), the home switch, the torque limit against a hard stop, the
// limits of the homing moves, the offset move and the homing direction. The
// target, the switch and the home feature are written straight into the node's
// parameters 170, 400 and 390 on OK, then every working copy (366, 246, 344,
// 258, 171, 413) in the order the copies were made; the first failing write
// ends the commit.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <cstdint>
#include <memory>
#include <vector>

class QButtonGroup;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace controls {
class FieldRadioGrpEditor;
class ParamEditor;
} // namespace controls

namespace netlib {
class FieldObj;
class NetAdapter;
class ValueObj;
} // namespace netlib

namespace halvane {

class frmHomingSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmHomingSetup(QWidget* parent = nullptr);
    ~frmHomingSetup() override;

    /// The working copy of a parameter, or null.
    netlib::ValueObj* workingCopy(int number) const { return GetWorkingCopy(number); }
    std::int64_t smallOffsetThreshold() const { return m_threshold; }

    QGroupBox* homeToFrame = nullptr;
    QFrame* HomeTargetFrame = nullptr;
    QRadioButton* HomeTargetOpt[2] = {};
    QLabel* HomeTargetOptLbl[2] = {};
    QFrame* HomeSwitchFrame = nullptr;
    QRadioButton* HomeSwitchOpt[4] = {};
    QLabel* warnTriangleA = nullptr;
    QLabel* warnTriangleB = nullptr;
    QLabel* StepAndDirLbl = nullptr;
    controls::ParamEditor* ParamItems[6] = {}; ///< 0, 3, 4 and 5 exist
    QGroupBox* MoveConstraintsFrame = nullptr;
    QGroupBox* OffsetMoveFrame = nullptr;
    controls::FieldRadioGrpEditor* FieldRadioGrps[2] = {};
    QLabel* offsetDirLabel = nullptr;
    QLabel* warnTriangleOffset = nullptr;
    QLabel* ZeroPosnLbl = nullptr;
    QPushButton* OKCmd = nullptr;
    QPushButton* CancelCmd = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    QList<controls::ParamEditor*> editors() const override;
    bool followsAccessLevel() const override { return true; }
    CommitRule commitRule() const override { return CommitRule::StopAtFirst; }
    void bindMore() override;
    void ReleaseNodeRefs() override;
    void accessLevelChanged() override { RefreshControls(); }
    void resetDesign() override;
    bool commit() override;

private:
    void build();
    void RefreshControls();
    void applyStepAndDirRule();
    void UpdateOffsetDirLabel();
    void UpdateOffsetWarning();
    void UpdateWarningA();
    void UpdateWarningB();
    void selectSwitchFromNode();
    /// The home target and switch options as the motor has them, with their enabling.
    void ShowMotorTarget();
    void clearSwitches();
    int selectedSwitch() const;
    void watch(netlib::FieldObj* field, void (frmHomingSetup::*handler)());

    void HomeTargetOpt_Click(int index);
    void HomeSwitchOpt_Click(int index);
    std::vector<QMetaObject::Connection> m_watches;
    QPointer<netlib::FieldObj> m_opModeFld;
    QPointer<netlib::FieldObj> m_dirFld;
    QPointer<netlib::FieldObj> m_offDirFld;
    QPointer<netlib::FieldObj> m_aIsHomeSensor, m_bIsHomeSensor;
    QPointer<netlib::FieldObj> m_aIsEnable, m_aIsTimerReset, m_aIsAttn, m_aIsLimit, m_aIsNodeStop, m_aIsTrigger,
        m_aIsTrqLim;
    QPointer<netlib::FieldObj> m_bIsEnable, m_bIsTimerReset, m_bIsAttn, m_bIsLimit, m_bIsNodeStop, m_bIsTrigger,
        m_bIsTrqLim;
    QButtonGroup* m_targetGroup = nullptr;
    QButtonGroup* m_switchGroup = nullptr;
    std::int64_t m_threshold = 0;
};

} // namespace halvane
