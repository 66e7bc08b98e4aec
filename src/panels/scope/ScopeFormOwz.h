#pragma once
// The scope panel: the attached node's online state, status lights, shutdown and
// move-problem texts, inputs, position, velocity, bus voltage and RMS level, and
// the frames that hold the oscilloscope (scope section, monitor frame, cursors,
// strip chart). The main window places one below its node panel and drives it
// through the panels::ScopePanel interface and the attach protocol.
//
// Handlers of the node's notifications only raise request flags; the network
// library's TimerTick (m_zuqAppEvts_TimerTick) is the one place that draws.

#include "panels/scope/ScopePanel.h"
#include "panels/scope/ScopeStatusRules.h"
#include "uitools/UIuserControl.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace netlib {
class AppEvents;
class DataAcq;
class DrvEvents;
class FieldObj;
class LockLevelObj;
class MonitorPortObj;
class NetSupervisor;
class ScopeObj;
class ValueObj;
} // namespace netlib
namespace uitools {
class HotKeyObj;
}
namespace panels::osc {
class OscProfile;
class ScopeOscilloscope;
} // namespace panels::osc
namespace controls {
class ARProgressBar;
class LEDcontrol;
class SSCommand;
} // namespace controls

namespace panels {

class ScopeFormOwz : public QWidget, public panels::ScopePanel, public uitools::UIuserControl {
    Q_OBJECT
    Q_CLASSINFO("TypeName", "ScopeFormOwz")
    Q_PROPERTY(bool Enabled READ Enabled WRITE setEnabledState)
    Q_PROPERTY(QString FrameText READ FrameText WRITE setFrameText)

public:
    /// The state of the scope area.
    enum SCOPE_STATE : std::int32_t { SCOPE_NONE = 0, SCOPE_SHOW = 1, SCOPE_PLUS_STRIP_CHART = 2 };
    Q_ENUM(SCOPE_STATE)

    explicit ScopeFormOwz(QWidget* parent = nullptr);
    ~ScopeFormOwz() override;

    static QString typeName() { return QStringLiteral("ScopeFormOwz"); }
    /// A new panel on parent, as the host's panel factory makes it.
    static panels::ScopePanel* create(QWidget* parent) { return new ScopeFormOwz(parent); }

    // -- published members ---------------------------------------------------
    /// Does nothing.
    Q_INVOKABLE void Estop() {}
    /// Redraws the RMS bar from the node's fast and slow RMS levels.
    Q_INVOKABLE void UpdateRMSeffective();
    /// Stops and clears the node's exceptions and hides the latched lights.
    Q_INVOKABLE void ClearAlerts() override;
    /// Adds a key to the panel's hot keys with its code and shift state (not registered here).
    void SetupHKey(uitools::HotKeyObj* hk, int keyCon, int shift, bool allForms);
    uitools::UIuserControl* UIRef() override { return this; }
    bool Enabled() const { return m_enabled; }
    /// Stores the state and applies it to the controls (the panel widget itself stays enabled).
    void setEnabledState(bool on);
    void setFoundExar(bool on) override { m_foundExar = on; }
    void setInitializing(bool on) override { m_initializing = on; }
    /// Redraws the online label at once.
    Q_INVOKABLE void UpdateDriveStateEarly() override;
    void setMoveProblem(const QString& text) override;
    /// Asks the next tick to redraw the online label.
    Q_INVOKABLE void UpdateDriveState() { m_driveStateChanged = true; }
    QString FrameText() const;
    void setFrameText(const QString& text) override;
    /// The sections the user chose last (kept while the scope is released).
    SCOPE_STATE ScopeState() const;

    // -- panels::ScopePanel --------------------------------------------------------------
    QWidget* panelWidget() override { return this; }
    void setEvents(const panels::ScopePanelEvents& events) override { m_events = events; }
    void setPanelEnabled(bool on) override { setEnabledState(on); }
    bool isAttached() const override { return m_attached; }
    int attachedHeight() const override;
    void setRoom(int pixels) override;

    // -- attach protocol ---------------------------------------------------------
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    void ReleaseControl() override;
    int BarColor() const override { return 0; }
    QString VersionStr() const override;
    QObject* ControlVersionList() const override;

