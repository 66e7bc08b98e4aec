/*
 * Forwards motion calls to the node's backend and keeps no motion state of its own. Writes of the
 * acceleration, the position-move velocity and setting 3 pass checkEdit first. The backend is held
 * by a plain pointer and used without a null test, so it must be valid for as long as this object
 * is used.
 */
#include "netlib/api/MotionObj.h"

#include "netlib/api/EditGuard.h"
#include "netlib/api/NodeBackend.h"

#include <cmath>

namespace netlib {

MotionObj::MotionObj(NodeBackend* node) : m_node(node) {
}

void MotionObj::setMotionEnable(bool on) {
    m_node->setEnableReq(on);
}

void MotionObj::NodeStop(int code) {
    m_node->nodeStop(code);
}

void MotionObj::ClearNodeStop() {
    NodeStop(kClearStopCode);
}

double MotionObj::MoveAccel() const {
    return m_node->moveAccel();
}

// A write that leaves the value as it is does not reach EditGuard. The callers write as soon as
// this returns, so a refusal can stop them only by throwing.
void MotionObj::checkEdit(bool changes, const char* setting) const {
    if (changes)
        EditGuard::check(*this, EditGuard::NodeSetting::MoveSettings,
                         QStringLiteral("MotionObj:") + QLatin1String(setting));
}

NetAdapter* MotionObj::network() const {
    return m_node->adapter();
}

void MotionObj::setMoveAccel(double v) {
    // The sign is dropped before comparing: with 5000 stored, -5000 is no change and goes
    // unchecked, though 5000 is still written.
    checkEdit(std::fabs(v) != MoveAccel(), "MoveAccel");
    m_node->setMoveAccel(std::fabs(v));
}

void MotionObj::setMoveAccel(double v, const UserEdit&) {
    // The UserEdit only selects this overload; the write meets the same check as the plain one.
    setMoveAccel(v);
}

double MotionObj::MoveDecel() const {
    return m_node->moveDecel();
}

void MotionObj::setMoveDecel(double v) {
    // Deceleration is not among the settings a procedure may hold, so no check comes first.
    m_node->setMoveDecel(std::fabs(v));
}

double MotionObj::PosnMoveVel() const {
    return m_node->posnMoveVel();
}

void MotionObj::setPosnMoveVel(double v) {
    checkEdit(std::fabs(v) != PosnMoveVel(), "PosnMoveVel");
    m_node->setPosnMoveVel(std::fabs(v));
}

void MotionObj::setPosnMoveVel(double v, const UserEdit&) {
    setPosnMoveVel(v);
}

double MotionObj::MoveSetting3() const {
    return m_node->moveSetting3();
}

void MotionObj::setMoveSetting3(double v) {
    // This setting keeps its sign, so 5 and -5 are different values.
    checkEdit(v != MoveSetting3(), "MoveSetting3");
    m_node->setMoveSetting3(v);
}

void MotionObj::setMoveSetting3(double v, const UserEdit&) {
    setMoveSetting3(v);
}

void MotionObj::MovePosn(int target, int mode) {
    m_node->movePosn(target, mode);
}

void MotionObj::MoveDistance(double velocity, int, int) {
    m_node->moveVelocity(velocity);
}

bool MotionObj::MoveIsDone() const {
    return m_node->moveDone();
}

bool MotionObj::MoveIsSettled() const {
    return m_node->moveSettled();
}

bool MotionObj::MotionComplete() const {
    return m_node->motionComplete();
}

void MotionObj::AddToPosition(double& delta) {
    m_node->addToPosition(delta);
}

} // namespace netlib
