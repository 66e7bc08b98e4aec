#pragma once
// How the tuning wizard moves the motor, without a window:
// - the enable request (through jogAndSwInputs for a node of type 95, else the
//   node's own);
// - the powered pushes of "Set Auto-Tune Area Under Power": while the dead-man
//   key is held the motor is enabled; a press of CW or CCW switches the drive to
//   its Volts-Q command mode and ramps the command up by 10 per second, never above
//   the ceiling; while the speed is above "Max Speed" the command comes back down by
//   10 per second (not past 0), so the push keeps the axis near that speed; a release
//   brakes at 100 per second against the motion and ends the move when the velocity
//   reaches zero;
// - the velocity jog of "Disable Brixel" at the jog speed times 1 or 5.
//
// Every temporary change of a push goes through the motor's journal (MotorJournal.h):
// before its first write the push holds the enable request, the three Volts-Q fields
// and parameter 381 (those the node has) for the tuner, as "the tuning wizard's push
// under power"; once the page has written them back it lets go of what is back at the
// value held, and what is not goes back by the journal (also after a program killed
// mid-push). A push the journal refuses (another procedure holds the motor, or values
// wait to go back) writes nothing.
//
// The window decides on which step each of these may act. A failing call is
// passed over and the next statement runs, except in SetEnable and in the ramp's
// tick, whose errors reach the caller.

#include "halvane/foundation/PerformanceTimerObj.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace netlib {
class FieldObj;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class jogAndSwInputs;
class MotorJournals;

class WizardMotion {
public:
    /// What the motion needs of the node. The Volts-Q fields and parameters 70 and 381
    /// stay bound after release, so a closing window can still switch the mode off.
    struct Refs {
        netlib::PhysDriveObj* node = nullptr;
        jogAndSwInputs* jogIo = nullptr;       ///< null: the node's own enable request
        netlib::ValueObj* voltsQCmd = nullptr; ///< parameter 381; null: no powered moves
        netlib::ValueObj* velocity = nullptr;  ///< parameter 70
        netlib::FieldObj* voltsQMode = nullptr;
        netlib::FieldObj* stopWhenPositive = nullptr;
        netlib::FieldObj* stopWhenNegative = nullptr;
    };
    void bind(const Refs& refs);
    /// Lets go of the node and the enable object (the Volts-Q references stay).
    void release();

    /// The program's journals, in which a push holds what it changes (none: nothing is held).
    void setJournals(MotorJournals* journals) { m_journals = journals; }
    /// What a push names in the notices of the motor's journal.
    static constexpr const char* kPushProcedure = "the tuning wizard's push under power";
    /// The push's settings are written back (a release, the page left, the window closing): the
    /// journal lets go of those back at the value held; the others stay held and go back by it.
    void letGoPush();

    /// The node can be pushed under power (it has parameter 381).
    bool poweredMovesAvailable() const;

    /// The wizard's one way to set the motor's enable request.
    void SetEnable(bool enable);

    // ---- dead-man key and the powered-move buttons (step 12) --------------------
    /// The dead-man key went down: command 0, then the motor enabled.
    void deadmanPressed();
    /// The dead-man key went up (or the window lost the keyboard): the motor disabled at
    /// once, and any push ended.
    void deadmanReleased();
    /// CW (ccw false) or CCW (ccw true) pressed: a push ramp in that direction.
    void pressMove(bool ccw);
    /// The move button released: a braking ramp against the present motion.
    void StopPoweredMove();
    /// Ends a powered move now: no ramp, Volts-Q mode off, command 0, both stop fields off.
    void endMove();
    /// One step of the active ramp (every supervision tick on step 12).
    void rampTick();

    /// Velocity (counts/s) that a push keeps to: above it the command comes back down.
    double maxJogSpeed() const { return m_maxJogSpeed; }
    void setMaxJogSpeed(double countsPerSecond) { m_maxJogSpeed = countsPerSecond; }

    bool rampCcw() const { return m_rampCcw; }
    bool rampCw() const { return m_rampCw; }
    bool braking() const { return m_braking; }
    double rampStartCmd() const { return m_rampStartCmd; }
    /// Clears the ramp state (attach).
    void resetRamp();

    // ---- the jog of step 13 -----------------------------------------------------------
    /// Jogs at speed x mult (mult -5, -1, 1 or 5); a jog of the same multiplier goes on.
    void StartJog(int mult, double speed);
    /// Ends a running jog (node stop 65).
    void StopJog();
    /// The multiplier of the running jog; 0 none.
    int jogDir() const { return m_jogDir; }

private:
    /// Holds what a push changes in the motor's journal before its first write (once per push).
    /// False when the journal refuses: the push writes nothing.
    bool holdPush();
    void setCommand(double value);
    /// One tick of a push in the direction of sign (+1 CCW, -1 CW) at velocity v.
    void pushTick(double sign, double v, double ceiling);
    double command() const;

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<jogAndSwInputs> m_jogIo;
    QPointer<netlib::ValueObj> m_voltsQCmd, m_velocity;
    QPointer<netlib::FieldObj> m_voltsQMode, m_stopWhenPos, m_stopWhenNeg;
    PerformanceTimerObj m_perfTimer;
    double m_rampStartCmd = 0;
    bool m_rampCcw = false;
    bool m_rampCw = false;
    bool m_braking = false;
    double m_pushCmd = 0;  ///< the command a push set last
    double m_pushTime = 0; ///< the ramp's time (s) of that setting
    double m_maxJogSpeed = 0;
    int m_jogDir = 0;
    MotorJournals* m_journals = nullptr;
    /// The push holds its settings (holdPush since the last letGoPush).
    bool m_pushHeld = false;
    /// The journal of this node holds (or may hold) these for the push: letGoPush tries them until
    /// none is held.
    QPointer<netlib::PhysDriveObj> m_pushNode;
    QStringList m_pushKeys;
    /// The procedure the journal named before the push (the area page's), named again once the
    /// push holds nothing.
    QString m_procedureBefore;
};

} // namespace halvane
