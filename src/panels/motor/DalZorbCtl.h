/*
 * Joins four roles in one widget: the Qt widget itself, the panel the main window hosts, the
 * control that is attached to a node and released from it, and, privately, the host of the
 * generator view. That view reads node, access and enabled state back through the private
 * overrides. Field and value handlers take no arguments, so what they show has to come from the
 * watched members. Network and node are held as plain pointers, the objects below them as
 * QPointer, so their lifetimes need different care.
 */
#pragma once
// The motor panel: enable and disable the attached motor, E-stop every motor,
// clear exceptions, set the torque limit, jog, run the node's move generator and
// choose jerk limiting. The host attaches it to a node (binding happens inside
// AttachControl); field and generator events only set request flags, which
// TimerTick (jerk-limit rebuild, access level) and BackgroundTick (generator
// view, enable colour) work off.

#include "panels/motor/MotorPanel.h"
#include "panels/shared/StimGenView.h"
#include "uitools/UIuserControl.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace netlib {
class AppEvents;
class DrvEvents;
class FieldObj;
class NetAdapter;
class NetSupervisor;
class ValueObj;
} // namespace netlib
namespace controls {
class LEDcontrol;
class ParamEditor;
class SSCommand;
} // namespace controls

namespace panels {

class ImageBox;
namespace motor {
struct EnableInputs;
}

// QWidget has to stay the first base, because moc expects the QObject side first. StimGenViewHost
// is a private base, so only the class itself can hand out that interface.
class DalZorbCtl : public QWidget, public panels::MotorPanel, public uitools::UIuserControl, private StimGenViewHost {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "DalZorbCtl")
    Q_PROPERTY(bool TemplateItemsShow READ TemplateItemsShow WRITE setTemplateItemsShow)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledState)
    Q_PROPERTY(QString DisplayMsg READ DisplayMsg WRITE setDisplayMsg)

public:
    explicit DalZorbCtl(QWidget* parent = nullptr);
    // Has to be defined where netlib::ValueObj is a complete type: the unique_ptr members
    // m_localAttack and m_localLunfar delete through it, and this header only declares it.
    ~DalZorbCtl() override;

    static QString typeName() { return QStringLiteral("DalZorbCtl"); }

    // -- published members ---------------------------------------------------
    uitools::UIuserControl* UIref() { return this; }
    QString DisplayMsg() const { return m_displayMsg; }
    void setDisplayMsg(const QString& text) { m_displayMsg = text; }
    // The panel's own flag and not QWidget::isEnabled(); the two can differ, for instance when a
    // parent window is disabled.
    bool Enabled() const { return m_enabledState; }
    // Runs the enabling pass instead of QWidget::setEnabled, so true is a request: access level,
    // node state and generator still decide control by control.
    void setEnabledState(bool enabled) { EnableControls(enabled); }
    bool TemplateItemsShow() const { return false; }
    void setTemplateItemsShow(bool) {}

    // -- panels::MotorPanel ----------------------------------------------------------------
    QWidget* panelWidget() override { return this; }
    uitools::UIuserControl* UIRef() override { return this; }
    void setPanelEnabled(bool on) override { setEnabledState(on); }

    // -- attach protocol -----------------------------------------------------------
    void ReleaseControl() override;
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    int BarColor() const override { return 0; }
    QString VersionStr() const override;
    QObject* ControlVersionList() const override;

    // -- handlers (the controls call them; tests may too) --------------------------
    void clearAlertsCmd_Click();
    void estopCmd_Click();
    void enableCmd_Click();
    void sculptTypeOpt_Click(int index);
    void sculptModeCombo_Click();
    // In the jogCmd handlers index is the place in the jogCmd array, 0 to 3.
    void jogCmd_MouseDown(int index, Qt::MouseButton button);
    void jogCmd_MouseUp(int index, Qt::MouseButton button);
    void jogCmd_KeyDown(int index, int key);
    void jogCmd_KeyUp(int index, int key);
    // A widget that loses the focus while a key is held gets no key release, so after a jog begun
    // by key this can be the last notice to arrive.
    void jogCmd_LostFocus(int index);

    // -- state read by tests -----------------------------------------------------------
    StimGenView& stimView() { return *m_stim; }
    bool isAttached() const { return m_attached; }
    bool fullAccessFlag() const { return m_fullAccess; }
    bool stimAllowedFlag() const { return m_stimAllowed; }
    int jogMultiplier() const { return m_jogMult; }
    bool sculptListPending() const { return m_sculptListPending; }
    bool accessPending() const { return m_accessPending; }
    bool enableColorPending() const { return m_enableColorPending; }
    QString advOnlyTip() const { return m_advOnlyTip; }

