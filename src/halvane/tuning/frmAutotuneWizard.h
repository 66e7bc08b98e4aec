#pragma once
// The tuning wizard (Setup > Auto-tune...): leads the user through the safety
// warning, the torque limit, the mechanical limits, the auto-tune area (shown by
// hand, or under power with Ctrl held as the dead-man key), a summary, the run
// with its Run, Pause and ESC buttons, and the finish (jog if wanted, disable,
// optionally on to the motor identity). Shutdown, Enable-input and lost-connection
// pages take over when the motor needs it.
//
// - Pages and their rules: WizardPages (controls), WizardSteps (Next, Back,
//   Cancel and how each step shows), WizardTexts (texts).
// - A 100 ms supervision on the program's clock keeps the buttons current, tracks
//   the stroke shown on the set-area pages, advances a powered push and watches
//   the Enable input, the alerts and the connection (WizardSupervision's rules).
// - Motion (enable, powered pushes, the step-13 jog): WizardMotion.
// - Hot keys, registered with the network object while the wizard is attached:
//   Ctrl (the dead-man key on step 12; the window losing the keyboard counts as
//   its release), Ctrl or Alt with the keypad's plus and minus (the jogs of
//   step 13).
// - The tuner comes from the main window (setAutoTuneRef) and stays until the
//   window goes; the wizard hears its run state, progress, errors and refusals.
//
// The wizard ends with one exit code to the tuner's WizardExit, sent after the
// close was confirmed: 5 Finish with the motor-identity box ticked, 1 Finish, 4
// Back on the first page, else 1 after a completed run and 0 otherwise.

#include "halvane/setup/SetupDialog.h"
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/WizardMotion.h"
#include "halvane/tuning/WizardPages.h"
#include "halvane/tuning/WizardSteps.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <functional>
#include <memory>

namespace netlib {
class FieldObj;
class NumberObj;
class ValueObj;
} // namespace netlib
namespace platform {
class Clock;
}
namespace uitools {
class HotKeyObj;
}

namespace halvane {

class AutoTuner;
class jogAndSwInputs;

class frmAutotuneWizard : public SetupDialog, public TunerWindow {
    Q_OBJECT
public:
    explicit frmAutotuneWizard(QWidget* parent = nullptr);
    ~frmAutotuneWizard() override;

    // ---- what the main window calls ---------------------------------------------
    /// AutoTuneRef: the tuner whose runs the wizard drives; kept until the window goes.
    void setAutoTuneRef(AutoTuner* tuner) override;
    void NetRefs(netlib::PhysDriveObj*, netlib::NetLib*, AutoTuner*) override { notSupported("NetRefs"); }
    /// Closes the wizard as its close box does.
    void CloseWizard() override;
    /// Adds a key to the wizard's keys and registers it while the wizard holds the network object.
    void RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift = 0, bool allForms = false, int action = 0);

    // ---- the buttons and handlers, as the user reaches them --------------------------
    void cmdNext_Click();
    void cmdBack_Click();
    void CmdCancel_Click();
    void startCmd_Click();
    void pauseCmd_Click();
    void eStopCmd_Click();
    void disableCmd_Click();
    /// The 100 ms supervision.
    void Timer1_Timer();
    /// A shutdown is latched (an alert that stops the motor, or "User Stop").
    bool IsShutdownPresent();
    /// Shows the node's alerts on the shutdown page.
    void BuildAlertText();

