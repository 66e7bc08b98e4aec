/*
 * Carries out the homing panel's commands by writing parameter fields and calling the motion
 * object of one node. Each command returns false without a node and runs its node calls inside
 * skipFailure, which turns an exception, including the runtime_error thrown here for a missing
 * field, into a false return. simulate() builds on goHome(): it shifts the position and stops the
 * node, has goHome() make the offset move, and reports homing complete last.
 */
#include "halvane/setup/HomingCommands.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QString>
#include <exception>

namespace halvane {

namespace {

// These are parameter numbers, except for the three kStop values, which are NodeStop codes. The 68
// of kPosition and the 68 of kStopHomingInput are unrelated.
constexpr int kRequests = 285;
constexpr int kStatus = 181;
constexpr int kHomingType = 170;
constexpr int kPosition = 68;
constexpr int kHomingVelocity = 246;
constexpr int kHomingAccel = 344;
constexpr int kStopCancelHoming = 0;
constexpr int kStopHomingInput = 68;
constexpr int kStopHardStop = 64;

/// The field of a parameter the node has, or null.
netlib::FieldObj* fieldOf(netlib::PhysDriveObj* node, int number, const char* name) {
    if (!node->ParamExists(number)) return nullptr;
    return node->Param(number)->Field(QString::fromLatin1(name));
}

// Does not check that the parameter exists, so it is called inside skipFailure.
double valueOf(netlib::PhysDriveObj* node, int number) {
    return node->Param(number)->Value()->DblValue();
}

} // namespace

bool HomingCommands::start() {
    if (!m_node) return false;
    return netlib::skipFailure([&] {
        netlib::FieldObj* request = fieldOf(m_node, kRequests, "Homing Request");
        if (!request) throw std::runtime_error("no homing request");
        request->setFieldVal(1);
    });
}

bool HomingCommands::cancel() {
    if (!m_node) return false;
    return netlib::skipFailure([&] {
        netlib::FieldObj* homing = fieldOf(m_node, kStatus, "Homing");
        // Without this test the stop would also end a motion that has nothing to do with homing.
        if (!homing || homing->FieldVal() != 1) throw std::runtime_error("not homing");
        m_node->Motion()->NodeStop(kStopCancelHoming);
    });
}

bool HomingCommands::goHome() {
    if (!m_node) return false;
    netlib::MotionObj* motion = nullptr;
    double keptVelocity = 0;
    double keptAccel = 0;
    // Without the node's own settings there is nothing to put back: change nothing.
    if (!netlib::skipFailure([&] {
            motion = m_node->Motion();
            keptVelocity = motion->PosnMoveVel();
            keptAccel = motion->MoveAccel();
        }))
        return false;
    const bool moved = netlib::skipFailure([&] {
        motion->setMoveAccel(valueOf(m_node, kHomingAccel));
        motion->setPosnMoveVel(valueOf(m_node, kHomingVelocity));
        motion->MovePosn(0, 0);
    });
    // Each setting is put back in its own skipFailure, also after a failed move, so that trouble
    // with one does not keep the other from being restored.
    const bool velocityBack = netlib::skipFailure([&] { motion->setPosnMoveVel(keptVelocity); });
    const bool accelBack = netlib::skipFailure([&] { motion->setMoveAccel(keptAccel); });
    return moved && velocityBack && accelBack;
}

bool HomingCommands::simulate(std::int64_t signedOffset) {
    if (!m_node) return false;
    netlib::FieldObj* complete = nullptr;
    // Stays 0 when the node has no "Homing Type" field, which selects the input branch below.
    std::int64_t homingType = 0;
    if (!netlib::skipFailure([&] {
            complete = fieldOf(m_node, kRequests, "Homing Complete");
            if (netlib::FieldObj* type = fieldOf(m_node, kHomingType, "Homing Type"))
                homingType = type->FieldVal();
        }) ||
        !complete)
        return false;
    auto shiftToOffset = [&] {
        // Adding this delta leaves the position at minus the offset: at 1500 with offset 200 it is
        // -1700, giving -200, and the move to 0 then covers the 200.
        double delta = -valueOf(m_node, kPosition) - static_cast<double>(signedOffset);
        m_node->Motion()->AddToPosition(delta);
    };
    if (homingType == 0) {
        if (!netlib::skipFailure([&] {
                shiftToOffset();
                m_node->Motion()->NodeStop(kStopHomingInput);
            }))
            return false;
    } else {
        netlib::FieldObj* hardStopped = nullptr;
        if (!netlib::skipFailure([&] { hardStopped = fieldOf(m_node, kRequests, "Set Hard Stopped"); }))
            return false;
        // A missing field leaves the pointer null and goes on to the stop below, while a failed
        // read has already returned false.
        if (hardStopped) return netlib::skipFailure([&] { hardStopped->setFieldVal(1); });
        if (!netlib::skipFailure([&] {
                m_node->Motion()->NodeStop(kStopHardStop);
                shiftToOffset();
            }))
            return false;
    }
    // The offset move; the node is told it is home only when the move was started.
    if (!goHome()) return false;
    return netlib::skipFailure([&] { complete->setFieldVal(1); });
}

bool HomingCommands::setThisAsHome() {
    if (!m_node) return false;
    return netlib::skipFailure([&] {
        // Looked up before the shift, so a node without the field keeps its position unchanged.
        netlib::FieldObj* complete = fieldOf(m_node, kRequests, "Homing Complete");
        if (!complete) throw std::runtime_error("no homing complete");
        double delta = -valueOf(m_node, kPosition);
        m_node->Motion()->AddToPosition(delta);
        complete->setFieldVal(1);
    });
}

} // namespace halvane
