#pragma once
// A hand on a node's shaft. A node whose shaft the program itself can turn carries
// one of these as a child of its node object (the simulated motor does: nobody can
// reach its shaft otherwise); a real node carries none, its shaft being within reach
// of a real hand. A window asks for it with HandTurnObj::of and offers the turning
// only where there is one.

#include <QtCore/QObject>

namespace netlib {

class PhysDriveObj;

class HandTurnObj : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    /// The hand of node, or null where the node offers none.
    static HandTurnObj* of(const PhysDriveObj* node);
    /// Turns the shaft of the disabled motor by counts (+ the counter-clockwise way), as a
    /// hand on it would; nothing happens while the motor is enabled.
    virtual void TurnByHand(double counts) = 0;
};

} // namespace netlib