    // ---- state, for the tests and the benchmarks -------------------------------------
    WizardPages& ui() { return m_ui; }
    int step() const { return m_step; }
    bool tuneComplete() const { return m_tuneComplete; }
    bool eStopped() const { return m_eStopped; }
    bool posDirAllowed() const { return m_posDirAllowed; }
    bool negDirAllowed() const { return m_negDirAllowed; }
    int stepBeforeShutdown() const { return m_stepBeforeShutdown; }
    WizardMotion& motion() { return m_motion; }
    jogAndSwInputs* jogIo() const { return m_jogIo; }
    AutoTuner* autoTuner() const { return tuner(); }
    netlib::ValueObj* jogVelocity() const { return m_jogVelocity.get(); }
    /// The wizard's keys: 0 Ctrl (dead-man), 1 Ctrl+keypad plus, 2 Ctrl+keypad minus,
    /// 3 Alt+keypad plus, 4 Alt+keypad minus.
    uitools::HotKeyObj* hotKey(int index) const;
    /// Where the supervision learns whether Ctrl is down (tests give their own).
    void setCtrlHeldSource(std::function<bool()> source) { m_ctrlHeld = std::move(source); }
    /// The supervision's last failure other than a lost connection (empty: none).
    QString tickError() const { return m_tickError; }

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;
    void unloadSteps() override;
    bool commit() override { return true; }
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // pages and navigation
    WizardSteps::State state() const;
    /// The tuner's StrokeMin or StrokeMax value (null without a bound tuner).
    netlib::NumberObj* strokeSetting(TunerSetting which) const;
    void ShowStep(int newStep, bool goingBack);
    void stepEntered(int newStep, bool goingBack);
    void layoutWindow();
    void FillSummary();
    void mechanicalLimitsDone();
    void clearShutdown();
    void closeWith(int exitCode);
    void UnloadSelf();
    // binding and sinks
    void bindNode(netlib::PhysDriveObj* node);
    void bindJogVelocity();
    void connectTuner();
    void m_autoTuner_UpdateRunState(int theState);
    void m_autoTuner_UpdateTuneState(const QString& enumStr, int progressPct);
    void m_autoTuner_StoppingForError(const QString& errMsg);
    void m_autoTuner_StartRefused(const QString& text);
    void m_fldDisabled_UpdateView();
    void m_fldEnableReq_UpdateView(netlib::FieldObj* obj);
    void MaxSpeedScroll_Change(int value);
    void showTuneState(const QString& text, bool error);
    // supervision
    void supervise();
    /// powered: the motor is enabled (only then does travel on the powered page count).
    void superviseSetArea(bool powered);
    bool IsAlertShutdown();
    void showTickError(const QString& text);
    // keys, moves and jogs
    void SetupHotKeys();
    void registerHotKeys();
    void UnregisterHotKeys();
    void deadmanDown();
    void deadmanUp();
    void jogKey(int gateButton, int index, bool down);
    void jogCmd_MouseDown(int index);
    void jogCmd_MouseUp();
    void jogCmd_LostFocus(int index);
    void moveButton(bool ccw, bool down);
    void handCmd_Click(bool ccw);
    void showTrqRefused();
    void SetEnable(bool enable);
    void trace(const QString& text) const;

    WizardPages m_ui;
    WizardMotion m_motion;
    platform::Clock* m_timerClock = nullptr;
    int m_timer = 0;

    /// The tuner while it lives (its events' object goes with it).
    AutoTuner* tuner() const { return m_tunerAlive ? m_autoTuner : nullptr; }
    AutoTuner* m_autoTuner = nullptr;
    QPointer<QObject> m_tunerAlive;
    QList<QMetaObject::Connection> m_tunerConnections;

    // node bindings
    bool m_attached = false;
    QPointer<netlib::ValueObj> m_statusReg, m_posnVal, m_trqLimitVal, m_countsPerRevVal, m_enableReqVal;
    QPointer<netlib::ValueObj> m_alertReg, m_param381Val, m_param70Val;
    QPointer<netlib::FieldObj> m_fldEnableReq, m_fldUserStop, m_fldVoltsQ, m_fldStopWhenNeg, m_fldStopWhenPos;
    QPointer<netlib::FieldObj> m_fldOpMode, m_fldDisabled;
    QList<QMetaObject::Connection> m_nodeConnections;
    double m_savedOpMode = 0;
    double m_startPosn = 0;
    double m_minStroke = 0, m_minStroke2 = 0, m_fourRevs = 0, m_fiftyRevs = 0;
    std::unique_ptr<netlib::ValueObj> m_jogVelocity;
    jogAndSwInputs* m_jogIo = nullptr;
    bool m_attaching = false;
    bool m_alertChanged = false;

    // navigation state
    int m_step = -1;
    int m_stepBeforeEnabled = 0;
    int m_stepBeforeShutdown = 0;
    bool m_enableBeforeShutdown = false;
    bool m_tuneComplete = false;
    bool m_eStopped = false;
    int m_setAreaMode = -1;
    bool m_posDirAllowed = true;
    bool m_negDirAllowed = true;

    // closing
    int m_pendingExit = -1;
    bool m_closing = false;
    bool m_starting = false;
    bool m_stateIsError = false;

    // keys
    QList<uitools::HotKeyObj*> m_hotKeys;
    uitools::HotKeyObj* m_hkDeadman = nullptr;
    uitools::HotKeyObj* m_hkJogPlus = nullptr;
    uitools::HotKeyObj* m_hkJogMinus = nullptr;
    uitools::HotKeyObj* m_hkJogPlus5x = nullptr;
    uitools::HotKeyObj* m_hkJogMinus5x = nullptr;
    bool m_keysRegistered = false;

    QString m_tickError;
    /// Whether Ctrl is down now (the keyboard's state, asked of the platform).
    std::function<bool()> m_ctrlHeld;
    /// The motor was enabled at the last look on the powered page.
    bool m_wasPowered = false;
};

} // namespace halvane