    // -- state the tests read --------------------------------------------------------
    netlib::PhysDriveObj* boundNode() const;
    netlib::ScopeObj* scopeObj() const;
    const QList<uitools::HotKeyObj*>& hotKeys() const { return m_hotKeys; }
    bool isInitializing() const { return m_initializing; }
    int pendingAcqMode() const;
    /// The oscilloscope placed into the panel's scope section.
    osc::ScopeOscilloscope* oscilloscope() const { return m_osc; }
    bool posnZeroable() const { return m_posnZeroable; }
    /// Whether the enabling rules left a control enabled (frames keep it as a property,
    /// since a disabled Qt frame would also switch off the controls the rules keep live).
    static bool controlEnabled(const QWidget* control);
    /// The per-node key of a profile value: "<node number>\<name>", or the name without a node.
    QString NodeKey(const QString& valueName) const;

Q_SIGNALS:
    void ShowLegend();
    void ShowStatusLegend();
    void InitializeFocus();
    void ShowScope();
    void HideScope();
    void ShowAdvScope();
    void HideAdvScope();
    /// The scope frame's height in twips plus 300.
    void ScopeHeightChanged(int newHeight);
    void UpdateTransientException(const QString& newMsg);

public Q_SLOTS:
    /// The network library's tick: the panel's single drawing place.
    void m_zuqAppEvts_TimerTick();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // life cycle
    void buildControls();
    void ScopeTrace(const QString& text, std::int32_t mask) const;
    void ReRegisterFKeys();
    void UnRegisterFKeys();
    void dropHotKeys();
    /// Tells the host the height of the sections shown; only when it changed, unless forced.
    void raiseScopeHeight(bool force);
    /// Places the oscilloscope and the frame text under the motor status for the sections shown.
    void layoutSections();
    bool optimizerRunning() const;
    // binding
    void scopeAssignNode(netlib::PhysDriveObj* theNode);
    void CheckValueError(netlib::ValueObj* val);
    void UnbindNode();
    void disconnectSinks();
    // status lights and alerts
    void statusLightStep();
    bool OverTempActive() const;
    void UpdateShutdownMsg();
    /// Lays out the exceptions row: the Warning light, the shutdown text and the move problem side by side.
    void placeExceptionTexts();
    // inputs
    void m_fldInA_UpdateView();
    void UpdateInputBLed();
    void UpdateInputLabels();
    void m_opMode_UpdateView();
    void RequestInputFuncsRefresh();
    void UpdateInputWarningsProc();
    QString BuildInputWarningText(bool isA) const;
    void UpdatePowerSourceTip();
    // readouts
    void m_busVMeas_ContentChanged();
    void m_rmsPeak_ContentChanged(netlib::ValueObj* newVal);
    void ResetRmsPeak();
    void UpdatePosnDisplay();
    void zeroPosition();
    // refresh
    void UpdateOnlineLbl();
    void RequestMonFrameUpdate();
    void cursorDifferenceStep();
    /// The position, velocity and bus readouts (with their units' captions).
    void readoutsStep();
    // enabling
    void FormActivate(bool enable);
    void activateChildren(QWidget* container);

    // The oscilloscope's part of binding and of the tick.
    void bindOscilloscope(netlib::PhysDriveObj* theNode);
    void oscilloscopeStep();
    /// A node is bound and answers.
    bool nodeOnline() const;

    template <class Obj, class Signal, class Slot>
    void sink(QPointer<Obj>& member, Obj* obj, Signal signal, Slot slot);

    // -- controls ------------------------------------------------------------------
    QFrame* ScopeFrame = nullptr;
    QFrame* MotorStatusFrame = nullptr;
    QFrame* StatusLightsFrame = nullptr;
    osc::ScopeOscilloscope* m_osc = nullptr; ///< the scope and advanced sections, with their buttons
    std::unique_ptr<osc::OscProfile> m_profile; ///< the node's scope settings as the oscilloscope sees them
    QLabel* FWwarnLbl = nullptr;
    controls::LEDcontrol* inputLed[2] = {nullptr, nullptr};
    QLabel* inALbl = nullptr;
    QLabel* inBLbl = nullptr;
    QLabel* inAWarn = nullptr;
    QLabel* inBWarn = nullptr;
    QLabel* inAWarnBorder = nullptr;
    QLabel* inBWarnBorder = nullptr;
    QLabel* inALblChart = nullptr; ///< the strip chart's row labels (the oscilloscope's), written here
    QLabel* inBLblChart = nullptr;
    QLabel* OnlineLbl = nullptr;
    QLabel* PosnMeasLbl = nullptr;
    QLabel* PosUnitLbl = nullptr;
    QLabel* VelMeasLbl = nullptr;
    QLabel* VelUnitLbl = nullptr;
    QLabel* BusMeasLbl = nullptr;
    QLabel* BusVoltsLbl = nullptr;
    controls::ARProgressBar* RMSlevelLbl = nullptr;
    QLabel* RMSpeakLbl = nullptr;
    QFrame* RMSpeakLine = nullptr;
    QLabel* ExcStatusLbl = nullptr;
    QLabel* StatLblTrqSat = nullptr;
    QLabel* StatLblVoltSat = nullptr;
    QLabel* StatLblOvrSpd = nullptr;
    QLabel* StatLblOvrTmp = nullptr;
    QLabel* StatLblWarn = nullptr;
    QLabel* StatLblHrdStp = nullptr;
    QLabel* shutdownLbl = nullptr;
    QLabel* MoveProbLbl = nullptr;
    controls::SSCommand* StatusLegendCmd = nullptr;

