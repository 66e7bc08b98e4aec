#pragma once
// The node stop dialog: how the motor stops when an input stops it ("Stop
// Style" 0, 1 or 4 of parameter 186), and whether moves are then locked out and
// the motor disabled. All three are fields of a working copy of 186 that reaches
// the node on OK. "Change..." asks the main window for the E-stop rate dialog.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>
#include <map>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace netlib {
class FieldObj;
}

namespace halvane {

class frmNodeStopSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmNodeStopSetup(QWidget* parent = nullptr);
    ~frmNodeStopSetup() override;

    /// The option of that "Stop Style" value (0, 1 or 4).
    QRadioButton* OptMotion(int index) const;
    QComboBox* comboDynBrake() const { return m_dynBrake; }
    QComboBox* comboLockMotion() const { return m_lockMotion; }
    QPushButton* rampStopChange() const { return m_change; }
    QLabel* rampStopLbl() const { return m_rampStopLbl; }
    /// Clicks the label beside the E-stop-rate option.
    void rampStopLbl_Click();

protected:
    void BindNode(netlib::PhysDriveObj* node) override;
    void UpdateEnabling() override;
    void resetDesign() override;
    bool commit() override;
    bool followsAccessLevel() const override { return true; }
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    /// The dialog asks for the E-stop deceleration dialog.
    void ShowRampDecelSetup();

private:
    void ShowStopSettings();
    /// Checks the option of the copy's stop style.
    void ShowStopStyle();
    void optionClicked(int index);

    QButtonGroup* m_options = nullptr;
    std::map<int, QRadioButton*> m_opt;
    QLabel* m_rampStopLbl = nullptr;
    QPushButton* m_change = nullptr;
    QComboBox* m_dynBrake = nullptr;
    QComboBox* m_lockMotion = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame2 = nullptr;
    QPointer<netlib::FieldObj> m_fldStopStyle, m_fldEStop, m_fldDisableStop;
};

} // namespace halvane
