#pragma once
// The tuning-mode panel: edits the attached motor's servo gains (thirteen
// parameter editors and the "Vel. Est. (Mtr)" field editor), the settling
// ("Quellor") mode, "Posn Gain Track" and "Disable Non-Linear Gains", stores and
// recalls two tuning sets, and drives a tuning stimulus through the node's move
// generator.
//
// Attach protocol: AttachControl keeps the network object and the node; the
// binding runs on the next BackgroundTick. Event handlers only set request
// flags; BackgroundTick does the work once (binding, stimulus view, enabling).

#include "panels/shared/StimGenView.h"
#include "uitools/UIuserControl.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace netlib {
class AppEvents;
class DrvEvents;
class FieldObj;
class NetSupervisor;
class StimGenObj;
} // namespace netlib
namespace uitools {
class HotKeyObj;
}
namespace controls {
class DalFieldEditor;
class LEDcontrol;
class ParamEditor;
} // namespace controls

namespace panels {

class DalQrmTuneModeCtl : public QWidget, public uitools::UIuserControl, private StimGenViewHost {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "DalQrmTuneModeCtl")
    Q_PROPERTY(bool TemplateItemsShow READ TemplateItemsShow WRITE setTemplateItemsShow)
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledState)
    Q_PROPERTY(QString DisplayMsg READ DisplayMsg WRITE setDisplayMsg)

public:
    explicit DalQrmTuneModeCtl(QWidget* parent = nullptr);
    ~DalQrmTuneModeCtl() override;

    static QString typeName() { return QStringLiteral("DalQrmTuneModeCtl"); }

    /// Parameter numbers of the gain editors, by editor index (1-5, 10-17).
    struct Gain {
        int index;
        int parameter;
        const char* key;
        const char* caption; ///< empty: the editor shows the parameter's own caption
    };
    static const QList<Gain>& gains();

    // -- published members ---------------------------------------------------
    uitools::UIuserControl* UIref() { return this; }
    /// Kept and returned; the panel shows it nowhere.
    QString DisplayMsg() const { return m_displayMsg; }
    void setDisplayMsg(const QString& text) { m_displayMsg = text; }
    /// Runs the enabling rules with the new state; get: the last state.
    bool Enabled() const { return m_enabledState; }
    void setEnabledState(bool enabled) { EnableControls(enabled); }
    /// This panel has no sample editors: a setting is ignored and it reads False.
    bool TemplateItemsShow() const { return false; }
    void setTemplateItemsShow(bool) {}
    /// Disables Move and Stop and hides the red frame until the Move/Stop rule runs again.
    Q_INVOKABLE void ForceDisableStimButtons();

    // -- attach protocol -------------------------------------------------------
    void ReleaseControl() override;
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    int BarColor() const override { return 0; }
    QString VersionStr() const override;
    QObject* ControlVersionList() const override;

    // -- state read by tests ---------------------------------------------------
    bool isAttached() const { return m_attached; }
    bool bindPending() const { return m_bindPending; }
    bool stimAllowedState() const { return m_stimAllowed; }
    StimGenView& stimView() { return *m_stim; }

    // -- rules, reachable for tests ----------------------------------------------
    /// Selects the settling entry whose item data is the field's value; with no match
    /// the last entry of item data 0; otherwise none. Never writes to the node.
    static void SyncQuellorCombo(QComboBox* combo, qint64 fieldValue);
    void UpdateMoveStopEnable();

private Q_SLOTS:
    void m_zuqAppEvts_BackgroundTick();
    void m_zuqAppEvts_LockChanged(int newState);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // StimGenViewHost
    netlib::PhysDriveObj* stimNode() const override;
    bool enabledState() const override { return m_enabledState; }
    bool fullAccess() const override { return m_fullAccess; }
    bool stimAllowed() const override { return m_stimAllowed; }
    bool& updatingFlag() override { return m_updating; }
    void updateMoveStopEnable() override;

    void buildControls();
    void RegisterHotKeys();
    void BindNode();
    void UnbindNode();
    void readLockLevel();
    void EnableControls(bool newState);
    void UpdateWarnTriangle();
    void UpdateTuningSetButtons();
    void syncQuellor();
    void setKp0Ki0Enabled(bool on);
    netlib::FieldObj* bindField(QPointer<netlib::FieldObj>& member, int parameter, const char* name);

    // Handlers of the panel's controls and of the node's fields.
    void quellorCombo_Click();
    void trackGainsCheckbox_Click();
    void m_trackGainsFld_UpdateView();
    void disableNonLinearChk_Click();
    void m_disableNonLinearFld_UpdateView();
    void cmdStore_Click(int index);
    void cmdRecall_Click(int index);

    // Child controls, in the order the enabling rules walk them.
    QList<QWidget*> m_controls;
    QGroupBox* EnclosingFrame = nullptr;
    StimGenView* m_stim = nullptr; ///< the stimulus group and its controls
    QGroupBox* FrameGains = nullptr;
    QList<controls::ParamEditor*> ParamItems;
    controls::DalFieldEditor* FieldItems0 = nullptr;
    QComboBox* quellorCombo = nullptr;
    QLabel* quellorLbl = nullptr;
    QCheckBox* trackGainsCheckbox = nullptr;
    QCheckBox* disableNonLinearChk = nullptr;
    QGroupBox* TuningSetsFrame = nullptr;
    QPushButton* cmdStore[2] = {nullptr, nullptr};
    QPushButton* cmdRecall[2] = {nullptr, nullptr};

    QPointer<netlib::NetLib> m_netRef;
    QPointer<netlib::PhysDriveObj> m_nodeRef;
    QPointer<netlib::AppEvents> m_zuqAppEvts;
    QPointer<netlib::DrvEvents> m_drvEvts;
    QPointer<netlib::NetSupervisor> m_netSupervisor;
    QPointer<netlib::FieldObj> m_quellorFld;
    QPointer<netlib::FieldObj> m_trackGainsFld;
    QPointer<netlib::FieldObj> m_disableNonLinearFld;
    QPointer<netlib::FieldObj> m_fldLimitMode;
    QPointer<netlib::FieldObj> m_fldWasHomed;
    QPointer<netlib::FieldObj> m_fldIsHoming;
    QList<uitools::HotKeyObj*> m_hotKeys;
    bool m_updating = false;
    bool m_enabledState = false;
    bool m_enablePending = false;
    bool m_attached = false;
    bool m_bindPending = false;
    bool m_stimAllowed = false;
    bool m_fullAccess = false;
    bool m_someAccess = false;
    QString m_displayMsg;
};

} // namespace panels
