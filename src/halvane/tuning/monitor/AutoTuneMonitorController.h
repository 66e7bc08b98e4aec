#pragma once
// The auto-tune monitor without its window: the binding to node, network and tuner,
// the option boxes' states and what they write into the tuner, the run control and
// single tests behind the buttons, Move to Position, and what the tuner's events
// leave to be shown (run and tune state, time, why the last run stopped, the result
// rows, the debug log, the three graphs as plots). The window (frmAutoTuneMonitor)
// shows it and forwards its controls; tests drive it without any widget.
//
// Binding: NetRefs(node, network, tuner) keeps the references and writes the options
// into the tuner; the binding proper (the tuner bound to the node, the editors' values,
// a new position target) waits for the network's next TimerTick, as does the binding
// that a tuner NodeChange asks for. Without a network object, with no node at that tick
// and at unload the controller lets go of node, network and tuner (ClearRefs).
//
// Start takes the tuner's snapshot and clears the node's exceptions only when the tuner
// is idle: pressed while a run is going it pauses or resumes that run, and the snapshot
// of the gains the run started from stays. A failed save of the tuning document is told
// through the program's Dialogs.

#include "halvane/tuning/monitor/AutoTuneMonitorPlots.h"
#include "halvane/tuning/monitor/AutoTuneMonitorRules.h"
#include "halvane/tuning/monitor/MonitorDebugLog.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace netlib {
class AppEvents;
class NetLib;
class NetSupervisor;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class AutoTuner;
class MotorJournals;
class TunerSignals;

class AutoTuneMonitorController : public QObject {
    Q_OBJECT
public:
    using Graph = AutoTuneMonitorPlots::Graph;

    explicit AutoTuneMonitorController(QObject* parent = nullptr);
    ~AutoTuneMonitorController() override;

    // ---- binding --------------------------------------------------------------
    /// Without a network: ClearRefs. Otherwise keeps the node, the first network object
    /// with its event sources and the tuner, runs `load` (the window's first load, which
    /// writes the option defaults), writes the options and, with a node, asks for the
    /// binding at the next tick; a network without a node raises "Object variable not set".
    void NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net, AutoTuner* tuner,
                 const std::function<void()>& load);
    /// Lets go of node, network and tuner (released() tells the window).
    void ClearRefs();
    netlib::PhysDriveObj* NodeRef() const;
    /// Sets the node and asks for a binding at the next tick.
    void setNodeRef(netlib::PhysDriveObj* node);
    AutoTuner* autoTuner() const;
    /// The program's journals of the motors' temporary changes: the monitor asks whether another
    /// procedure holds the motor (null: none asked).
    void setJournals(MotorJournals* journals) { m_journals = journals; }
    netlib::NetLib* network() const;
    bool bindingRequested() const { return m_bindRequested; }
    bool bindingInProgress() const { return m_bindingInProgress; }

    /// What the window's editors are bound to by a binding (nullopt: a fetch that failed,
    /// the editor keeps what it had).
    struct Binding {
        std::array<std::optional<netlib::ValueObj*>, AutoTuneMonitorRules::kGains> gains{};
        std::optional<netlib::ValueObj*> scopeSampling;
        std::array<netlib::ValueObj*, AutoTuneMonitorRules::kSettingEditors> settings{};
        netlib::ValueObj* positionTarget = nullptr;
    };
    /// The position target of the present binding (null before the first and after ClearRefs).
    netlib::ValueObj* positionTarget() const { return m_absPosn.get(); }

    // ---- the form's load and unload ------------------------------------------------
    /// The boxes at their defaults (written into a held tuner), both pause flags off, the
    /// exponent texts as stored.
    void load();
    /// Stops a held tuner's run, then ClearRefs.
    void unload();

    // ---- option boxes, pause flags, exponent texts ------------------------------------
    bool option(std::size_t box) const { return m_options[box]; }
    /// A box set by the user or from code: the other direction cleared when one is now
    /// ticked, the box's option written into a held tuner.
    void setOption(std::size_t box, bool ticked);
    bool pauseAfterPlot() const { return m_pauseAfterPlot; }
    bool pauseAfterResonance() const { return m_pauseAfterResonance; }
    /// The pause boxes' clicks (ignored while a binding is in progress).
    void setPauseAfterPlot(bool on);
    void setPauseAfterResonance(bool on);
    QString minExpText() const { return m_minExp; }
    QString maxExpText() const { return m_maxExp; }
    void setExponentTexts(const QString& minExp, const QString& maxExp);

    // ---- the buttons --------------------------------------------------------------------
    void startPause();
    void stop();
    /// "Kv/Kp Test" (fullTest false) or "Full Test": the preset's boxes, then a run.
    void runPreset(bool fullTest);
    void tuneTrq();
    /// The torque-gain table one row up (-1: higher gains) or down (+1).
    void stepTrqGains(int delta);
    void resonanceMove();
    void findSpecMove();
    void capturePosnStim();
    void captureProfiledMove();
    void testFFT();
    void rollLogs();
    void saveTuning();
    void printWaitConditions();
    void moveToPosition();

    // ---- what is shown ----------------------------------------------------------------------
    /// The run-state look last shown (nullopt before any).
    const std::optional<AutoTuneMonitorRules::RunStateLook>& runStateLook() const { return m_runLook; }
    /// The tuner's state and progress; after the user's Stop ended a run, "Stopped by the user at"
    /// and where the run was, until the next run goes.
    QString tuneStateText() const { return m_tuneState; }
    QString timeText() const { return m_time; }
    /// Why the last run stopped in an error, or why a start was refused; empty once a run goes
    /// again, and a refusal for another procedure holding the motor once that one has ended.
    QString errorText() const { return m_error; }
    /// What the last one-shot test kept ("Tune Trq kept Kip 10, Kii 20, Kr 0.02"); empty once a run
    /// goes again.
    QString resultText() const { return m_result; }
    QString nodeText() const { return m_nodeText; }
    const MonitorDebugLog& debugLog() const { return m_log; }
    const controls::GraphPlot& plot(Graph g) const { return m_plots.plot(g); }

    // ---- the tuner's events (connected while a tuner is held) ----------------------------
    void m_autoTune_DebugMessage(const QString& msg);
    void m_autoTune_StoppingForError(const QString& errMsg, const QString& enumState);
    void m_autoTune_PostATData(int index, const QString& label, const QString& value);
    void m_autoTune_UpdateRunState(int state, const QString& stateStr);
    void m_autoTune_UpdateTuneState(const QString& enumStr, int progressPct, double elapsedSec);
    void m_autoTune_UpdateVariableScope(const QString& caption, const QString& yLabel, double yScale,
                                        const std::vector<netlib::AcqSampleRec>& samples, int lastIndex,
                                        double mark0, double mark1, double mark2, double mark3,
                                        double samplePeriodMs);
    void m_autoTune_UpdateFilteredScope1(const QString& caption, const QString& yLabel, double yScale,
                                         const std::vector<double>& data, int count, double samplePeriodMs);
    void m_autoTune_UpdateFilteredScope2(const QString& caption, const QString& yLabel, double yScale,
                                         const std::vector<double>& data, int count, double fromHz,
                                         double toHz, double binHz);
    void m_autoTune_UpdateScopeFFT(const std::vector<double>& spectrum, double sampleRateHz, double markerHz);

