#pragma once
// The modal "Operating Mode" dialog: how the attached node takes its motion
// commands (software command, step and direction, quadrature), the pulse input's
// resolution and direction sense, and a warning when that resolution keeps the
// motor below its top speed. Changes go to working copies of 171, 170 and 17 and
// reach the node on OK, in that order.

#include "halvane/foundation/SystemHelpViewer.h"
#include "halvane/setup/logic/OpModeRules.h"
#include "halvane/windowkit/SetupDialog.h"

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

class frmOpMode : public SetupDialog {
    Q_OBJECT
public:
    explicit frmOpMode(QWidget* parent = nullptr);
    ~frmOpMode() override;

    /// The working copy of a parameter, or null.
    netlib::ValueObj* workingCopy(int number) const { return GetWorkingCopy(number); }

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
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool followsAccessLevel() const override { return true; }
    void bindMore() override;
    void BindNetwork(netlib::NetLib* net) override;
    void ReleaseNodeRefs() override;
    void UpdateEnabling() override;
    void resetDesign() override;
    bool commit() override;

private:
    void build();
    netlib::ValueObj* WorkingCopy(int number);
    void EnablePulseSettings(bool enable);
    void UpdateSpeedWarning();
    void SelectResolution();
    /// Checks the option of the copies' mode (and its direction), with its enabling and warning.
    void ShowMode();
    opmode::Option selectedOption() const;
    void functionOptionClicked();
    void resolutionChosen();
    void directionChosen();
    void networkChanged(netlib::NetAdapter* adapter, int state);

    /// The desktop's viewer of the manual the hyperlink opens.
    SystemHelpViewer m_helpViewer;
    QPointer<netlib::FieldObj> m_opModeFld;
    QPointer<netlib::FieldObj> m_invertDirFld;
    QPointer<netlib::FieldObj> m_stepFormatFld;
    netlib::ValueObj* m_resolution = nullptr;
    QPointer<netlib::ValueObj> m_validOpModes;
    QMetaObject::Connection m_networkChanged;
    QMetaObject::Connection m_validOpModesWatch;
    bool m_hasStepFormat = false;
    bool m_stepFormatIsQuad = false;
    bool m_pulseMode = false;
};

} // namespace halvane
