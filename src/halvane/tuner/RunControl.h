#pragma once
// Run control of the tuner: start, pause, resume and stop, the one-shot runs, the
// run and major states with their texts, the tick that drives the phases and the
// sequencer between them, the progress estimate, the two orderly ends of a run
// (stop and completion) with the node settings they put back, and the error stop.
//
// A run writes every temporary value through the motor's journal (MotorJournal),
// which holds the user's values and outlives the run: a second run on the motor
// continues it. Every end of a run ends the journal: a completion keeps the results
// of the phases that ran (PhaseInfo::results) and the bits the completion writes, a
// stop by the user the gains found so far (as found, whatever a later test left in
// them), an error nothing; everything else goes
// back, and the motor is left as enabled as it was before the run. What cannot go
// back because the node does not answer (a pulled cable, a silent node, a node in
// its reset) waits and goes back on the first tick on which the node answers again
// (or when it is bound again); the error message says so. A value the node refuses
// is tried again on every tick while its motor answers, whichever motor is bound,
// the error message names it, and no run starts on that motor until it has landed.
//
// A paused run watches its drive on every tick as a running one does: a stopped,
// shut down or lost drive ends it in ERROR, and it is never resumed on one. Every
// error message names the phase once ("Error tuning KvKp: ..."); a stop the user
// made with Esc or the red ESC says so ("Stopped by the user (ESC)"). Every run has a bound
// on its time (the motor's time, without pauses): the setting "AutoTune\Run Time
// Limit" in seconds, or when it holds no number above 0, twice the estimates of
// the run's phases plus ten minutes.
//
// Run states: 0 IDLE, 1 RUNNING, 2 COMPLETE, 3 PAUSED, 5 ERROR. The tick never
// waits; an error out of it ends the run in ERROR ("Connection to the motor lost"
// when the node stopped answering). The error box some phases ask for is shown by
// the tuner after the tick has returned (takeErrorBoxRequest).

#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/tuner/PhaseList.h"
#include "halvane/tuner/PhaseSequencer.h"
#include "halvane/tuner/TunerOptions.h"

#include <QtCore/QPointer>
#include <QtCore/QString>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class DriveStatus;
class PhaseContext;
class TunerSignals;

class RunControl : public PhaseHost {
public:
    /// A phase that has taken in more captures than this ends the run in ERROR: every search
    /// of a phase is bounded. Full runs on the six shipped loads take at most 70 captures in a
    /// phase (KV_KP on resonance-250; the others 24 or fewer), and a torque table built from
    /// Kip 1000 takes 91-265 (TRQ). KV_KP's own bound of 400 step tests, at most two captures
    /// each (the step and a resonance test between steps), stays below this and comes first.
    static constexpr unsigned long long kMaxCapturesPerPhase = 1000;
    /// The settings key of the bound on a run's time in seconds.
    static constexpr const char* kRunTimeLimitKey = "AutoTune\\Run Time Limit";
    /// The bound on the time of a run with these options: the setting, or the phases' default.
    double runTimeLimitSec(const TunerOptions& options) const;

    /// phases: the phases of a run, in its order (a major state the list has no phase for ends
    /// the run in ERROR).
    RunControl(PhaseContext& ctx, DriveStatus& status, TunerSignals& tunerSignals, PhaseList phases);
    ~RunControl() override;

