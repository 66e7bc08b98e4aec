#pragma once
// The commands of the homing panel on one node: start and cancel homing, go to
// the home position, simulate the home target and declare the present position
// the home. Each returns whether it went through; none raises. A failure of the
// node (not reachable, a refused command) ends the command where it happened,
// and a command that changed the node's move acceleration and velocity puts
// both back on every path.

#include <cstdint>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class HomingCommands {
public:
    explicit HomingCommands(netlib::PhysDriveObj* node) : m_node(node) {}

    /// "Homing Request" of parameter 285 := 1.
    bool start();
    /// While "Homing" of parameter 181 is 1: NodeStop(0).
    bool cancel();
    /// The move to position 0 with the homing acceleration (344) and velocity (246);
    /// the node's own acceleration and velocity are kept and put back afterwards.
    bool goHome();
    /// Acts as if the home target had been found: the position becomes minus the signed
    /// offset, the node stops (68 after a change of input, 64 after a hard stop), the offset
    /// move runs and "Homing Complete" is set. A hard-stop node with "Set Hard Stopped" is
    /// only told that field.
    bool simulate(std::int64_t signedOffset);
    /// The present position becomes 0 and "Homing Complete" is set.
    bool setThisAsHome();

private:
    netlib::PhysDriveObj* m_node;
};

} // namespace halvane
