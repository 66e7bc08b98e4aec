#include "halvane/tuning/monitor/MonitorWindows.h"

#include "halvane/tuner/TunerWindow.h"
#include "halvane/tuning/monitor/frmAutoTuneMonitor.h"

namespace halvane {

void registerMonitorWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    using uitools::ToolWindow;
    // The auto-tune monitor binds through NetRefs with the tuner, on its show and on every node change.
    R monitor =
        R::anyNetwork("frmAutoTuneMonitor", "mnuAutoTuneDbg", false, [] { return new frmAutoTuneMonitor; });
    monitor.bind = [](ToolWindow& w, WindowContext& c) {
        windowAs<TunerWindow>(w, "NetRefs").NetRefs(c.currentNode(), c.network(), &c.tuner());
    };
    monitor.onReattach.push_back(NodeStep::withOpen(ReattachStep::AutoTuneMonitor, monitor.bind));
    monitor.onRelease.push_back(
        NodeStep::withOpen(ReleaseStep::AutoTuneMonitor, [](ToolWindow& w, WindowContext&) {
            windowAs<TunerWindow>(w, "NetRefs").NetRefs(nullptr, nullptr, nullptr);
        }));
    registry.add(std::move(monitor));
}

} // namespace halvane
