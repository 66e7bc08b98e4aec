#pragma once
// What both calibrations share about a run: its step (0 idle), result and error text,
// the capture it waits for, the user's scope settings, and the one end of every run.
//
// Every setting a run changes in the motor for its moves and searches is held in the
// motor's journal (MotorJournal) before the first write; the run declares what it keeps
// (the rotor offset found, the correction found or the abort's "not calibrated" mark)
// and end() puts everything else back: the enable request as the user had it (a motor the run
// enabled is disabled), the journal ended, the scope
// as the user had it. What the node could not take then (a pulled cable, a node off or
// refusing a write) waits in the journal and goes back on the first Update on which the
// node answers; a start on a motor with values not back is refused with their names.
//
// The journals are the program's (the tuner's, handed over by the window); a procedure
// used alone keeps journals of its own.

#include "halvane/foundation/PerformanceTimerObj.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/ScopeSettings.h"
#include "netlib/api/EditGuard.h"
#include "halvane/tuning/calibration/CalibrationSteps.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <initializer_list>
#include <memory>

namespace netlib {
class PhysDriveObj;
}

namespace halvane::calib {

/// Why a run under way on node cannot go on: "The motor was disabled during <during>", or
/// "The motor was stopped during <during>" (an E-stop, a shutdown), with the latched alerts;
/// empty while the motor is enabled and ready.
QString stoppedText(netlib::PhysDriveObj& node, const QString& during);

class CalibrationRun {
public:
    /// owner names the calibration in the journal and in messages ("The RO setup").
    /// owner names the procedure in messages ("The RO setup"); howToEnd says how the user ends it
    /// ("Abort in the RO setup window"), for another procedure's refusal.
    CalibrationRun(QString owner, QString howToEnd);
    ~CalibrationRun();

    /// The program's journals (null: none; the run refuses to start).
    void setJournals(MotorJournals* journals);
    /// The journal of node's motor (raises when no journals were given).
    MotorJournal& journal(netlib::PhysDriveObj& node);

    /// While it lasts the writes are the calibration's (its owner's, netlib::EditGuard): its start,
    /// abort and steps make one, so that it writes what it holds and no one else does.
    netlib::ProcedureWrites writes() const { return netlib::ProcedureWrites(m_owner); }
    /// Holds the enable request before the run enables the motor: every end, and the start after a
    /// program killed during the run, leaves it as the user had it (disabled when it was).
    void holdEnable(netlib::PhysDriveObj& node);
    /// Holds p in the node's journal before the run's first write of it.
    void hold(netlib::PhysDriveObj& node, int number);
    /// Holds the motion's move acceleration and velocity (P159, P161) before the run sets them.
    void holdMoveSettings(netlib::PhysDriveObj& node);
    /// Holds the move generator's type, distance, velocity and acceleration.
    void holdGenerator(netlib::PhysDriveObj& node);
    /// A start refused after it held parameters numbers lets go of them again (nothing was written),
    /// so that no procedure that never ran holds the motor.
    void letGo(netlib::PhysDriveObj& node, std::initializer_list<int> numbers);

    /// Why a run may not start on node: values of an earlier procedure are not back yet (tried
    /// once more first), or another procedure under way holds the motor's settings. Empty when
    /// it may: the journal is the run's from then on (claimed for its owner).
    QString startRefusal(netlib::PhysDriveObj& node);

    /// Ends the run: idle, result and text, no capture pending. When a run was going, the
    /// journal is ended (how: the enable request goes back with the rest, so the motor the run
    /// enabled is disabled) and the scope put back. True when a run was going.
    bool end(netlib::PhysDriveObj* node, long result, const QString& text, MotorJournal::End how);
    /// What the end could not put back, tried again while the node answers.
    void retry(netlib::PhysDriveObj* node);
    /// The watch every Update of a run keeps before its step: with motorWatched (the steps that
    /// need the motor enabled and ready) a motor switched off, reset or stopped under the run
    /// fails it (stoppedText for during); then a capture the run waits for holds the step up
    /// until it comes, and fails the run once captureTimer has run out. A failure is handed to
    /// fail with its text. True when the step may run now.
    bool watch(netlib::PhysDriveObj& node, bool motorWatched, const QString& during,
               const PerformanceTimerObj& captureTimer, const std::function<void(const QString&)>& fail) const;

    bool running() const { return state != 0; }

    long state = 0;
    long result = Finished;
    QString errText;
    bool capturePending = false;
    /// The user's scope settings while a run has them.
    ScopeSettings userScope;

private:
    QString m_owner;
    QString m_howToEnd;
    MotorJournals* m_journals = nullptr;
};

} // namespace halvane::calib
