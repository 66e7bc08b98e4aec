#pragma once
// What the motor-file commands need of the program: the current node and the
// network, disabling the drive, the units menu and the recent-file entries.

#include "halvane/foundation/AttachedNode.h"

class QAction;

namespace halvane {

/// The current node and the network (AttachedNode), and the rest below.
class MotorFileHost : public AttachedNode {
public:
    /// Clears the current node's enable request at once.
    virtual void DisableNow() = 0;
    /// Writes the units of units-menu entry index into the node.
    virtual void UpdateUnitsMenu(int index) = 0;
    /// The recent-file entry index (1..8) of the File menu, and the separator below them.
    virtual QAction* mruItem(int index) const = 0;
    virtual QAction* mruSeparator() const = 0;
};

} // namespace halvane