Q_SIGNALS:
    /// Declared for hosts that listen for it; the panel never raises it.
    void ShowHoming();

public Q_SLOTS:
    void m_zuqAppEvts_TimerTick();
    void m_zuqAppEvts_BackgroundTick();
    void m_netSupervisor_AccessLevelChanged(netlib::NetAdapter* adapter);
    void m_drvEvts_DriveStateChange(netlib::PhysDriveObj* node);

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // StimGenViewHost
    netlib::PhysDriveObj* stimNode() const override { return m_nodeRef; }
    // Handed out by reference, so the panel and the generator view share one guard: a change made
    // by either is seen by the other at once, and whoever raises it must put it back.
    bool& updatingFlag() override { return m_updating; }
    bool enabledState() const override { return m_enabledState; }
    bool fullAccess() const override { return m_fullAccess; }
    bool stimAllowed() const override { return m_stimAllowed; }
    // Lets the view have Move and Stop decided again between enabling passes, for example when a
    // generator run starts or ends.
    void updateMoveStopEnable() override { UpdateMoveEnable(); }

    void buildControls();
    void BindNode();
    void dropNodeMembers();
    void ApplyAccessLevel();
    void readAccessLevel();
    void UpdateDiagAccessWarning();
    void EnableControls(bool newState);
    /// What the enabling rules (motor::enableRules) decide on, read from the node now.
    motor::EnableInputs enableInputs(bool state) const;
    // Jogging depends on node state 3, Move on the enable request instead (see motionButtons), so
    // a change can affect one and not the other.
    void UpdateJogEnable();
    void UpdateMoveEnable();
    bool IsMotionBlocked() const;
    void RebuildSculptControls();
    void UpdateTrqLimIndicator();
    void UpdateWarnTriangles();
    void UpdateEnableCmdColor();
    void StartJog(int multiplier);
    void EndJog();
    const QList<QWidget*>& controls() const;
    // Mutable because the const controls() fills it on first use. A control created after that
    // would not be in the list.
    mutable QList<QWidget*> m_controls; ///< controls(), found once
    void subscribeField(QPointer<netlib::FieldObj>& member, netlib::FieldObj* field, void (DalZorbCtl::*handler)());
    void subscribeValue(QPointer<netlib::ValueObj>& member, netlib::ValueObj* value, void (DalZorbCtl::*handler)());

    // field and value handlers
    void m_enableReqFld_UpdateView();
    void m_fldStatusDisabled_UpdateView();
    void m_fldStatusHomingActive_UpdateView();
    void m_fldTrqLimPos_UpdateView();
    void m_fldTrqLimNeg_UpdateView();
    void m_fldLimitMode_UpdateView();
    void m_fldWasHomed_UpdateView();
    void m_fldStatusMotion_UpdateView();
    void m_fldIsHoming_UpdateView();
    void m_fldAdvOption_UpdateView();
    void m_fldSculptType_UpdateView();
    void m_sculptReg_ContentChanged();
    void m_vmt_ContentChanged();
    void m_alertReg_ContentChanged();

