// The main window's tool windows opening the homing windows and the operating
// mode dialog from their menu procedures: the panel kept in its member, its
// Setup button opening the setup dialog modally, and the panel following a node
// switch.

#include "HomingNodeFixture.h"

#include "halvane/main/MainSession.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/ToolWindowsHost.h"
#include "halvane/setup/HomingWindows.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/setup/frmHomingAction.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"
#include "support/ToolWindowsRig.h"

#include <QtWidgets/QPushButton>

using namespace halvane;

namespace {

class HomingHost : public HomingNodeFixture, protected testsupport::ToolWindowsRig {
protected:
    HomingHost() {
        registerHomingWindows(registry);
        onNode(host.net(), host.node(1));
        session.setAccessLevels(true, true);
        registry.setModalHandler([this](uitools::ToolWindow& w) { shown << w.typeName(); });
    }

    QStringList shown;
};

TEST_F(HomingHost, ThePanelIsKeptItsSetupButtonOpensTheSetupDialogAndItFollowsTheNode) {
    const ToolWindowRegistry production = productionRegistry();
    for (const char* type : {"frmHomingSetup", "frmHomingAction", "frmOpMode"})
        EXPECT_TRUE(production.has(QString::fromLatin1(type))) << type;

    windows.openFromMenu(QStringLiteral("mnuHomingActions"));
    auto* panel = qobject_cast<frmHomingAction*>(windows.FindForm(QStringLiteral("frmHomingAction")));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->summaryRtf().contains(QStringLiteral("Homing Target:")));

    panel->live().setActive(true);
    host.ticks(1);
    panel->CmdSetup->click();
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmHomingSetup")});

    // Another node: the panel left open is attached to it.
    setField(400, "Input A", 1);
    session.setCurrentNode(host.node(2));
    windows.ReattachToolWindows();
    EXPECT_EQ(windows.FindForm(QStringLiteral("frmHomingAction")), panel);
    EXPECT_TRUE(panel->summaryRtf().contains(QStringLiteral("Set Target using Homing Setup")));

    windows.open(QStringLiteral("frmOpMode"));
    EXPECT_EQ(shown.last(), QStringLiteral("frmOpMode"));
}

TEST_F(HomingHost, HomingActionsNeedTheEditLevel) {
    session.setAccessLevels(true, false);
    windows.openFromMenu(QStringLiteral("mnuHomingActions"));
    EXPECT_EQ(windows.FindForm(QStringLiteral("frmHomingAction")), nullptr);
}

} // namespace