signals:
    /// Run state, tune state, time, error or node text changed.
    void statusChanged();
    /// A result row's label and value.
    void resultRow(int row, const QString& label, const QString& value);
    /// The lines the debug log gained and lost.
    void logEdited(const MonitorDebugLog::Edit& edit, bool replaced);
    void plotChanged(AutoTuneMonitorPlots::Graph graph);
    /// Option boxes, pause flags or exponent texts changed.
    void optionsChanged();
    /// The move generator's values for the stimulus editors (NetRefs).
    void stimulusBound(netlib::ValueObj* distance, netlib::ValueObj* accel, netlib::ValueObj* vel);
    void bound(const Binding& binding);
    /// Every editor lets go of its value.
    void released();

private:
    void connectTuner(AutoTuner* tuner);
    void disconnectTuner();
    void timerTick();
    void BindToNode();
    /// Each named box's option (or the two directions) written into a held tuner.
    void writeOptions(const std::vector<const char*>& names);
    void startRun(bool clearExceptions);
    void onTuner(const std::function<void(AutoTuner&)>& call);
    void showRunState(int state);
    /// A tuner event's work: a failure is traced, never handed back to the tuner.
    void handle(const char* procedure, const std::function<void()>& body);
    void pauseTuner(const char* procedure);
    /// The node's motor has values not back yet, or another procedure (a calibration) holds it.
    bool heldByAnother() const;

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::NetLib> m_net;
    QPointer<netlib::NetSupervisor> m_netSuper;
    QPointer<netlib::AppEvents> m_appEvents;
    QMetaObject::Connection m_tick;
    AutoTuner* m_tuner = nullptr;
    MotorJournals* m_journals = nullptr;
    QPointer<TunerSignals> m_tunerSignals;
    std::vector<QMetaObject::Connection> m_tunerConnections;
    bool m_bindRequested = false;
    bool m_bindingInProgress = false;
    bool m_pauseAfterPlot = false;
    bool m_pauseAfterResonance = false;
    /// A run of the tuner is going (running or paused) as its run states have told.
    bool m_runGoing = false;
    bool m_runTimed = false; ///< a run has started: "Time:" shows the run's time from then on
    std::vector<bool> m_options = std::vector<bool>(AutoTuneMonitorRules::optionBoxes().size());
    QString m_minExp;
    QString m_maxExp;
    std::unique_ptr<netlib::ValueObj> m_absPosn;
    std::optional<AutoTuneMonitorRules::RunStateLook> m_runLook;
    QString m_tuneState;
    QString m_time = QStringLiteral("00:00:00");
    QString m_error;
    /// The error line holds a start refusal for the motor being held (cleared once it is free).
    bool m_refusalWhileHeld = false;
    /// Stop was pressed while a run was going (inside the stop only).
    bool m_stopAsked = false;
    /// The last run ended by the user's Stop: the tune state says so until the next run.
    bool m_stoppedByUser = false;
    /// The tune state the run showed last.
    QString m_runTuneState;
    QString m_result;
    QString m_nodeText;
    MonitorDebugLog m_log;
    AutoTuneMonitorPlots m_plots;
};

} // namespace halvane
