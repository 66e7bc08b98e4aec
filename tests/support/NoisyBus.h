#pragma once

#include "netlib/sim/Scenario.h"

namespace testsupport {

/// The built-in network whose motors' bus swings by 3 V (standard deviation) from sample to
/// sample: the drive's filtered reading of it (P74, in steps of 0.1 V) then changes on nearly
/// every tick, as the readouts of a bus that moves need.
inline netlib::sim::Scenario builtInWithNoisyBus() {
    netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
    for (auto& hub : s.hubs)
        for (auto& node : hub.nodes)
            node.plant.busNoiseV = 3;
    return s;
}

} // namespace testsupport
