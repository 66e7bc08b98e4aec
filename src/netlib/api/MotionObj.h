#pragma once
// The node's motion interface. A refused move raises no error to the caller; it
// is reported as a NetworkError record with the move-error code and the node's
// address (0x8004010A "Move When Not Enabled" while disabled, ...).
// Stop codes: 0 cancel homing, 16 E-stop (abrupt, latched), 17 E-stop all
// (ramped, latched), 64 stop at once, 65 end a jog (ramp), 68 homing stop,
// 248 clear the E-stop / node-stop latch.
// The move settings (acceleration, position-move velocity, setting 3) are a setting a procedure
// may hold: a write that changes them is refused then to all but that procedure, with or without
// a UserEdit (EditGuard::NodeSetting::MoveSettings).

#include "netlib/api/NetObject.h"

namespace netlib {

class NetAdapter;
class NodeBackend;
class UserEdit;

class MotionObj : public NetObject {
    Q_OBJECT
public:
    explicit MotionObj(NodeBackend* node);
    QString typeName() const override { return QStringLiteral("MotionObj"); }

    /// Enable All / Disable All: sets the node's enable request.
    void setMotionEnable(bool on);
    void NodeStop(int code);
    /// The stop code that clears the E-stop / node-stop latch.
    static constexpr int kClearStopCode = 248;
    /// Clears the node's E-stop / node-stop latch (NodeStop with kClearStopCode): a stopped motor
    /// takes moves again, and an enabled one is ready. The one way the program clears a stop.
    void ClearNodeStop();

    double MoveAccel() const;
    double MoveAccelGet() const { return MoveAccel(); }
    void setMoveAccel(double countsPerS2);
    double MoveDecel() const;
    double MoveVel() const { return MoveDecel(); }
    void setMoveDecel(double countsPerS2);
    void setMoveVel(double countsPerS2) { setMoveDecel(countsPerS2); }
    double PosnMoveVel() const;
    double MoveSetting2() const { return PosnMoveVel(); }
    void setPosnMoveVel(double countsPerS);
    void setMoveSetting2(double countsPerS) { setPosnMoveVel(countsPerS); }
    double MoveSetting3() const;
    void setMoveSetting3(double v);
    /// The user's writes of the move settings (EditGuard).
    void setMoveAccel(double countsPerS2, const UserEdit& user);
    void setPosnMoveVel(double countsPerS, const UserEdit& user);
    void setMoveSetting3(double v, const UserEdit& user);

    /// The network the node is on.
    NetAdapter* network() const override;

    /// mode 0 absolute, 1 relative; returns at once. Modes 2 (absolute) and 3
    /// (relative) load a triggered-type move that waits for the node's trigger input.
    void MovePosn(int target, int mode);
    /// Velocity move at signed v (counts/s) until NodeStop(65) or disable.
    void MoveDistance(double velocity, int unused1 = 0, int unused2 = 0);
    void MoveVelocity(double velocity, int unused1 = 0, int unused2 = 0) {
        MoveDistance(velocity, unused1, unused2);
    }
    bool MoveIsDone() const;
    bool MoveIsSettled() const;
    bool MotionComplete() const;
    /// Shifts the position reference by delta counts.
    void AddToPosition(double& delta);

private:
    /// A write that changes the move settings may be refused (EditGuard).
    void checkEdit(bool changes, const char* setting) const;
    NodeBackend* m_node;
};

} // namespace netlib