    // -- public run control ---------------------------------------------------
    /// Starts a run, resumes a paused one, or pauses a running one. A run does not start while
    /// the motor's journal has values not back yet, or while another procedure (a calibration)
    /// holds settings in it (StartRefused names them); it writes nothing then.
    void StartTuning();
    /// Pauses a run under way; does nothing without one (idle, completed, stopped, ended in ERROR).
    void PauseTuning();
    /// Ends the run now and puts back the saved node settings and what the run set for its
    /// tests (keeps the gains found).
    void StopTuning();
    /// The user's stop (AutoTuner::StopTuning): StopTuning during a run; without a run, what a
    /// procedure outside a run wrote for the run to come (the wizard's area page) goes back.
    void stopByUser();
    /// The user gave the run up (AutoTuner::CancelTuning): the run ends and keeps nothing, the
    /// gains found so far go back with everything else; without a run, as stopByUser.
    void cancelByUser();
    /// Holds the user's values of the tuning parameters in the motor's journal before a run
    /// (values it holds already stay). A start that is refused lets go of them again. Called while
    /// a run is under way (Start or Run pressed to pause or resume it), it changes nothing the run
    /// holds: the results found so far stay the run's, as a later phase leaves them.
    void SaveTuning();
    /// A one-shot run: INIT, then that test alone.
    enum class OneShot { Trq, SpecMove, PosnStim, ProfMove };
    void startOneShot(OneShot which);
    /// Claims journal for the tuner (its runs, passes, one-shots and wizard pages); false, and
    /// nothing claimed, while another procedure holds settings in it.
    bool claimJournal(MotorJournal& journal);
    /// Claims the bound motor's journal for the tuner before a write outside a run (the wizard's
    /// area page); while another procedure holds settings in it, false and StartRefused says why.
    bool claimBoundMotor();
    /// Clears the node's alerts; true when the drive is ready afterwards.
    bool ClearAlert();
    /// The binding is about to change during a run: while the node answers, everything the run
    /// changed goes back into it, a motor INIT enabled is disabled and the run stops; a node
    /// that no longer answers ends the run in ERROR ("Connection to the motor lost: ...") and
    /// its values wait for the node to answer again.
    void endRunForUnbind();
    /// The node was reset under a run (running or paused): the run ends in ERROR ("Error tuning
    /// <phase>: Node reset during the run"); the journal's values go back once the node has
    /// finished its reset and answers (a reset keeps most of what the run wrote).
    void endRunForNodeReset();
    /// A node is bound: its motor's journal follows the node object; values it did not take
    /// back yet are named in the log (and tried again on the ticks).
    void nodeBound(netlib::PhysDriveObj* node);
    /// Some motor has values not back yet.
    bool putBackPending() const;
    /// Every motor's journal tries again what waits to go back (when its motor answers), and
    /// the user's scope set-up goes back once the node answers after the run.
    void retryPutBacks();
    /// The bound node is online and not resetting.
    bool nodeAnswers() const;

    /// A new binding: the iteration count starts again.
    void resetIteration() { m_iteration = 0; }
    /// One network tick.
    void tick();
    /// The error box was asked for during the last tick (the request is taken).
    bool takeErrorBoxRequest();
    /// The drive-state export was asked for during the last tick (the request is taken).
    bool takeExportRequest();
    /// The drive-state export: PollCfg (the polling interval) is 0 while
    /// ExportXML is raised and then put back; a node that does not answer is exported as
    /// it is. The run goes on whatever the export does.
    void ExportDriveState();

    int RunState() const { return m_runState; }
    int majorStateIndex() const { return m_majorState; }
    bool isPaused() const { return m_paused; }
    int progressPct() const { return m_progressPct; }
    /// "<major state>: <minor state>".
    QString TuneStateEnumStr() const { return m_majorStateStr + QStringLiteral(": ") + m_minorStateStr; }
    /// The message of the last error stop; cleared when a run starts.
    QString stopReason() const { return m_stopReason; }
    /// What the last completed one-shot kept in the motor ("Tune Trq kept Kip 10, Kii 20, Kr 0.02");
    /// cleared when a run starts.
    QString keptText() const { return m_keptText; }

    // -- PhaseHost ------------------------------------------------------------
    void setMinorState(const QString& name) override { m_minorStateStr = name; }
    QString minorState() const override { return m_minorStateStr; }
    QString majorState() const override { return m_majorStateStr; }
    int iteration() const override { return m_iteration; }
    void StopForError(const QString& errMsg, StopText text = StopText::OfThePhase) override;
    void AutoTuneErrorMsg() override { m_errorBoxPending = true; }
    bool IsAlertPresent() override;
    void ExportXML() override { m_exportRequested = m_exportPending = true; }
    bool exportPending() const override { return m_exportPending; }

