#pragma once
// The modal "Operating Mode" dialog: how the attached node takes its motion
// commands (software command, step and direction, quadrature), the pulse input's
// resolution and direction sense, and a warning when that resolution keeps the
// motor below its top speed. Changes go to working copies of 171, 170 and 17 and
// reach the node on OK, in that order.

#include "halvane/setup/logic/OpModeRules.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <memory>
#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace netlib {
class FieldObj;
class NetAdapter;
class ValueObj;
} // namespace netlib

namespace halvane {

class frmOpMode : public uitools::ToolWindow {
    Q_OBJECT
public:
    explicit frmOpMode(QWidget* parent = nullptr);
    ~frmOpMode() override;

    QString typeName() const override { return QStringLiteral("frmOpMode"); }
    uitools::UIuserControl* UIRef() { return this; }

    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    void ReleaseControl() override;
    /// Attaches the dialog to a node and fills every control (null only drops the node).
    void setNode(netlib::PhysDriveObj* node);
    /// The network object (the supervisor's events).
    void setMyApp(netlib::NetLib* net);

    /// The working copy of a parameter, or null.
    netlib::ValueObj* workingCopy(int number) const;
    /// The parameters OK could not write, by number, after the last OK.
    const QList<int>& notWritten() const { return m_notWritten; }

    QGroupBox* Frame = nullptr;
    QRadioButton* FunctionOption[3] = {};
    QGroupBox* framePulseInput = nullptr;
    QLabel* pulsesPerRevLbl = nullptr;
    QComboBox* InputResolution = nullptr;
    QLabel* resWarn = nullptr;
    QGroupBox* DirectionFrame = nullptr;
    QLabel* lblDirDesc = nullptr;
    QRadioButton* RadioDirectionSelect[2] = {};
    QLabel* DriveEnabledMsg = nullptr;
    QLabel* OverviewLabel = nullptr;
    QLabel* lblHyperlink = nullptr;
    QPushButton* OKCmd = nullptr;
    QPushButton* CancelCmd = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    netlib::ValueObj* WorkingCopy(int number);
    void UpdateEnabling();
    void EnablePulseSettings(bool enable);
    void UpdateSpeedWarning();
    void SelectResolution();
    void ReleaseNodeRefs();
    opmode::Option selectedOption() const;
    void functionOptionClicked();
    void resolutionChosen();
    void directionChosen();
    void OKCmd_Click();
    void CancelCmd_Click();
    void networkChanged(netlib::NetAdapter* adapter, int state);
    void accessLevelChanged(netlib::NetAdapter* adapter);

    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::PhysDriveObj> m_node;
    std::vector<std::unique_ptr<netlib::ValueObj>> m_workingCopies; ///< in the order they were made
    QPointer<netlib::FieldObj> m_opModeFld;
    QPointer<netlib::FieldObj> m_invertDirFld;
    QPointer<netlib::FieldObj> m_stepFormatFld;
    netlib::ValueObj* m_resolution = nullptr;
    QPointer<netlib::ValueObj> m_validOpModes;
    std::vector<QMetaObject::Connection> m_netSuper;
    QMetaObject::Connection m_validOpModesWatch;
    bool m_busy = false;
    bool m_canEdit = false;
    bool m_hasStepFormat = false;
    bool m_stepFormatIsQuad = false;
    bool m_pulseMode = false;
    bool m_placed = false;
    QList<int> m_notWritten;
};

} // namespace halvane
