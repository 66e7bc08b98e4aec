#pragma once
// The limit switch dialog: for each input that is a limit sensor, the direction
// it stops (CCW (+) / CW (-)) and when it acts (turns on / turns off), with one
// summary sentence per fully set-up input. The limit set-up (390, 403, 404) is
// written straight to the node on OK, "Limit Switch Mode" through a working copy
// of 171. When no input is a limit sensor any more the dialog closes as Cancel.

#include "halvane/setup/InputActionsLogic.h"
#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>
#include <array>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QRadioButton;

namespace netlib {
class FieldObj;
}

namespace halvane {

class frmLimitSwitchSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmLimitSwitchSetup(QWidget* parent = nullptr);
    ~frmLimitSwitchSetup() override;

    QRadioButton* optDirA(int i) const { return m_optA[std::size_t(i)]; }
    QRadioButton* optDirB(int i) const { return m_optB[std::size_t(i)]; }
    QComboBox* comboPolA() const { return m_polA; }
    QComboBox* comboPolB() const { return m_polB; }
    QLabel* summaryALbl() const { return m_sumA; }
    QLabel* summaryBLbl() const { return m_sumB; }
    bool warningShown() const;
    /// The layout taken at load (twips).
    const inputactions::SummaryLayout& designLayout() const { return m_layout; }

protected:
    void BindNode(netlib::PhysDriveObj* node) override;
    void ReleaseNodeRefs() override;
    void UpdateEnabling() override;
    void resetDesign() override;
    bool commit() override;
    bool followsAccessLevel() const override { return true; }

private:
    int dirOf(char input) const;
    bool isLimit(char input) const;
    void UpdateDirectionWarning();
    void UpdateSummary();
    /// The limit boxes and options as the motor has its limit inputs.
    void ShowMotorLimits();
    void inputActionsChanged();
    void optClicked(char input);
    void comboClicked(char input);

    std::array<QRadioButton*, 2> m_optA{}, m_optB{};
    QButtonGroup* m_groupA = nullptr;
    QButtonGroup* m_groupB = nullptr;
    QComboBox* m_polA = nullptr;
    QComboBox* m_polB = nullptr;
    QGroupBox* m_stopDirFrame = nullptr;
    QGroupBox* m_polarityFrame = nullptr;
    QGroupBox* m_summaryFrame = nullptr;
    QLabel* m_sumA = nullptr;
    QLabel* m_sumB = nullptr;
    QLabel* m_warn = nullptr;
    QLabel* m_ccwLbl = nullptr;
    QLabel* m_cwLbl = nullptr;
    QLabel* m_inADirLbl = nullptr;
    QLabel* m_inBDirLbl = nullptr;
    QLabel* m_inAPolLbl = nullptr;
    QLabel* m_inBPolLbl = nullptr;
    QWidget* m_buttons = nullptr;

    QPointer<netlib::ValueObj> m_inputActions;
    QPointer<netlib::FieldObj> m_aIsLimit, m_bIsLimit;
    QMetaObject::Connection m_contentConn, m_aConn, m_bConn;
    inputactions::SummaryLayout m_layout;
    bool m_layoutTaken = false;
};

} // namespace halvane