    /// The error box's title and text.
    static QString errorBoxTitle();
    static QString errorBoxText();
    /// Seconds as "HH:MM:SS" (wrapping after a day).
    static QString timeOfDayText(double seconds);

private:
    void StateMachineTick();
    void runPhase(int state);
    int NextTuneState(int current);
    void SetRunState(int state);
    void CompleteTuning();
    void UpdateProgress();
    void restorePending();
    /// The start is refused with text (logged and told with StartRefused); no one-shot stays asked for.
    void refuseStart(const QString& text);
    /// Ends the run's journal: see MotorJournal::end.
    void endJournal(MotorJournal::End how);
    /// Why the drive stopped: the user's stop (ESC) or a shutdown.
    QString driveStopText() const;
    void raiseTuneState();
    /// The time since the last tick, to the watchdog: the time the motor had (its own clock; a
    /// simulated motor's falls behind when the program does) and the run's time.
    void passTime();
    /// The motor's own time (s), the run's time without a node.
    double motorTimeSec() const;
    /// The message of a node lost under a run: what happens to its gains and test settings.
    QString connectionLostText() const;
    /// What the motor refused to take back, for the messages.
    QString notBackText(const MotorJournal* journal) const;
    /// The error's message follows what it names as not back: once some of it went back, the
    /// message names only the rest (StopReasonChanged).
    void followNotBack();
    /// Why a run with this travel may not start (too short, or the motor outside it); empty when it may.
    QString startRefusal(double strokeMin, double strokeMax);
    /// msg as an error stop of the last phase that ran: "Error tuning KvKp: " and msg (Whole: msg
    /// as it stands).
    QString phaseText(const QString& msg, StopText text) const;
    /// SaveTuning's work: "Tuning Save", the tuning flags cleared, the tuning parameters held.
    /// newPass (before a run, or a new pass of a repeated run, which searches every gain anew): a
    /// result held already is under test from now on, so that a stop keeps the value found so far.
    /// Otherwise (a run that goes on) only what is not held yet is held.
    void holdTuningParams(bool newPass);
    /// A paused run whose drive stopped, shut down or went away ends in ERROR (true).
    bool endPausedRunOnDriveStop();

    PhaseContext& m_ctx;
    DriveStatus& m_status;
    TunerSignals& m_signals;
    PhaseList m_phases;
    PhaseSequencer m_sequencer;

    int m_runState = 0;
    int m_majorState = 0;
    QString m_majorStateStr;
    QString m_minorStateStr;
    bool m_phaseDone = false;
    bool m_paused = false;
    int m_iteration = 0;
    int m_progressPct = 0;
    int m_phaseStartPct = 0;
    double m_phaseStartSec = 0;
    bool m_errorStopped = false;
    QString m_stopReason;
    /// The error's message before it named what was not back, and what it names (empty: nothing).
    QString m_stopReasonBefore;
    QStringList m_namedNotBack;
    bool m_errorBoxPending = false;
    bool m_exportRequested = false;
    bool m_exportPending = false;
    bool m_inTick = false;
    unsigned long long m_phaseFirstCapture = 0;
    bool m_timeBaseSet = false;
    double m_lastRunSec = 0;
    double m_lastMotorSec = 0;
    /// What SaveTuning held for the next start (let go when that start is refused).
    QStringList m_snapshotKeys;
    /// Why the journal refused what SaveTuning held (it held none of it): the next start is refused
    /// with it.
    QString m_saveRefused;
    /// The journal of the motor the run started on.
    MotorJournal* m_runJournal = nullptr;
    /// The one-shot under way by its button's name ("Tune Trq"); empty for a run of the phases.
    QString m_oneShotName;
    QString m_keptText;
    /// "Kip 10" for each of params as the motor shows it now, then "Quellor Mode 1" for each of the
    /// completion's bits whose value before the run (before) differs from the motor's now.
    QString keptValues(const std::vector<int>& params, const std::vector<std::pair<int, double>>& before) const;
    /// The major state of the phase that ran last (the phase an error stop names).
    int m_phaseState = 0;
    /// The stop puts everything back as an error does (another motor attached).
    bool m_endAsError = false;
    /// The node is in its reset: nothing is written into it until it answers.
    bool m_resetWait = false;
    /// The motor's time this run (pass) has had, and its bound (s).
    double m_runMotorSec = 0;
    double m_runLimitSec = 0;
};

} // namespace halvane
