/*
 * Registers the script window, the multi-node console and the technical-support panel, each with a
 * factory and its own rules for opening. The first two supply an open function: it finds or makes
 * the window, hands it the network object and brings it to the front. The support panel instead
 * supplies a mayOpen test and names the reattach and release steps it follows.
 */
#include "halvane/expert/ExpertWindows.h"

#include "halvane/expert/NetworkWindows.h"
#include "halvane/expert/frmFancyCommand.h"
#include "halvane/expert/frmScriptTool.h"
#include "halvane/expert/frmTechSupport.h"
#include "halvane/main/MainSession.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/SkipFailure.h"

namespace halvane {

namespace {

using uitools::ToolWindow;

/// The open window, or a new one, bound to the network object by bindNetwork and shown.
void openOnTheNetwork(WindowContext& c, const char* type,
                      const std::function<void(ToolWindow&)>& bindNetwork) {
    ToolWindow* w = c.findOrMake(QString::fromLatin1(type));
    if (!w) return;
    // Binding comes before showing and is repeated at each opening, so a window that was already
    // open is handed the current network object too.
    netlib::skipFailure([&] { bindNetwork(*w); });
    // show() alone would leave a minimized window minimized.
    if (w->isMinimized()) w->showNormal();
    w->show();
    w->raise();
}

} // namespace

void registerExpertWindows(ToolWindowRegistry& registry) {
    using R = WindowRegistration;
    R script = R::of("frmScriptTool", "winScriptItem", false, [] { return new frmScriptTool; });
    script.networkTest = false;
    script.open = [](WindowContext& c) {
        openOnTheNetwork(c, "frmScriptTool", [&c](ToolWindow& w) {
            windowAs<ScriptWindowRefs>(w, "HookupRefs").HookupRefs(c.network(), nullptr);
        });
    };
    registry.add(std::move(script));
    R console = R::of("frmFancyCommand", "winMultiCommand", false, [] { return new frmFancyCommand; });
    console.networkTest = false;
    console.open = [](WindowContext& c) {
        openOnTheNetwork(c, "frmFancyCommand", [&c](ToolWindow& w) {
            windowAs<ConsoleNetworkRef>(w, "NetworkRef").setNetworkRef(c.network());
        });
    };
    registry.add(std::move(console));
    R support = R::of("frmTechSupport", "mnuTechSupport", false, [] { return new frmTechSupport; });
    support.role = ShellRole::TechSupport;
    // Only in tuning-support mode; with the mode off an open panel is closed and nothing is shown.
    support.mayOpen = [](WindowContext& c) {
        // Without a network the answer is no before the mode is looked at, so an open panel stays
        // as it is.
        if (!c.network()) return false;
        if (!c.session().techSupport())
            if (ToolWindow* w = c.find(QStringLiteral("frmTechSupport"))) c.unload(w);
        return c.session().techSupport();
    };
    registry.add(std::move(support.follows(ReattachStep::TechSupport, ReleaseStep::TechSupport)));
}

} // namespace halvane
