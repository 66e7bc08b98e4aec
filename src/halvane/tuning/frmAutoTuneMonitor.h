#pragma once
// The auto-tune monitor ("Auto-Tune Monitor (Internal Use Only)"): the developer's bench
// on the main window's tuner. It writes the tuner's options from its check boxes,
// calls the tuner's run control and single tests from its buttons, edits the node's
// gains, the scope sampling, the move generator's analysis move and the tuner's
// thresholds, moves the motor to a typed position, and shows what the tuner reports:
// its debug log, the twelve results of the last analysed test, the run and tune state
// with the run's time, the captured scope data with its markers, the short-filtered
// trace, and the spectrum on a logarithmic axis with the resonance marker.
//
// Binding: the main window calls NetRefs(node, network, tuner) when it opens the window
// and after every node attach, NetRefs(null, null, null) when it lets its tool windows
// go. NetRefs keeps the references, writes the options into the tuner and binds the
// stimulus editors; the rest of the binding (the tuner bound to the node, the editors,
// a new position target) waits for the network's next TimerTick, as does the binding
// that a tuner NodeChange asks for. Without a network object, with no node at that tick,
// and at unload the window lets go of node, network and tuner (ClearRefs): its buttons
// and boxes then reach nothing, its editors no node.
//
// Start takes the tuner's snapshot and clears the node's exceptions only when the
// tuner is idle: pressed while a run is going it pauses or resumes that run, and the
// snapshot of the gains the run started from stays. Closing the window stops any run
// of the tuner, whoever started it.
//
// What it shows follows AutoTuneMonitorRules; the debug log is MonitorDebugLog.

#include "halvane/setup/SetupDialog.h"
#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/MonitorDebugLog.h"

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace controls {
class FieldRadioGrpEditor;
class NTGraph;
class ParamEditor;
} // namespace controls
namespace netlib {
class AppEvents;
class ValueObj;
} // namespace netlib

namespace halvane {

class AutoTuner;
class TunerSignals;
enum class TunerSetting : int;

class frmAutoTuneMonitor : public SetupDialog, public TunerWindow {
    Q_OBJECT
public:
    explicit frmAutoTuneMonitor(QWidget* parent = nullptr);
    ~frmAutoTuneMonitor() override;

    // ---- binding --------------------------------------------------------------
    /// Keeps node, network and tuner, writes the options into the tuner, binds the
    /// stimulus editors and asks for the binding at the next tick. Without a network:
    /// ClearRefs. A network but no node raises "Object variable not set" (the options
    /// are written by then; no binding is asked for).
    void NetRefs(netlib::PhysDriveObj* theNode, netlib::NetLib* theNet, AutoTuner* theAutoTuner) override;
    /// The monitor is handed the tuner by NetRefs only.
    void setAutoTuneRef(AutoTuner* tuner) override;
    /// Lets go of node, network, tuner and every editor's value.
    void ClearRefs();
    /// The node shown; setting it asks for a binding at the next tick.
    netlib::PhysDriveObj* NodeRef() const;
    void setNodeRef(netlib::PhysDriveObj* newRef);

    /// The window is bound by NetRefs, not by the attach protocol.
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;

    AutoTuner* autoTuner() const;
    netlib::NetLib* network() const;
    bool bindingRequested() const { return m_bindRequested; }
    bool bindingInProgress() const { return m_bindingInProgress; }
    bool pauseAfterPlot() const { return m_pauseAfterPlot; }
    bool pauseAfterResonance() const { return m_pauseAfterResonance; }
    const MonitorDebugLog& debugLog() const { return m_log; }
    /// The position target of the present binding (null before the first binding and after ClearRefs).
    netlib::ValueObj* positionTarget() const { return m_absPosn.get(); }

    // ---- controls ---------------------------------------------------------------
    QTabWidget* upperTabs = nullptr;
    QTabWidget* lowerTabs = nullptr;
    QLabel* lblRunState = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblTuneState = nullptr;
    QLabel* lblErrState = nullptr;
    QLabel* lblUserId = nullptr;
    QPushButton* cmdStartPause = nullptr;
    QPushButton* cmdStop = nullptr;
    QCheckBox* plotPauseChk = nullptr;
    QCheckBox* chkPauseResonance = nullptr;
    /// The fourteen option boxes, in the order of AutoTuneMonitorRules::optionBoxes().
    std::array<QCheckBox*, 14> optionChecks{};
    QCheckBox* optionCheck(const QString& name) const;

    /// Kv, Kp-out, Ki-out, Knv, Kfv, Kfa, Kip, Kii (parameters 1, 296, 298, 10, 4, 5, 7, 8).
    std::array<controls::ParamEditor*, 8> ParamItem{};
    /// "Scope Sampling" of parameter 170.
    std::array<controls::FieldRadioGrpEditor*, 1> FieldRadioGrps{};
    controls::ParamEditor* minStrokeTxt = nullptr;
    controls::ParamEditor* maxStrokeTxt = nullptr;
    controls::ParamEditor* resonThreshTxt = nullptr;
    controls::ParamEditor* minResonAmplTxt = nullptr;
    controls::ParamEditor* resonLowThreshTxt = nullptr;
    controls::ParamEditor* minResonAmplLowTxt = nullptr;
    controls::ParamEditor* FFTFiltLenTxt = nullptr;
    controls::ParamEditor* ResTrackingThreshDbTxt = nullptr;
    controls::ParamEditor* KvDetuneMarginTxt = nullptr;
    controls::ParamEditor* ResonHighFreqAmplAdjTxt = nullptr;
    controls::ParamEditor* StepResonStartRefCrossPctTxt = nullptr;
    controls::ParamEditor* ResonMinTrackAmplThreshTxt = nullptr;
    QLineEdit* FFTMinExpTxt = nullptr;
    QLineEdit* FFTMaxExpTxt = nullptr;
    controls::ParamEditor* stimAmplitudeTxt = nullptr;
    controls::ParamEditor* stimAccLimitTxt = nullptr;
    controls::ParamEditor* stimVelLimitTxt = nullptr;
    controls::ParamEditor* absPosnTxt = nullptr;

