#pragma once
// The "Power and Temperature Settings and Status" window: for the attached node
// it shows, live, the measured bus voltage and the power source in its menu bar,
// the state of four power exceptions, and the drive temperature; the user chooses
// whether three of the exceptions shut the motor down or only warn and edits the
// exception limits and the maximum drive temperature. There is no OK: the editors
// are bound to the node's own values and an exception-type choice is written at
// once. Editing needs the drive disabled, the window active and an access level of
// 2 or more; a change of any of the three applies at once. The layout follows the
// node's "Hardware Platform" (without AC input the AC rows go), computed from the
// designed positions at every attach.

#include "halvane/windowkit/SetupDialog.h"
#include "halvane/status/HVMonitorLogic.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <array>
#include <vector>

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QMenuBar;
class QRadioButton;

namespace controls {
class DalFieldLED;
class FieldRadioGrpEditor;
class ParamEditor;
} // namespace controls

namespace netlib {
class FieldObj;
class NetAdapter;
class ValueObj;
} // namespace netlib

namespace halvane {

class LiveWindowLink;

class frmHVMonitor : public SetupDialog {
    Q_OBJECT
public:
    explicit frmHVMonitor(QWidget* parent = nullptr);
    ~frmHVMonitor() override;

    /// The ticks and the active state.
    LiveWindowLink& live() const { return *m_live; }
    /// Whether the controls are editable now (the last enabling applied).
    bool editing() const { return m_edit; }
    /// The layout applied last.
    const hvmonitor::Layout& layout() const { return m_layout; }
    /// The height of the client area in twips fixed by the layout (0 before the first).
    int clientHeightTwips() const { return m_layout.clientHeight; }

    // Controls, by the names the enabling rules and the tests use.
    QMenuBar* menuBar = nullptr;
    QAction* mnuBusVMeas = nullptr;
    QAction* mnuPwrSrc = nullptr;
    QLabel* exceptionHelp = nullptr;
    QLabel* lblFaultName = nullptr;
    QLabel* lblFaultStatus = nullptr;
    QLabel* lblFaultType = nullptr;
    std::array<QLabel*, hvmonitor::kRows> lblFaultNames{};
    std::array<controls::DalFieldLED*, hvmonitor::kRows> pwrStatusLED{};
    std::array<QFrame*, hvmonitor::kRows> faultFrame{};
    /// optFault0..optFault2: (0) "Shutdown", (1) "Warning" of rows 0..2.
    std::array<std::array<QRadioButton*, 2>, hvmonitor::kChoiceRows> optFault{};
    QRadioButton* optFault4 = nullptr;
    controls::FieldRadioGrpEditor* FieldRadioGrps0 = nullptr;
    QGroupBox* pwrParamsFrame = nullptr;
    QGroupBox* tempFrame = nullptr;
    std::array<QLabel*, 6> Label{};
    std::array<controls::ParamEditor*, 8> ParamItems{};

protected:
    void BindNode(netlib::PhysDriveObj* node) override;
    void BindNetwork(netlib::NetLib* net) override;
    void ReleaseNodeRefs() override;
    bool followsAccessLevel() const override { return true; }
    /// The adapter's level gives the edit right; the controls follow at once.
    void accessLevelChanged() override;
    void UpdateEnabling() override;
    void resetDesign() override;

private:
    void build();
    void place(QWidget* w, const hvmonitor::Box& box);
    void applyLayout(const hvmonitor::Layout& layout);
    /// Widens the inside (never below its designed width) so that both read-outs
    /// of the menu bar stay in view; it only grows until the next layout.
    void fitMenuBar();
    void ArrangeForPlatform(bool hasAC);
    void UpdatePowerSource();
    void ShowExceptionTypes();
    void UpdateExceptionColors();
    void RefreshEnabling();
    void ShowLastBusVolts();
    void optionClicked(int row);
    void timerTick();
    void busChanged();
    void powerChanged();
    void networkChanged(netlib::NetAdapter* adapter, int state);
    void dropWatches();
    template <class Sender, class Signal>
    void watch(Sender* sender, Signal signal, void (frmHVMonitor::*handler)());
    netlib::FieldObj* typeField(int row) const;
    static std::optional<std::int64_t> valueOf(netlib::FieldObj* field);

    LiveWindowLink* m_live = nullptr;
    QWidget* m_client = nullptr;
    std::vector<QMetaObject::Connection> m_watches;
    QMetaObject::Connection m_networkWatch;
    QPointer<netlib::ValueObj> m_busVMeas;
    QPointer<netlib::ValueObj> m_pwrReg;
    QPointer<netlib::FieldObj> m_pwrTypeFld;
    QPointer<netlib::FieldObj> m_pwrTypeAccum;
    QPointer<netlib::FieldObj> m_pwrLogicPwrPresent;
    QPointer<netlib::ValueObj> m_alertReg;
    QPointer<netlib::FieldObj> m_LPB;
    QPointer<netlib::ValueObj> m_excTypeReg;
    std::array<QPointer<netlib::FieldObj>, hvmonitor::kChoiceRows> m_typeMask;
    QPointer<netlib::FieldObj> m_enableReqFld;
    QPointer<netlib::FieldObj> m_platformOptionFld;
    hvmonitor::Layout m_layout;
    int m_clientWidth = 0; ///< pixels, the designed width or wider for the menu bar
    QString m_busTitle;
    QString m_lastBusText;
    bool m_busTextChanged = false;
    bool m_powerChanged = false;
    bool m_edit = false;
};

} // namespace halvane