    // -- panel-wide state -------------------------------------------------------------
    panels::ScopePanelEvents m_events;
    QPointer<netlib::NetLib> m_theNet;
    QPointer<netlib::PhysDriveObj> m_theNode;
    QPointer<netlib::AppEvents> m_zuqAppEvts;
    QPointer<netlib::DrvEvents> m_drvEvts;
    QPointer<netlib::NetSupervisor> m_netSupervisor;
    netlib::ScopeObj* m_ownScope = nullptr; ///< the panel's own container while no node's is bound
    QPointer<netlib::ScopeObj> m_scope;
    QPointer<netlib::DataAcq> m_dataAcq;
    bool m_enabled = false;
    bool m_foundExar = false;
    bool m_initializing = false;
    bool m_released = false;
    bool m_attached = false; ///< from AttachControl to ReleaseControl
    bool m_updatingUI = false;
    QList<uitools::HotKeyObj*> m_hotKeys;
    QPointer<uitools::HotKeyObj> m_hkMonF3, m_hkMonF4, m_hkMonF5, m_hkMonF6;
    bool m_driveStateChanged = false;
    int m_lastHostHeight = -1; ///< the height the host heard last (twips)
    std::optional<int> m_room; ///< the height the host has for the panel (pixels); none: no limit
    std::int32_t m_traceMask = 0; // no operation of the panel sets it

    // -- bound node objects -------------------------------------------------------------
    QHash<const void*, QMetaObject::Connection> m_sinks;
    QPointer<netlib::LockLevelObj> m_appLock;
    QPointer<netlib::MonitorPortObj> m_monPort;
    QPointer<netlib::ValueObj> m_posnMeas, m_velMeas, m_rmsLvlSlow, m_rmsLvl, m_rmsPeak, m_busVMeas;
    QPointer<netlib::ValueObj> m_inputActions, m_xpsAtHome, m_xpsInLimPos, m_xpsInLimNeg, m_xpsTrqLimPos,
        m_xpsTrqLimNeg, m_pwrReg, m_alertReg;
    QPointer<netlib::FieldObj> m_pwrType, m_pwrLogicPwrPresent, m_fldDisabled, m_fldShutdown, m_fldInA, m_fldInB,
        m_fldStepsActive, m_fldQuadMode, m_trqSatWarnFld, m_voltSatWarnFld, m_ovrSpdWarnFld, m_ovrTmpWarnFld,
        m_ovrTmpStatorWarnFld, m_bufUnderrunAlertFld, m_zeroBoundsAlertFld, m_limitBoundsAlertFld, m_rangeAlertFld,
        m_fldOptimizerRunning, m_opMode, m_invDir;

    // -- request flags and remembered values --------------------------------------------
    bool m_readoutsDirty = false;
    /// The bus voltage's text formatted when the value changed, shown by the next tick.
    QString m_busVoltsPending;
    bool m_busVoltsChanged = false;
    bool m_alertsChanged = false;
    bool m_inputFuncsChanged = false;
    bool m_inputFuncsDeferred = false;
    bool m_pwrChanged = false;
    double m_lastPosn = 0;
    double m_lastVel = 0;
    QString m_busVoltsText;
    /// The whole shutdown text (the label may show it shortened).
    QString m_shutdownText;
    bool m_posnZeroable = false;
    scopepanel::HeldLight m_trqSat, m_voltSat, m_ovrSpd, m_ovrTmp;
    std::int16_t m_moveProbTicks = 0;
    bool m_moveProbShown = false;
    /// The values at the two cursors (none: the cursor shows no value); the
    /// oscilloscope's cursor readouts keep them.
    std::optional<double> m_cursorValueX1, m_cursorValueX2;
    scopepanel::CursorDifference m_cursorDelta;
    QLabel* CursorsYLbl = nullptr; ///< the oscilloscope's, written here
};

} // namespace panels
