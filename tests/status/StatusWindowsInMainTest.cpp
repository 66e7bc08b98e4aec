// The live status windows in the running main window on the simulated network:
// the input overrides window hands the inputs back when the program closes, and
// a pulled cable releases the windows without leaving old values; the node found
// again is attached again.
#include "MainWindowFixture.h"

#include "controls/Indicators.h"
#include "halvane/status/StatusWindows.h"
#include "halvane/status/frmShutdowns.h"
#include "halvane/status/frmSoftInputs.h"
#include "halvane/status/frmStatusLegend.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

#include "controls/SSCheck.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPlainTextEdit>

namespace {

// Holds the lookups the tests share. The finders ask the registry afresh at each call and give
// nullptr when there is no such window or it has another type, so a test checks the result before
// using it.
class StatusWindowsInMain : public MainWindowFixture {
protected:
    /// The recording stand-ins, with the real status windows.
    static ToolWindowRegistry registryWithStatusWindows() {
        ToolWindowRegistry r = recordingRegistry();
        registerStatusWindows(r);
        return r;
    }
    frmShutdowns* shutdownTool() const {
        return qobject_cast<frmShutdowns*>(m_win->toolWindows().FindForm(QStringLiteral("frmShutdowns")));
    }
    static bool shows(frmShutdowns* w, const char* text) {
        return w->AlertBox->toPlainText().contains(QString::fromLatin1(text));
    }
    frmSoftInputs* softInputs() const {
        return qobject_cast<frmSoftInputs*>(m_win->toolWindows().FindForm(QStringLiteral("frmSoftInputs")));
    }
    /// P405 bits 6-7 and P406 "Input A" as the node has them now.
    std::pair<int, int> inputSource(int i) const {
        // Both parameters are refreshed before their values are used. The mask keeps bits 6 and 7
        // alone: 0xD5 gives 0xC0, the value the test compares with.
        node(i)->Param(405)->Refresh();
        node(i)->Param(406)->Refresh();
        return {static_cast<int>(node(i)->Param(405)->Value()->DblValue()) & 0xC0,
                static_cast<int>(node(i)->Param(406)->Field(QStringLiteral("Input A"))->FieldVal())};
    }
};

TEST_F(StatusWindowsInMain, ClosingTheProgramHandsTheOverriddenInputsBackToTheHardware) {
    startOnline(registryWithStatusWindows());
    click("mnuSoftInputs");
    frmSoftInputs* win = softInputs();
    ASSERT_NE(win, nullptr);
    ASSERT_TRUE(win->isVisible());
    win->inputOptChk->click();
    win->inCheck[1]->click();
    // Makes sure there is an override to take back; without it the writes looked for below would
    // prove nothing.
    ASSERT_EQ(inputSource(1), std::make_pair(0xC0, 1));

    // The network goes offline with the main window: what the node was last
    // told is in its record.
    netlib::sim::SimNode* simNode = sim(1);
    // Drops the writes made by the two clicks, so that the log holds just what closing sends. The
    // simulated node is fetched before the window is destroyed and read after it.
    simNode->clearLog();
    m_win->close();
    m_win.reset();
    // Minus one stands for no write seen. It has all bits set, so -1 & 0xC0 is 192 and -1 & 0x3 is
    // 3, and a missing write fails the checks below instead of passing as zero.
    double source = -1, software = -1;
    for (const auto& e : simNode->log()) {
        if (e.kind != netlib::sim::SimNode::LogEntry::Write) continue;
        // Later entries overwrite earlier ones, leaving the last value written to each parameter.
        if (e.number == 405) source = e.value;
        if (e.number == 406) software = e.value;
    }
    EXPECT_EQ(static_cast<int>(source) & 0xC0, 0) << "the hardware has the inputs again";
    EXPECT_EQ(static_cast<int>(software) & 0x3, 0) << "software inputs A and B are off";
}

TEST_F(StatusWindowsInMain, APulledCableReleasesTheLiveWindowsAndTheyFollowTheNodeAgainAfterwards) {
    startOnline(registryWithStatusWindows());
    click("mnuSoftInputs");
    scope()->raiseEvent(QStringLiteral("ShowStatusLegend"));
    frmSoftInputs* inputs = softInputs();
    auto* legend = qobject_cast<frmStatusLegend*>(m_win->toolWindows().kept(QStringLiteral("frmStatusLegend")));
    ASSERT_TRUE(inputs && legend);
    ASSERT_EQ(legend->alertRegister(), node(1)->Param(175));

    ASSERT_TRUE(sim(1)->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([&] { return legend->alertText().contains(QStringLiteral("Over Current")); }));
    inputs->inputOptChk->click();

    hub()->setCablePulled(true);
    // The windows are checked right after this wait with no wait of their own, so they must have
    // let go by the time the session has no current node.
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    EXPECT_EQ(inputs->node(), nullptr);
    EXPECT_EQ(legend->alertRegister(), nullptr);
    EXPECT_FALSE(legend->alertText().contains(QStringLiteral("Over Current")))
        << "no alert of a node that is gone";
    // Ticks while unplugged touch nothing of the old node.
    runUntil([] { return false; }, 500);

    hub()->setCablePulled(false);
    // A current node is not enough, since the on-connect step may still be armed; the windows are
    // looked at after both conditions hold.
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr && !m_win->nodeAttach().onConnectArmed(); }, 10000));
    netlib::PhysDriveObj* again = m_win->session().currentNode();
    ASSERT_TRUE(runUntil([&] { return inputs->node() == again; }));
    EXPECT_EQ(legend->alertRegister(), again->Param(175));
    EXPECT_TRUE(legend->alertText().contains(QStringLiteral("Over Current"))) << "still latched in the motor";
}

TEST_F(StatusWindowsInMain, APulledCableEmptiesTheShutdownToolAndTheNodeFoundAgainIsShownAgain) {
    startOnline(registryWithStatusWindows());
    click("mnuShutdownItem");
    frmShutdowns* w = shutdownTool();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->alertRegister(), node(1)->Param(175));
    // Two separate faults: one is checked by the LED, the other by the text. The wait below is for
    // the text alone, and the LED is read straight after it.
    ASSERT_TRUE(sim(1)->latchHardwareFailure());
    ASSERT_TRUE(sim(1)->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([&] { return shows(w, "Over Current"); }));
    EXPECT_TRUE(w->hwErrorLED->State());

    hub()->setCablePulled(true);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() == nullptr; }));
    EXPECT_EQ(shutdownTool(), w) << "released, not closed";
    EXPECT_EQ(w->alertRegister(), nullptr);
    EXPECT_TRUE(w->AlertBox->toPlainText().isEmpty()) << "no alert of a node that is gone";
    EXPECT_FALSE(w->hwErrorLED->State());
    EXPECT_FALSE(w->UseErrorLED->State());
    // Counted after the release, so that a rebuild which emptied the window is not taken for one
    // made by a tick.
    const int rebuilds = w->rebuildCount();
    runUntil([] { return false; }, 500);
    EXPECT_EQ(w->rebuildCount(), rebuilds) << "ticks while unplugged build nothing";

    hub()->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return m_win->session().currentNode() != nullptr && !m_win->nodeAttach().onConnectArmed(); }, 10000));
    netlib::PhysDriveObj* again = m_win->session().currentNode();
    // Waits for the binding and the text together, because being attached to the new register does
    // not yet mean that its alerts are shown.
    ASSERT_TRUE(runUntil([&] { return w->alertRegister() == again->Param(175) && shows(w, "Over Current"); }));
    EXPECT_TRUE(w->hwErrorLED->State()) << "still latched in the motor";
}

} // namespace
