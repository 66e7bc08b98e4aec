#pragma once
// The auto-tune monitor ("Auto-Tune Monitor (Internal Use Only)"): the developer's bench
// on the main window's tuner. The window shows its controller (AutoTuneMonitorController:
// binding, options, run control, the tuner's events and the graphs' plots) on the
// controls of AutoTuneMonitorForm, and hands the controls' clicks and entries to it. It
// keeps nothing of its own: labels, boxes, the debug log's text box and the three graphs
// follow the controller's signals (each graph gets the model's plot in one call and asks
// for one repaint, however many plots the tuner raised within a tick).
//
// Binding: the main window calls NetRefs(node, network, tuner) when it opens the window
// and after every node attach, NetRefs(null, null, null) when it lets its tool windows
// go; the controller does the rest (see there). Closing the window stops any run of the
// tuner, whoever started it, and lets go of node, network and tuner.

#include "halvane/windowkit/SetupDialog.h"
#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/monitor/AutoTuneMonitorController.h"
#include "halvane/tuning/monitor/AutoTuneMonitorForm.h"

namespace halvane {

class frmAutoTuneMonitor : public SetupDialog, public TunerWindow, public JournalWindow, public AutoTuneMonitorForm {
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
    /// The program's journals (JournalWindow): whether another procedure holds the motor.
    void setJournals(MotorJournals* journals) override { m_ctl.setJournals(journals); }
    /// Lets go of node, network, tuner and every editor's value.
    void ClearRefs() { m_ctl.ClearRefs(); }
    /// The node shown; setting it asks for a binding at the next tick.
    netlib::PhysDriveObj* NodeRef() const { return m_ctl.NodeRef(); }
    void setNodeRef(netlib::PhysDriveObj* newRef) { m_ctl.setNodeRef(newRef); }
    /// The window is bound by NetRefs, not by the attach protocol.
    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;

    AutoTuneMonitorController& controller() { return m_ctl; }
    const AutoTuneMonitorController& controller() const { return m_ctl; }
    AutoTuner* autoTuner() const { return m_ctl.autoTuner(); }
    netlib::NetLib* network() const { return m_ctl.network(); }
    bool bindingRequested() const { return m_ctl.bindingRequested(); }
    bool pauseAfterPlot() const { return m_ctl.pauseAfterPlot(); }
    const MonitorDebugLog& debugLog() const { return m_ctl.debugLog(); }
    /// The position target of the present binding (null before the first binding and after ClearRefs).
    netlib::ValueObj* positionTarget() const { return m_ctl.positionTarget(); }

    /// Room for the tabs and the graphs.
    QSize sizeHint() const override { return {1040, 860}; }

protected:
    /// The form load: the controller's defaults (written into a held tuner) shown.
    void resetDesign() override;
    /// Stops a held tuner's run, then ClearRefs.
    void unloadSteps() override { m_ctl.unload(); }

private:
    void connectControls();
    void connectController();
    void showStatus();
    /// The error line's whole text in its room, and in its tool tip.
    void showErrorText();
    void showOptions();
    void showLogEdit(const MonitorDebugLog::Edit& edit, bool replaced);
    void showPlot(AutoTuneMonitorPlots::Graph graph);
    void bindStimulus(netlib::ValueObj* distance, netlib::ValueObj* accel, netlib::ValueObj* vel);
    void bindEditors(const AutoTuneMonitorController::Binding& b);

    AutoTuneMonitorController m_ctl;
};

} // namespace halvane
