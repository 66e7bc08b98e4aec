#pragma once
// The auto-tuner: the one object the main window owns and binds to the attached
// node. A thin facade over one class per concern: the persisted settings
// (TunerSettings), the binding (TunerBinding), run control with the tick and the
// phase sequencer (RunControl), the drive-status checks (DriveStatus), the log and debug output (TuningLog), the tuning document
// (TuningXml), the torque-gain table (TorqueGains), captures and moves
// (TunerCapture, TunerMoves), all reached by the phases through one PhaseContext.
// The motors' journals of temporary changes (MotorJournals) are the program's: the
// composition hands them to the tuner, which holds each run's changes there.
//
// The tuner has no timer of its own: it advances on the network library's
// TimerTick while it is bound. Its events are its signals (TunerSignals).

#include "halvane/tuner/AutoTuner.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/DriveStatus.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseList.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/RunControl.h"
#include "halvane/tuner/SavedNodeSettings.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerMoves.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuninglog/TuningLogEvents.h"
#include "halvane/tuner/TuningXml.h"

#include <QtCore/QMetaObject>

namespace halvane {

class toolAutoTune : public TunerSignals, public AutoTuner, private TuningLogEvents {
    Q_OBJECT
public:
    /// phases: the phase list the run goes through; journals: the program's journals of the
    /// motors' temporary changes, which outlive the tuner (both made by the composition).
    toolAutoTune(PhaseList phases, MotorJournals& journals, QObject* parent = nullptr);
    ~toolAutoTune() override;

    QString typeName() const { return QStringLiteral("toolAutoTune"); }

    // -- AutoTuner ------------------------------------------------------------
    TunerSignals* tunerSignals() override { return this; }
    void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net) override;
    void ClearRefs() override;
    void setEvents(AutoTunerEvents* events) override { m_events = events; }
    void SaveTuning() override;
    /// Every motor with values not back yet ("<motor>: P296, Optimizer Running").
    QStringList valuesNotBack() const override { return m_journals.notBack(); }
    void StartTuning() override;
    void PauseTuning() override;
    void StopTuning() override;
    void CancelTuning() override;
    bool ClearAlert() override;
    void TuneTrq() override { startOneShot(RunControl::OneShot::Trq); }
    void FindSpecMove() override { startOneShot(RunControl::OneShot::SpecMove); }
    void CapturePosnStimTracking() override { startOneShot(RunControl::OneShot::PosnStim); }
    void CaptureProfiledTracking() override { startOneShot(RunControl::OneShot::ProfMove); }
    int RunState() const override { return m_run.RunState(); }
    QString RunStateStr() const override { return {}; }
    QString TuneStateLastStr() const override { return {}; }
    QString TuneStateEnumStr() const override { return m_run.TuneStateEnumStr(); }
    QString stopReason() const override { return m_run.stopReason(); }
    const TuneResult& lastResult() const override { return m_work.result; }
    QString keptText() const override { return m_run.keptText(); }
    TunerOptions& options() override { return m_options; }
    netlib::ValueObj* setting(TunerSetting which) const override { return m_settings.object(which); }
    void SetInitGains() override;
    void AdjustTrqGains(int delta) override;
    void DebugPrint(const QString& dbgMsg) override { m_log.DebugPrint(dbgMsg); }
    void RollLogFiles() override { m_log.RollLogFiles(); }
    void PrintWaitConditions() override;
    void SaveTuningToXMLFile() override { m_xml.SaveTuningToXMLFile(m_work.result); }
    void FireWizardExit(int exitCode) override { Q_EMIT WizardExit(exitCode); }
    void PerformResonMove() override;
    void TestFFT() override;

    // -- the concerns, for tests and the tuning windows ---------------------------
    /// The journals the tuner was given.
    MotorJournals& journals() { return m_journals; }
    PhaseContext& context() { return m_ctx; }
    RunControl& runControl() { return m_run; }
    TuningXml& tuningXml() { return m_xml; }
    TorqueGains& torqueGains() { return m_torque; }
    /// The minimum resonance amplitude raised by the Kv detune margin.
    double detunedMinAmpl() const { return m_settings.detunedMinAmpl(); }

private:
    /// Starts one of the one-shot tests.
    void startOneShot(RunControl::OneShot which);
    /// A stop ends the resonance move too (it repeats until stopped, also without a run).
    void endResonMove();
    void m_zuqAppEvts_TimerTick();
    /// A reset of the bound node's network (state 2) ends a run that is under way or paused.
    void m_netSuper_NetworkChanged(netlib::NetAdapter* adapter, int state);
    void showErrorBox();
    /// The log's debug line, raised as the DebugMessage event.
    void debugLine(const QString& msg) override { Q_EMIT DebugMessage(msg); }

    /// The program's: it outlives the tuner.
    MotorJournals& m_journals;
    TunerOptions m_options;
    OneShotRequests m_oneShots;
    TunerTimers m_timers;
    TunerWatchdog m_watchdog;
    TuneWorkingValues m_work;
    SavedNodeSettings m_saved;
    TunerSettings m_settings;
    TuningLog m_log;
    TunerBinding m_binding;
    TorqueGains m_torque;
    TunerCapture m_capture;
    TunerMoves m_moves;
    DriveStatus m_status;
    TuningXml m_xml;
    PositionStepTest m_stepTest;
    /// A resonance move started outside a run (the monitor's button) may still be moving.
    bool m_resonMoveStarted = false;
    TestMoves m_testMoves{m_stepTest};
    PhaseContext m_ctx;
    RunControl m_run;
    AutoTunerEvents* m_events = nullptr;
    QMetaObject::Connection m_tick;
    QMetaObject::Connection m_kip;
    QMetaObject::Connection m_network;
};

} // namespace halvane
