// The tool windows without a main window: a session, a recording log, a host
// that also records the menus' and the attach's part, recording panels and a
// registry are all they need.

#include "halvane/ProductionRegistry.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/ToolWindowsHost.h"
#include "netlib/api/NetLib.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"

#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

class RecordingHost : public ToolWindowsHost, public AttachMenus, public NodeBindings {
public:
    void centerOverMain(QWidget*) override { calls << QStringLiteral("center"); }
    void UpdateAlertSummary() override { calls << QStringLiteral("alerts"); }
    void ModeMenuClear() override { calls << QStringLiteral("modeMenu"); }
    void dropNodeBindings() override { calls << QStringLiteral("dropBindings"); }
    QStringList calls;
};

class ToolWindowsAlone : public ::testing::Test {
protected:
    ToolWindowsAlone() {
        // The program's registrations; of their windows only these four exist, as stand-ins.
        const QStringList exist = {"frmInputSetup", "frmNodeStopSetup", "frmEstopDecelSetup",
                                   "frmStatusLegend"};
        const ToolWindowRegistry program = productionRegistry();
        for (WindowRegistration r : program.registrations()) {
            registerAsStandIn(r, exist.contains(r.type));
            registry.add(std::move(r));
        }
        session.setNetwork(&net);
        windows.setNodeParts(&host, &host);
        StandInWindow::setModalHandler([this](StandInWindow& w) {
            shown << w.typeName();
            if (modal) modal(w);
        });
    }
    ~ToolWindowsAlone() override { StandInWindow::setModalHandler({}); }

    platform::ScopedManualClock clock;
    netlib::NetLib net{netlib::sim::Scenario::builtIn()};
    MainSession session;
    RecordingLog log;
    RecordingHost host;
    ToolWindowRegistry registry;
    QWidget mainWindow;
    StandInWindow scope{QStringLiteral("ScopeFormOwz")};
    StandInWindow motor{QStringLiteral("DalZorbCtl")};
    StandInWindow tuner{QStringLiteral("toolAutoTune")};
    MotorJournals journals{QString()};
    ToolWindows windows{session, log, registry, host, scope, motor, tuner, journals, &mainWindow};
    QStringList shown;
    std::function<void(StandInWindow&)> modal;
};

TEST_F(ToolWindowsAlone, ChainedDialogsNestAndMissingOnesAreSkipped) {
    // The input dialog asks for the node-stop dialog, which asks for the ramp dialog.
    modal = [](StandInWindow& w) {
        if (w.typeName() == QLatin1String("frmInputSetup")) w.raiseEvent(QStringLiteral("ShowNodeStopSetup"));
        if (w.typeName() == QLatin1String("frmNodeStopSetup"))
            w.raiseEvent(QStringLiteral("ShowRampDecelSetup"));
    };
    windows.open(QStringLiteral("frmInputSetup"));
    EXPECT_EQ(shown, (QStringList{"frmInputSetup", "frmNodeStopSetup", "frmEstopDecelSetup"}));
    EXPECT_TRUE(windows.openWindows().isEmpty()) << "every modal dialog is closed when its show returns";
    EXPECT_NE(windows.kept(QStringLiteral("frmInputSetup")), nullptr) << "the kept member holds it";

    // A window this registry does not have: nothing is shown, the trace says why.
    shown.clear();
    windows.open(QStringLiteral("frmHomingSetup"));
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(log.traces.contains(QStringLiteral(".frmHomingSetup is not available in this version")));

    // The status legend's ClearAlerts reaches the scope panel only from the kept legend.
    windows.ShowStatusLegend();
    auto* legend = dynamic_cast<StandInWindow*>(windows.kept(QStringLiteral("frmStatusLegend")));
    ASSERT_NE(legend, nullptr);
    legend->raiseEvent(QStringLiteral("ClearAlerts"));
    EXPECT_EQ(scope.callLog().count(QStringLiteral("invoke ClearAlerts()")), 1);

    // Release: the node goes, the bindings and the mode menu follow, the panels let go.
    windows.ReleaseToolWindows();
    EXPECT_EQ(session.currentNode(), nullptr);
    EXPECT_TRUE(host.calls.contains(QStringLiteral("dropBindings")));
    EXPECT_EQ(host.calls.last(), QStringLiteral("modeMenu"));
    EXPECT_EQ(scope.callLog().last(), QStringLiteral("ReleaseControl"));
    EXPECT_EQ(motor.callLog().last(), QStringLiteral("ReleaseControl"));
}

} // namespace
