#pragma once
// The tool-window host over the simulated network, with the status windows
// registered and "Axis A" as the current node: what a test needs to open a status
// window through its menu handler and to re-attach and release it as the main
// window does.
#include "PanelTestHost.h"
#include "support/ToolWindowsRig.h"
#include "halvane/status/StatusWindows.h"

namespace statustest {

/// Owns the network; a base of its own so that it outlives the windows.
struct SimulatedNetwork {
    testsupport::PanelTestHost host;
};

struct StatusWindowsHost : SimulatedNetwork, testsupport::ToolWindowsRig {
    StatusWindowsHost() {
        halvane::registerStatusWindows(registry);
        onNode(host.net(), host.node(1));
    }
};

} // namespace statustest
