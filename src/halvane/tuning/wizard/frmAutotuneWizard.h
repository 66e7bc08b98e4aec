#pragma once
// The tuning wizard (Setup > Auto-tune...): leads the user through the safety
// warning, the torque limit, the mechanical limits, the auto-tune area (shown by
// hand, or under power with Ctrl held as the dead-man key), a summary, the run
// with its Run, Pause and ESC buttons, and the finish (jog if wanted, disable,
// optionally on to the motor identity). Shutdown, Enable-input and lost-connection
// pages take over when the motor needs it.
//
// This is the window: it shows a WizardController, which does all of the above
// without one (steps, supervision, run control, motion, keys). The window builds
// the pages (WizardPages, texts in WizardTexts), hands the user's choices and
// button presses to the controller, shows its screen whenever it changes, lays
// itself out for the page, and asks before closing where progress would be lost.
//
// The wizard ends with one exit code to the tuner's WizardExit, sent after the
// close was confirmed: 5 Finish with the motor-identity box ticked, 1 Finish, 4
// Back on the first page, else 1 after a completed run and 0 otherwise.

#include "halvane/main/ShellWindows.h"
#include "halvane/windowkit/SetupDialog.h"
#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/wizard/WizardController.h"
#include "halvane/tuning/wizard/WizardPages.h"

#include <functional>

namespace netlib {
class ValueObj;
}
namespace uitools {
class HotKeyObj;
}

namespace halvane {

class AutoTuner;
class jogAndSwInputs;

class frmAutotuneWizard : public SetupDialog, public TunerWindow, public JournalWindow, public WizardWindow {
    Q_OBJECT
public:
    explicit frmAutotuneWizard(QWidget* parent = nullptr);
    ~frmAutotuneWizard() override;

    // ---- what the main window calls ---------------------------------------------
    /// AutoTuneRef: the tuner whose runs the wizard drives; kept until the window goes.
    void setAutoTuneRef(AutoTuner* tuner) override { m_c.setAutoTuneRef(tuner); }
    /// The program's journals (JournalWindow), handed by the main window when it makes the wizard.
    void setJournals(MotorJournals* journals) override { m_c.setJournals(journals); }
    void NetRefs(netlib::PhysDriveObj*, netlib::NetLib*, AutoTuner*) override { notSupported("NetRefs"); }
    /// Closes the wizard as its close box does.
    void CloseWizard() override { close(); }
    /// Adds a key to the wizard's keys and registers it while the wizard holds the network object.
    void RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift = 0, bool allForms = false, int action = 0) {
        m_c.RegFKey(hk, keyCon, Shift, allForms, action);
    }

    // ---- the buttons, as the user reaches them --------------------------------------
    void cmdNext_Click() { m_c.next(); }
    void cmdBack_Click() { m_c.back(); }
    void CmdCancel_Click() { m_c.cancel(); }
    /// The 100 ms supervision.
    void Timer1_Timer() { m_c.tick(); }

    // ---- state, for the tests and the benchmarks -------------------------------------
    WizardController& controller() { return m_c; }
    WizardPages& ui() { return m_ui; }
    int step() const { return m_c.step(); }
    bool tuneComplete() const { return m_c.state().tuneComplete; }
    bool eStopped() const { return m_c.state().eStopped; }
    int stepBeforeShutdown() const { return m_c.state().stepBeforeShutdown; }
    WizardMotion& motion() { return m_c.motion(); }
    jogAndSwInputs* jogIo() const { return m_c.refs().jogIo; }
    AutoTuner* autoTuner() const { return m_c.tuner(); }
    netlib::ValueObj* jogVelocity() const { return m_c.refs().jogVelocity.get(); }
    uitools::HotKeyObj* hotKey(int index) const { return m_c.hotKey(index); }
    /// The supervision's last failure other than a lost connection (empty: none).
    QString tickError() const { return m_c.screen().tickError; }
    /// Where the supervision learns whether Ctrl is down (tests give their own).
    void setCtrlHeldSource(std::function<bool()> source) { m_c.setCtrlHeldSource(std::move(source)); }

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
    void connectControls();
    void takeChoices();
    void refresh();
    void bindEditors();
    void layoutWindow();
    void showTrqRefused();
    void closeWith(int exitCode);

    WizardController m_c;
    WizardPages m_ui;
    int m_pendingExit = -1;
    bool m_closing = false;
    bool m_refreshing = false;
    int m_shownStep = -1;
    int m_shownResult = 0; ///< the revision of the result shown
    QString m_shownAlert;  ///< the alert box's text as last set
};

} // namespace halvane
