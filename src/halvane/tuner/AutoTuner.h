#pragma once
// The tuner as the main window and the tuning windows use it: its binding to the
// node, run control, one-shot tests, options, persisted settings, the torque-gain
// step, the log and the tuning document, and its events (tunerSignals: delivered
// synchronously on the UI thread, inside the tuner's call that raised them).

#include "halvane/tuner/TunerSetting.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace netlib {
class NetLib;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class AutoTunerEvents;
class TuneResult;
class TunerSignals;
struct TunerOptions;

class AutoTuner {
public:
    virtual ~AutoTuner() = default;
    /// The tuner's events.
    virtual TunerSignals* tunerSignals() = 0;
    /// The node to tune (null: none, as ClearRefs) and the network object. Binding another
    /// node during a run stops the run first.
    virtual void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) = 0;
    /// Stops any run and drops the binding.
    virtual void ClearRefs() = 0;
    /// Where the tuner's events for the main window go (null: nowhere).
    virtual void setEvents(AutoTunerEvents* events) = 0;

    // -- run control ----------------------------------------------------------
    /// Holds the user's values of the tuning parameters in the motor's journal before a run
    /// (values the journal holds already stay the user's).
    virtual void SaveTuning() = 0;
    /// Every motor with values not back yet, one line each ("<motor>: P296, Optimizer
    /// Running"); the program says so when it closes with any.
    virtual QStringList valuesNotBack() const = 0;
    /// Starts a run (INIT, then the selected phases), resumes a paused one, or pauses a running one.
    virtual void StartTuning() = 0;
    virtual void PauseTuning() = 0;
    /// Ends the run and puts back the node settings it changed; the gains found so far stay.
    /// Without a run, what was written for the run to come (the wizard's area page) goes back.
    virtual void StopTuning() = 0;
    /// Ends the run and keeps nothing of it: the gains found so far go back with everything else
    /// (the tuning wizard closed during a run, its question "All auto-tuning progress and settings
    /// will be lost" answered Yes). Without a run, as StopTuning.
    virtual void CancelTuning() = 0;
    /// Clears the node's alerts; true when the drive is ready afterwards.
    virtual bool ClearAlert() = 0;
    /// One-shot runs: INIT, then the torque-gain table, the analysis-move search, the
    /// position-stimulus tracking capture or the profiled-move tracking capture.
    virtual void TuneTrq() = 0;
    virtual void FindSpecMove() = 0;
    virtual void CapturePosnStimTracking() = 0;
    virtual void CaptureProfiledTracking() = 0;
    /// 0 IDLE, 1 RUNNING, 2 COMPLETE, 3 PAUSED, 5 ERROR.
    virtual int RunState() const = 0;
    /// Always empty (listeners derive their texts from RunState).
    virtual QString RunStateStr() const = 0;
    virtual QString TuneStateLastStr() const = 0;
    /// "<major state>: <minor state>".
    virtual QString TuneStateEnumStr() const = 0;
    /// Why the last run ended in ERROR (the text its StoppingForError carried); empty before
    /// any run failed and from the start of the next run.
    virtual QString stopReason() const = 0;
    /// What the last run that took its result steps gave (the gains before and after, the two
    /// steps); complete() only once the run got to its end.
    virtual const TuneResult& lastResult() const = 0;
    /// What the last completed one-shot test kept in the motor ("Tune Trq kept Kip 10, Kii 10,
    /// Kr 0.02"); empty from the start of the next run.
    virtual QString keptText() const { return {}; }

    // -- options and settings -------------------------------------------------
    /// The options of the next runs (setting one does nothing else).
    virtual TunerOptions& options() = 0;
    /// A persisted setting's value object (new at every binding; null before the first).
    virtual netlib::ValueObj* setting(TunerSetting which) const = 0;

    // -- gains, log, document, wizard -----------------------------------------
    /// Writes the start gains of a fresh tuning.
    virtual void SetInitGains() = 0;
    /// Steps the torque-gain table's row by delta (+1 lower gains, -1 higher) and writes it.
    virtual void AdjustTrqGains(int delta) = 0;
    /// One trace line and the DebugMessage event.
    virtual void DebugPrint(const QString& dbgMsg) = 0;
    /// Shifts the tuning log files one place (the next line starts a new file).
    virtual void RollLogFiles() = 0;
    /// Debug lines of the wait flags.
    virtual void PrintWaitConditions() = 0;
    /// Writes the node's tuned values into the tuning document and saves it.
    virtual void SaveTuningToXMLFile() = 0;
    /// Raises WizardExit(exitCode) (the wizard calls it as it closes).
    virtual void FireWizardExit(int exitCode) = 0;
    /// The auto-tune monitor's resonance move (a run that is not paused is paused first).
    virtual void PerformResonMove() = 0;
    /// The FFT self-test: a synthetic capture of 100 and 200 Hz lines, plotted.
    virtual void TestFFT() = 0;
};

} // namespace halvane
