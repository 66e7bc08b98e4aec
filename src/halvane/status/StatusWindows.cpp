#include "halvane/status/StatusWindows.h"

#include "halvane/status/AppBoundWindow.h"
#include "halvane/status/frmHVMonitor.h"
#include "halvane/status/frmShutdowns.h"
#include "halvane/status/frmSoftInputs.h"
#include "halvane/status/frmStatusLegend.h"
#include "halvane/status/frmTdvScopeLegend.h"

namespace halvane {

void registerStatusWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    using uitools::ToolWindow;
    // The status legend: the scope panel's requests make it, the shell keeps it and
    // moves it with the node; its clear request reaches the scope panel.
    R legend = R::of("frmStatusLegend", "", false, [] { return new frmStatusLegend; });
    legend.kept = true;
    legend.role = ShellRole::StatusLegend;
    legend.networkTest = false;
    legend.events = {WindowEvent::of("ClearAlerts", &frmStatusLegend::ClearAlerts,
                                     [](WindowContext& c) { c.clearAlerts(); })};
    registry.add(std::move(legend));
    registry.add(R::of("frmSoftInputs", "mnuSoftInputs", false, [] { return new frmSoftInputs; })
                     .follows(ReattachStep::SoftInputs, ReleaseStep::SoftInputs));
    R scopeLegend = R::of("frmTdvScopeLegend", "", false, [] { return new frmTdvScopeLegend; });
    scopeLegend.networkTest = false;
    scopeLegend.role = ShellRole::ScopeLegend;
    registry.add(std::move(scopeLegend));

    R power = R::of("frmHVMonitor", "mnuHVMonitor", false, [] { return new frmHVMonitor; });
    power.hourglass = true;
    power.follows(ReattachStep::HVMonitor, ReleaseStep::HVMonitor);
    // After the other windows the input-power window is rebuilt for the new node.
    power.onReattach.push_back(NodeStep::withOpen(
        ReattachStep::HVMonitorRebuild,
        [](ToolWindow& w, WindowContext& c) {
            w.hide();
            c.unload(&w);
            c.open(QStringLiteral("frmHVMonitor"), 0);
        },
        QStringLiteral("frmHVMonitor rebuild")));
    registry.add(std::move(power));

    // The shutdowns window binds through MyApp, on its show and on every node change.
    R shutdowns = R::of("frmShutdowns", "mnuShutdownItem", false, [] { return new frmShutdowns; });
    shutdowns.hourglass = true;
    shutdowns.bind = [](ToolWindow& w, WindowContext& c) {
        windowAs<AppBoundWindow>(w, "MyApp").MyApp(c.network(), c.currentNode());
    };
    shutdowns.onReattach.push_back(NodeStep::withOpen(ReattachStep::Shutdowns, shutdowns.bind));
    shutdowns.onRelease.push_back(
        NodeStep::withOpen(ReleaseStep::Shutdowns, [](ToolWindow& w, WindowContext&) {
            windowAs<AppBoundWindow>(w, "MyApp").MyApp(nullptr, nullptr);
        }));
    registry.add(std::move(shutdowns));
}

} // namespace halvane
