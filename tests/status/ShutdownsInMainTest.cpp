// The "Shutdown Tool" in the running main window on the simulated network: the
// menu handler opens it on the current node, a pulled cable releases it (it shows
// nothing of the node that went) and the node found again is attached again.
#include "MainWindowFixture.h"

#include "controls/Indicators.h"
#include "halvane/status/StatusWindows.h"
#include "halvane/status/frmShutdowns.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

namespace {

// Follows the shutdown window through a lost connection in the complete main window, where the
// program's own timers and event loop do the work. The fixture adds the status windows to a
// recording registry, so the real shutdown window opens from its menu item. Because nothing here
// ticks by hand, a test changes the simulated node or hub and then waits with runUntil for the
// effect to appear.
class ShutdownsInMain : public MainWindowFixture {
protected:
    static ToolWindowRegistry registryWithStatusWindows() {
        ToolWindowRegistry r = recordingRegistry();
        registerStatusWindows(r);
        return r;
    }
    frmShutdowns* tool() const {
        return qobject_cast<frmShutdowns*>(m_win->FindForm(QStringLiteral("frmShutdowns")));
    }
    static bool shows(frmShutdowns* w, const char* text) {
        return w->AlertBox->toPlainText().contains(QString::fromLatin1(text));
    }
};

TEST_F(ShutdownsInMain, APulledCableLeavesItEmptyAndTheNodeFoundAgainIsShownAgain) {
    startOnline(registryWithStatusWindows());
    click("mnuShutdownItem");
    frmShutdowns* w = tool();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->alertRegister(), node(1)->Param(175));
    ASSERT_TRUE(sim(1)->latchHardwareFailure());
    ASSERT_TRUE(sim(1)->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([&] { return shows(w, "Over Current"); }));
    EXPECT_TRUE(w->hwErrorLED->State());

    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->currentNode() == nullptr; }));
    EXPECT_EQ(tool(), w) << "released, not closed";
    EXPECT_EQ(w->alertRegister(), nullptr);
    EXPECT_TRUE(w->AlertBox->toPlainText().isEmpty()) << "no alert of a node that is gone";
    EXPECT_FALSE(w->hwErrorLED->State());
    EXPECT_FALSE(w->UseErrorLED->State());
    const int rebuilds = w->rebuildCount();
    // A condition that is never true makes this a plain wait of the given length, with the event
    // loop running.
    runUntil([] { return false; }, 500);
    EXPECT_EQ(w->rebuildCount(), rebuilds) << "ticks while unplugged build nothing";

    hub()->setCablePulled(false);
    // A node alone is not enough: the handling armed for the new connection must have finished
    // too.
    ASSERT_TRUE(runUntil([&] { return m_win->currentNode() != nullptr && !m_win->onConnectArmed(); }, 10000));
    // Fetched afresh, because the node found after the cable returns need not be the same object
    // as before.
    netlib::PhysDriveObj* again = m_win->currentNode();
    ASSERT_TRUE(runUntil([&] { return w->alertRegister() == again->Param(175) && shows(w, "Over Current"); }));
    EXPECT_TRUE(w->hwErrorLED->State()) << "still latched in the motor";
}

} // namespace
