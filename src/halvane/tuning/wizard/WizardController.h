#pragma once
// The tuning wizard without a window: its steps (Next, Back, Cancel and what each
// step does on entry), the run page's Run, Pause and ESC, the tuner's and the
// node's events, the hot keys (the Ctrl dead-man key of the powered set-area page,
// Ctrl or Alt with the keypad's plus and minus for the jogs of the disable page)
// and, through WizardSupervisor, the 100 ms supervision on the program's clock.
// It moves the motor through WizardMotion and holds the node through WizardRefs.
//
// A view shows it: it hands over the user's choices (WizardChoices), calls the
// buttons' members and shows screen() whenever changed() is raised. The controller
// asks the view to close with closeRequested; the view confirms the close (or not)
// and calls closed() once the window goes, which sends the one exit code.

#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuning/wizard/WizardJogSettings.h"
#include "halvane/tuning/wizard/WizardKeys.h"
#include "halvane/tuning/wizard/WizardMotion.h"
#include "halvane/tuning/wizard/WizardRefs.h"
#include "halvane/tuning/wizard/WizardRun.h"
#include "halvane/tuning/wizard/WizardScreen.h"
#include "halvane/tuning/wizard/WizardSteps.h"
#include "halvane/tuning/wizard/WizardSupervisor.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>

class QWidget;

namespace netlib {
class FieldObj;
class NetLib;
class NumberObj;
class PhysDriveObj;
} // namespace netlib
namespace platform {
class Clock;
}
namespace uitools {
class HotKeyObj;
}

namespace halvane {

class AutoTuner;
class MotorJournals;

class WizardController : public QObject, private WizardSupervisorHost {
    Q_OBJECT
public:
    explicit WizardController(QObject* parent = nullptr);
    ~WizardController() override;

    // ---- binding ----------------------------------------------------------------------
    /// The tuner whose runs the wizard drives; kept until the controller goes.
    void setAutoTuneRef(AutoTuner* tuner);
    AutoTuner* tuner() const override;
    /// The program's journals of the motors' temporary changes (a completed run keeps the motor
    /// enabled through them).
    void setJournals(MotorJournals* journals);
    /// Binds the node and shows the first page (0, 9 with the Enable input on, or 8 with a
    /// shutdown). A null node asks the view to close.
    void attach(netlib::NetLib* net, netlib::PhysDriveObj* node);
    /// Lets go of the node (the tuner stays): the run stops, the keys go.
    void release();
    bool attached() const { return m_attached; }
    /// The window the keys belong to (the dispatcher routes them by their window).
    void setKeyOwner(QWidget* owner) { m_keys.setOwner(owner); }
    /// Adds a key to the wizard's keys and registers it while the network object is held.
    void RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift = 0, bool allForms = false, int action = 0);
    void UnregisterHotKeys();
    /// The wizard's keys: 0 Ctrl (dead-man), 1 Ctrl+keypad plus, 2 Ctrl+keypad minus,
    /// 3 Alt+keypad plus, 4 Alt+keypad minus.
    uitools::HotKeyObj* hotKey(int index) const { return m_keys.key(index); }

    // ---- what the view shows and hands over ------------------------------------------------
    const WizardScreen& screen() const { return m_screen; }
    WizardChoices& choices() { return m_choices; }
    /// The load's designed state: every choice cleared, the first page.
    void reset();
    int step() const { return m_s.step; }
    const WizardState& state() const { return m_s; }
    WizardMotion& motion() { return m_motion; }
    const WizardRefs& refs() const { return m_refs; }
    netlib::PhysDriveObj* node() const override;

    // ---- the buttons ----------------------------------------------------------------------
    void next();
    void back();
    void cancel();
    void run();
    void pause();
    void eStop();
    /// Around the question whether the wizard may close: a running run pauses while it is
    /// open, and goes on when the wizard stays.
    bool pauseForQuestion() { return m_run.pauseForQuestion(); }
    void resumeAfterQuestion() { m_run.resumeAfterQuestion(); }
    /// The close was confirmed: what the question says is lost is lost (a run keeps nothing).
    void loseRun() { m_run.loseRun(); }
    void disable();
    /// The choices changed (a page's rules may follow at once).
    void choicesChanged() { emit changed(); }
    void setMaxSpeed(int rpm);
    /// A powered-move button pressed (ccw: the + way) or let go (uitools::endsWhenLetGo).
    void moveButton(bool ccw, bool down);
    /// A jog button (0 "-", 1 "+", 2 "-5x", 3 "+5x") pressed or let go (uitools::endsWhenLetGo), and
    /// losing the focus (a jog a Space started on it).
    void jogDown(int index);
    void jogUp();
    void jogFocusLost(int index);
    /// A hand-turn button of the by-hand page: one sixteenth of a revolution.
    void handTurn(bool ccw);
    /// The window lost the keyboard: a held key's release may never come.
    void keyboardLost();
    /// The dead-man key went down or up (acting only on the powered set-area page).
    void deadmanDown();
    void deadmanUp() override;
    /// A jog key went down (while its button is usable) or up (always ending the jog).
    void jogKey(int index, bool down);

    // ---- closing ----------------------------------------------------------------------------
    /// The window goes (the close was confirmed): whatever was asked and on every step, the
    /// drive leaves its Volts-Q mode.
    void closing();
    /// Sends the one exit code (exitCode < 0: the code of a close no button chose).
    void sendExit(int exitCode);

    /// The supervision, one tick (the clock runs it every 100 ms while the controller lives).
    void tick() { m_supervisor.tick(); }
    /// Where the supervision learns whether Ctrl is down (tests give their own).
    void setCtrlHeldSource(std::function<bool()> source) { m_ctrlHeld = std::move(source); }

signals:
    /// The screen changed.
    void changed();
    /// The wizard wants to close, with this exit code (-1: the code of a plain close).
    void closeRequested(int exitCode);
    /// The node was bound or let go (the view binds its editors to the new references).
    void bindingChanged();

private:
    // WizardSupervisorHost
    void ShowStep(int newStep, bool goingBack) override;
    bool ctrlHeld() const override { return m_ctrlHeld && m_ctrlHeld(); }
    bool runPaused() const override;
    void screenChanged() override { emit changed(); }
    void showAlertText() override;

    WizardSteps::State stepState() const;
    netlib::NumberObj* strokeSetting(TunerSetting which) const;
    void stepEntered(int newStep, bool goingBack);
    void fillSummary();
    void mechanicalLimitsDone();
    void clearShutdown();
    void connectNode();
    void SetEnable(bool enable);
    void amplifierChanged();
    void enableInputChanged(netlib::FieldObj* obj);

    WizardState m_s;
    WizardScreen m_screen;
    WizardChoices m_choices;
    WizardRefs m_refs;
    WizardMotion m_motion;
    WizardJogSettings m_jogSettings;
    WizardSupervisor m_supervisor;
    std::function<bool()> m_ctrlHeld;

    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::PhysDriveObj> m_node;
    bool m_attached = false;
    QList<QMetaObject::Connection> m_nodeConnections;

    WizardRun m_run;
    WizardKeys m_keys;

    platform::Clock* m_timerClock = nullptr;
    int m_timer = 0;
    /// A hold the journal refused while a page was entered (its text): ShowStep goes back and says so.
    QString m_refusedHold;
};

} // namespace halvane