    QPushButton* cmdKvKpTest = nullptr;
    QPushButton* cmdFullTest = nullptr;
    QPushButton* cmdTuneTrq = nullptr;
    QPushButton* cmdIncrTrq = nullptr;
    QPushButton* cmdDecrTrq = nullptr;
    QPushButton* cmdResonMove = nullptr;
    QPushButton* cmdTestFFT = nullptr;
    QPushButton* cmdRollLogs = nullptr;
    QPushButton* cmdSaveTuneParams = nullptr;
    QPushButton* cmdPrintWaitCond = nullptr;
    QPushButton* cmdSetSpecMove = nullptr;
    QPushButton* cmdPosnStim = nullptr;
    QPushButton* cmdProfiledMove = nullptr;
    QPushButton* cmdMoveAbsPosn = nullptr;

    QPlainTextEdit* dbgText = nullptr;
    std::array<QLabel*, 12> lblTuneOutputData{};
    std::array<QLineEdit*, 12> txtTuneOutputData{};

    controls::NTGraph* VarMonitor = nullptr;
    controls::NTGraph* GraphFiltered1 = nullptr;
    controls::NTGraph* GraphFFT = nullptr;

    // ---- buttons --------------------------------------------------------------------
    void cmdStartPause_Click();
    void cmdStop_Click();
    void cmdKvKpTest_Click();
    void cmdFullTest_Click();
    void cmdTuneTrq_Click();
    void cmdIncrTrq_Click();
    void cmdDecrTrq_Click();
    void cmdResonMove_Click();
    void cmdSetSpecMove_Click();
    void cmdPosnStim_Click();
    void cmdProfiledMove_Click();
    void cmdTestFFT_Click();
    void cmdRollLogs_Click();
    void cmdSaveTuneParams_Click();
    void cmdPrintWaitCond_Click();
    void cmdMoveAbsPosn_Click();

    // ---- the tuner's events ---------------------------------------------------------
    void m_autoTune_DebugMessage(const QString& msgStr);
    void m_autoTune_StoppingForError(const QString& errMsg, const QString& enumState);
    void m_autoTune_PostATData(int index, const QString& labelTxt, const QString& valueTxt);
    void m_autoTune_UpdateRunState(int theState, const QString& stateStr);
    void m_autoTune_UpdateTuneState(const QString& enumStr, int progressPct, double elapsedSec);
    void m_autoTune_NodeChange(netlib::PhysDriveObj* theNode);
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

    /// Room for the tabs and the graphs.
    QSize sizeHint() const override { return {1040, 860}; }

protected:
    /// The form load: the option boxes' defaults written into a held tuner, the graph cursors.
    void resetDesign() override;
    /// Stops a held tuner's run, then ClearRefs.
    void unloadSteps() override;

private:
    void build();
    QWidget* buildStatusTab();
    QWidget* buildPresetsTab();
    QWidget* buildExpertTab();
    QWidget* buildDocumentTab();
    QPushButton* makeButton(const char* name, const QString& caption, void (frmAutoTuneMonitor::*handler)(),
                            const QString& toolTip = {});
    controls::ParamEditor* makeSettingEditor(const char* name, const QString& description,
                                             const QString& unit = {});

    void connectTuner(AutoTuner* tuner);
    void disconnectTuner();
    void m_zuqAppEvts_TimerTick();
    void BindToNode();
    void bindStimulus();
    void bindSettings();
    /// Each named option box's tuner option (or the two unidirectional ones) from the box.
    void writeOptions(const std::vector<const char*>& names);
    void optionClicked(int box);
    void pauseBoxClicked(QCheckBox* box, bool& flag);
    void runPreset(bool fullTest);
    /// A button's call of the held tuner (nothing without one; a failure skipped).
    void onTuner(const std::function<void(AutoTuner&)>& call);
    /// A graph of the scope data cleared, with one new trace, its caption and labels.
    static void newTimeTrace(controls::NTGraph* g, const QString& caption, const QString& yLabel);
    void startFromButton();
    void showRunState(int theState);
    /// The run of a tuner event handler: a failure is traced, never handed back to the tuner.
    void handle(const char* procedure, const std::function<void()>& body);

    QPointer<netlib::AppEvents> m_zuqAppEvts;
    QMetaObject::Connection m_tick;
    AutoTuner* m_autoTune = nullptr;
    QPointer<TunerSignals> m_tunerSignals;
    std::vector<QMetaObject::Connection> m_tunerConnections;
    bool m_bindRequested = false;
    bool m_bindingInProgress = false;
    bool m_pauseAfterPlot = false;
    bool m_pauseAfterResonance = false;
    bool m_cursorsMade = false;
    std::unique_ptr<netlib::ValueObj> m_absPosn;
    MonitorDebugLog m_log;
};

} // namespace halvane
