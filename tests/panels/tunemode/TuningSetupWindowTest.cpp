// The tuning setup window of this version: the program's registry makes it, it
// embeds the tuning-mode panel and passes the attach, the release, the enabled
// state and the stimulus-button lock to it.

#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "mainwindow/MainWindowFixture.h"
#include "halvane/tuning/TuningWindows.h"
#include "halvane/tuning/frmTuningSetup.h"
#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "support/PanelTestHost.h"

#include "controls/ParamEditor.h"
#include "netlib/api/NetAdapter.h"
#include "uitools/ToolWindow.h"

#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace halvane;
using testsupport::PanelTestHost;

// Checks the tuning window in two settings: made straight from the production registry and
// attached by hand, then opened from the main window's menu. In both, the value object held by the
// editor ParamItems_1 shows which node the panel is bound to. Binding takes time, so the first
// test runs ticks and the second polls with runUntil before comparing pointers.
TEST(TuningSetupWindow, TheRegistryMakesItWithThePanelThatFollowsTheNode) {
    PanelTestHost host;
    host.node(1)->Adapter()->setAccessLevel(2);
    const ToolWindowRegistry registry = productionRegistry();
    ASSERT_TRUE(registry.has(QStringLiteral("frmTuningSetup")));
    std::unique_ptr<uitools::ToolWindow> w(registry.create(QStringLiteral("frmTuningSetup")));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->typeName(), QStringLiteral("frmTuningSetup"));
    auto* window = dynamic_cast<frmTuningSetup*>(w.get());
    ASSERT_NE(window, nullptr);
    auto* panel = w->findChild<panels::DalQrmTuneModeCtl*>(QStringLiteral("DalQrmTuneModeCtl1"));
    ASSERT_EQ(panel, window->panel());
    auto* kv = PanelTestHost::find<controls::ParamEditor>(panel, QStringLiteral("ParamItems_1"));
    ASSERT_NE(kv, nullptr);

    // Attach: the panel binds on the next BackgroundTick and is enabled.
    host.attach(w.get(), host.node(1));
    host.ticks(5);
    EXPECT_TRUE(window->panelEnabled());
    EXPECT_EQ(kv->ValueObjRef(), host.node(1)->Param(1));
    EXPECT_TRUE(kv->isEnabled());

    // The main window's re-attach moves it to another node.
    w->ReleaseControl();
    // No ticks run between the release and this check, so the reference to node 1 must be cleared
    // by ReleaseControl itself, not by a later tick.
    EXPECT_EQ(kv->ValueObjRef(), nullptr);
    host.attach(w.get(), host.node(2));
    host.ticks(5);
    EXPECT_EQ(kv->ValueObjRef(), host.node(2)->Param(1));

    window->setPanelEnabled(false);
    EXPECT_FALSE(panel->Enabled());
    // The panel is enabled again before the lock is tried. A Qt widget under a disabled parent
    // also reports itself disabled, which could hide a lock that does nothing.
    window->setPanelEnabled(true);
    window->ForceDisableStimButtons();
    for (const char* name : {"moveCmd_0", "moveCmd_1", "stopCmd_0"})
        EXPECT_FALSE(PanelTestHost::find<QPushButton>(panel, QString::fromLatin1(name))->isEnabled()) << name;

    w->show();
    PanelTestHost::save(w.get(), QStringLiteral("tuning_setup_window"));
    host.release();
}

// The main window opens it from its menu entry and moves it with the selected node.
class TuningSetupInMainWindow : public MainWindowFixture {
protected:
    // Returns void because ASSERT_TRUE can only be used in a void function. The tuning windows are
    // registered before the main window is built from the registry, and the wait ends once a node
    // is selected and no connect is pending.
    void startWithTheTuningWindow() {
        m_net = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        netlib::setDriverNetLib(m_net.get());
        ToolWindowRegistry registry = recordingRegistry();
        registerTuningWindows(registry);
        m_win = std::make_unique<frmHalvaneMain>(registry);
        m_win->setForcedPort(QStringLiteral("3"));
        m_win->setNetworkRef(m_net.get());
        m_win->setMainForm(true);
        m_win->show();
        ASSERT_TRUE(runUntil([&] { return m_win->currentNode() && !m_win->onConnectArmed(); }));
    }
};

TEST_F(TuningSetupInMainWindow, OpensFromTheMenuAndFollowsTheSelectedNode) {
    startWithTheTuningWindow();
    click("mnuTuneSel");
    auto* window = dynamic_cast<frmTuningSetup*>(m_win->FindForm(QStringLiteral("frmTuningSetup")));
    ASSERT_NE(window, nullptr);
    auto* kv = PanelTestHost::find<controls::ParamEditor>(window->panel(), QStringLiteral("ParamItems_1"));
    ASSERT_TRUE(runUntil([&] { return kv->ValueObjRef() != nullptr; }));
    EXPECT_EQ(kv->ValueObjRef(), node(1)->Param(1));

    ASSERT_TRUE(attachNode(2));
    // The window and editor pointers from before the switch are used again, so the open window has
    // to be rebound to node 2; a newly made one would not satisfy this.
    ASSERT_TRUE(runUntil([&] { return kv->ValueObjRef() == node(2)->Param(1); }));
    EXPECT_TRUE(window->panel()->isAttached());
}

} // namespace
