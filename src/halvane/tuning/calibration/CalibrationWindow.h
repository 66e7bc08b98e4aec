#pragma once
// The one base of the two calibration windows: Configure and Abort, the status line,
// the procedure made anew at every attach and driven from the network's TimerTick,
// and the rule that no way out of the window leaves a run going: attaching again,
// releasing and closing the window each abort a running procedure (the motor is
// disabled) before it is dropped.
//
// A window gives its procedure (makeProcedure), binds what it shows to it after the
// attach (bindProcedure) and lets go of the procedure's values before it is dropped
// (unbindProcedure).
//
// An entry one of the window's editors refused stays in view, with its reason in the
// label of refused entries under the editors (the window places makeRefusedLabel), and
// Configure stays off until the entry is corrected or dropped with Esc.

#include "halvane/windowkit/SetupDialog.h"
#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/calibration/CalibrationSteps.h"

#include <memory>

class QLabel;
class QPushButton;

namespace halvane {

class CalibrationProcedure;
class LiveWindowLink;

class CalibrationWindow : public SetupDialog, public JournalWindow {
    Q_OBJECT
public:
    ~CalibrationWindow() override;

    LiveWindowLink& live() const { return *m_live; }

    QPushButton* cmdConfigure = nullptr;
    QPushButton* cmdAbort = nullptr;
    /// How the run stands, or how the last one ended.
    QLabel* lblStatus = nullptr;

    /// The program's journals, for every procedure made from now on (and the present one while
    /// it is idle).
    void setJournals(MotorJournals* journals) override;

    void cmdConfigure_Click();
    void cmdAbort_Click();

protected:
    CalibrationWindow(const QString& typeName, const QString& configureCaption, const QString& abortCaption,
                      QWidget* parent);

    /// A new procedure, not yet bound.
    virtual std::unique_ptr<CalibrationProcedure> makeProcedure() = 0;
    /// After the attach has bound the new procedure to the node.
    virtual void bindProcedure() {}
    /// Before the procedure goes: controls bound to its values let go of them.
    virtual void unbindProcedure() {}
    CalibrationProcedure* calibration() const { return m_procedure.get(); }
    /// The status line shows the procedure as it is now.
    void showStatus();
    /// The window is tall enough for every line of the status.
    void fitStatus();

    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) final;
    void ReleaseNodeRefs() override;
    bool commit() override { return true; }

private:
    void m_zuqAppEvts_TimerTick();
    void dropProcedure();
    /// Configure follows the editors' refused entries.
    void followRefusals();
    void updateConfigure();

    LiveWindowLink* m_live = nullptr;
    std::unique_ptr<CalibrationProcedure> m_procedure;
    MotorJournals* m_journals = nullptr;
    calib::StatusLine m_status;
};

} // namespace halvane