public:
    // -- controls (object names as the Parts name them; arrays as name_index) ----
    QGroupBox* EnclosingFrame = nullptr;
    QPushButton* enableCmd = nullptr;
    QPushButton* clearAlertsCmd = nullptr;
    QFrame* estopFrame = nullptr;
    controls::SSCommand* estopCmd = nullptr;
    QGroupBox* trqLimFrame = nullptr;
    controls::ParamEditor* trqLimitTxt = nullptr;
    QLabel* trqLimitUnitsLbl = nullptr;
    controls::LEDcontrol* trqLimIndicator = nullptr;
    QLabel* trqLimIndicatorLbl = nullptr;
    QGroupBox* jogFrame = nullptr;
    controls::ParamEditor* jogVelocityTxt = nullptr;
    controls::ParamEditor* jogAccelTxt = nullptr;
    QPushButton* jogCmd[4] = {nullptr, nullptr, nullptr, nullptr};
    controls::LEDcontrol* jogIndicator = nullptr;
    ImageBox* warnTriangle[2] = {nullptr, nullptr};
    QGroupBox* jerkLimFrame = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* jerkLimTypeFrame = nullptr;
    QRadioButton* sculptTypeOpt[2] = {nullptr, nullptr};
    QLabel* VmtModeLbl = nullptr;
    QComboBox* sculptModeCombo = nullptr;
    controls::ParamEditor* sculptAttackTxt = nullptr;
    controls::ParamEditor* sculptLunfarTxt = nullptr;
    QLabel* diagInFullAccessLbl = nullptr;
    // A QLabel despite the Cmd in its name, so it has no clicked signal to connect to.
    QLabel* diagInFullAccessCmd = nullptr;

private:
    // stimView() dereferences this without a test, so it has to be set before anyone asks for the
    // view.
    StimGenView* m_stim = nullptr;

    netlib::NetLib* m_netRef = nullptr;
    /// E-Stop All was pressed while the network was in its tick or an exchange: its next tick sends it.
    bool m_estopAtTick = false;
    /// Sends E-Stop All to every node (and raises the E-stop-all event).
    void eStopAll();
    // A plain pointer, which does not turn null when the node is destroyed: it must be cleared
    // before the node goes. stimNode() hands it to the generator view as it is, null included.
    netlib::PhysDriveObj* m_nodeRef = nullptr;
    // This and the other QPointer members only watch their objects and turn null when those are
    // destroyed, so test them before use.
    QPointer<netlib::AppEvents> m_zuqAppEvts;
    QPointer<netlib::DrvEvents> m_drvEvts;
    QPointer<netlib::NetSupervisor> m_netSupervisor;
    bool m_updating = false;
    bool m_enabledState = false;
    bool m_attached = false;
    QString m_displayMsg;
    bool m_fullAccess = false;
    // Set from lock level 1 up, m_fullAccess from level 2 up: level 1 gives the jerk choices but
    // not enable, clear or the torque limit.
    bool m_someAccess = false;
    bool m_accessPending = false;
    bool m_sculptListPending = false;
    bool m_enableColorPending = false;
    // Result of the last enabling pass. It is fed back in as previousStimAllowed, so a node
    // without a generator leaves it as it was.
    bool m_stimAllowed = false;
    QString m_advOnlyTip;
    int m_jogMult = 0;

    // Owned by the panel, unlike the watched objects below.
    std::unique_ptr<netlib::ValueObj> m_localAttack;
    std::unique_ptr<netlib::ValueObj> m_localLunfar;
    QPointer<netlib::ValueObj> m_alertReg;
    QPointer<netlib::FieldObj> m_fldStatusHomingActive;
    QPointer<netlib::FieldObj> m_fldStatusDisabled;
    QPointer<netlib::FieldObj> m_fldWasHomed;
    QPointer<netlib::FieldObj> m_fldIsHoming;
    QPointer<netlib::FieldObj> m_fldLimitMode;
    QPointer<netlib::FieldObj> m_fldStatusMotion;
    QPointer<netlib::ValueObj> m_sculptReg;
    QPointer<netlib::FieldObj> m_fldSculptType;
    QPointer<netlib::ValueObj> m_sculptInternalVal;
    QPointer<netlib::ValueObj> m_sculptModeReg;
    QPointer<netlib::FieldObj> m_fldSculptMode;
    QPointer<netlib::ValueObj> m_vmt;
    QPointer<netlib::ValueObj> m_trqLim;
    QPointer<netlib::FieldObj> m_fldAdvOption;
    QPointer<netlib::FieldObj> m_enableReqFld;
    QPointer<netlib::FieldObj> m_fldTrqLimNeg;
    QPointer<netlib::FieldObj> m_fldTrqLimPos;
    QPointer<netlib::ValueObj> m_hardStopTrqLim;
};

} // namespace panels
