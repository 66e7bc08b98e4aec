// The "Input Overrides" window on the simulated node: the override box and the
// input-source bits, the value boxes writing the software inputs, the warning of
// a supported motor, and the hand-back to the hardware when the window closes.
#include "PanelTestHost.h"
#include "halvane/main/MainSession.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "StatusWindowsHost.h"
#include "halvane/main/ToolWindowsHost.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"
#include "halvane/status/StatusWindows.h"
#include "halvane/status/frmSoftInputs.h"
#include "halvane/windowkit/jogAndSwInputs.h"
#include "controls/Indicators.h"
#include "controls/SSCheck.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace halvane;
using Entry = netlib::sim::SimNode::LogEntry;

namespace {

// Drives the override window against a simulated network and checks it from both sides: the
// widgets on one hand, the node's parameters and the simulator's log on the other. The helper
// below gives all simulated nodes one type, and the fixture attaches a shown window to node 1
// before a test body runs. Clicks then travel from the boxes to parameter 405, whose mask 0xC0
// holds the override bits, and to 406, which holds the software values. Releasing must undo both.
// A last fixture reaches the same window through the tool-window host instead of attaching it
// directly.
netlib::sim::Scenario scenarioOfType(int nodeType) {
    netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
    // The loops go by reference, since changes to copies would be lost. Both type fields get the
    // same value, so a node's current and flashed types agree.
    for (auto& hub : s.hubs)
        for (auto& n : hub.nodes) n.nodeType = n.flashedNodeType = nodeType;
    return s;
}

class SoftInputsOnNode : public ::testing::Test {
protected:
    // Google Test creates fixtures without arguments, so the type has a default; a derived fixture
    // passes another one here, before the network is built.
    explicit SoftInputsOnNode(int nodeType = 96) : host(scenarioOfType(nodeType)) {}
    void SetUp() override {
        node = host.node(1);
        sim = host.simNode(1);
        // A fatal failure in SetUp skips the test body but still runs TearDown, so TearDown has to
        // cope with a window that was not yet created.
        ASSERT_TRUE(node && sim);
        for (int n : {35, 405, 406, 181}) ASSERT_TRUE(node->ParamExists(n)) << n;
        win = std::make_unique<frmSoftInputs>();
        host.attach(win.get(), node);
        // A child widget reports itself visible just while its window is shown, so the checks on
        // the warning triangle depend on this call.
        win->show();
    }
    // The host lets go of the window while it still exists; the other order would have it release
    // a destroyed object.
    void TearDown() override {
        host.release();
        win.reset();
    }
    // Refreshes first, so the result is what the node holds and not an earlier cached value. The
    // refresh can itself appear in the simulator's log, so keep it out of stretches where reads
    // are counted.
    int read(int number) {
        node->Param(number)->Refresh();
        return static_cast<int>(node->Param(number)->Value()->DblValue());
    }
    std::int64_t software(const char* key) {
        node->Param(406)->Refresh();
        return node->Param(406)->Field(QString::fromLatin1(key))->FieldVal();
    }
    // Gives the written values in log order. They cover everything since the last clearLog, so a
    // test clears the log just before the action it wants to measure.
    QList<double> writesOf(int number) const {
        QList<double> out;
        for (const Entry& e : sim->log())
            if (e.kind == Entry::Write && e.number == number) out << e.value;
        return out;
    }
    /// One background tick of the network (five timer ticks).
    void backgroundTick() { host.ticks(5); }

    // Declared before the window so that it is destroyed after it; node and sim are plain pointers
    // obtained from this host and are not owned here.
    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
    std::unique_ptr<frmSoftInputs> win;
};

TEST_F(SoftInputsOnNode, TheOverrideBoxSwitchesBitsSixAndSevenAndTheValueBoxesFollow) {
    EXPECT_EQ(win->windowTitle(), QStringLiteral("Input Overrides"));
    // 0xC0 is 64 + 128, bits 6 and 7. The mask leaves the other bits of the parameter out of the
    // comparison.
    EXPECT_EQ(read(405) & 0xC0, 0);
    EXPECT_FALSE(win->inputOptChk->isChecked());
    EXPECT_FALSE(win->inCheck[1]->isEnabled());
    EXPECT_FALSE(win->inCheck[2]->isEnabled());
    EXPECT_EQ(win->fldStatusLED[1]->OnColor(), QColor(0x00, 0xB9, 0xFF)) << "hardware LEDs bright";
    EXPECT_EQ(win->swLED[1]->OnColor(), QColor(0x00, 0x7B, 0xAA)) << "software LEDs dimmed";
    // With the override off the software LED is tied to a placeholder field; switching on must
    // rebind it to the live field of parameter 181, and not just brighten it.
    EXPECT_EQ(win->swLED[1]->FieldObj(), win->io().offField());

    win->inputOptChk->click();
    EXPECT_EQ(read(405) & 0xC0, 0xC0);
    EXPECT_TRUE(win->inCheck[1]->isEnabled());
    EXPECT_TRUE(win->inCheck[2]->isEnabled());
    EXPECT_EQ(win->swLED[1]->FieldObj(), node->Param(181)->Field(QStringLiteral("InA")));

    win->inputOptChk->click();
    EXPECT_EQ(read(405) & 0xC0, 0);
    EXPECT_FALSE(win->inCheck[1]->isEnabled());
}

TEST_F(SoftInputsOnNode, OneBitSetByAnyoneShowsTheOverrideAndIsCompletedToBoth) {
    // 0x80 sets bit 7 alone. No tick runs before the checks, so the window has to react to the
    // value change itself, tick its box and add bit 6, giving 0xC0.
    node->Param(405)->Value()->setDblValue(0x80);
    EXPECT_TRUE(win->inputOptChk->isChecked());
    EXPECT_TRUE(win->inCheck[1]->isEnabled());
    EXPECT_EQ(read(405) & 0xC0, 0xC0);
}

TEST_F(SoftInputsOnNode, AValueBoxWritesItsInputWithOneAndTheOtherIsKept) {
    win->inputOptChk->click();
    sim->clearLog();
    win->inCheck[1]->click();
    EXPECT_EQ(software("Input A"), 1);
    EXPECT_EQ(software("Input B"), 0);
    const QList<double> writes = writesOf(406);
    // One click has to give exactly one write: both inputs share parameter 406, and the new value
    // must carry the other input's state along.
    ASSERT_EQ(writes.size(), 1);
    EXPECT_GT(writes.front(), 0) << "a ticked box never writes a negative value";
    // Qt gives a null icon the cache key 0, so this checks that the box has an icon at all.
    EXPECT_EQ(win->inCheck[1]->icon().cacheKey() != 0, true);
    win->inCheck[2]->click();
    EXPECT_EQ(software("Input A"), 1);
    EXPECT_EQ(software("Input B"), 1);
    // The node changes the value: the box follows without writing.
    sim->clearLog();
    // This assignment is itself one logged write. If the box answered the change by writing back,
    // the count below would be 2.
    node->Param(406)->Field(QStringLiteral("Input A"))->setFieldVal(0);
    EXPECT_FALSE(win->inCheck[1]->isChecked());
    EXPECT_EQ(writesOf(406).size(), 1) << "only the change itself";
}

TEST_F(SoftInputsOnNode, EveryWayOfClosingHandsBothInputsBackToTheHardware) {
    struct Way {
        const char* name;
        std::function<void(frmSoftInputs&)> close;
    } ways[] = {
        {"OK", [](frmSoftInputs& w) { w.findChild<QPushButton*>(QStringLiteral("OKCmd"))->click(); }},
        {"Cancel", [](frmSoftInputs& w) { w.findChild<QPushButton*>(QStringLiteral("CancelCmd"))->click(); }},
        {"close box", [](frmSoftInputs& w) { w.close(); }},
    };
    for (const Way& way : ways) {
        // The previous pass ended with the window released, so each pass attaches it again. On the
        // first pass it is already attached to this node, which must do no harm.
        host.attach(win.get(), node);
        win->show();
        win->inputOptChk->click();
        win->inCheck[1]->click();
        win->inCheck[2]->click();
        ASSERT_EQ(read(405) & 0xC0, 0xC0) << way.name;
        ASSERT_EQ(software("Input A"), 1) << way.name;
        way.close(*win);
        EXPECT_FALSE(win->isVisible()) << way.name;
        EXPECT_EQ(software("Input A"), 0) << way.name;
        EXPECT_EQ(software("Input B"), 0) << way.name;
        EXPECT_EQ(read(405) & 0xC0, 0) << way.name;
        EXPECT_TRUE(win->io().ExternalInputs()) << way.name;
        EXPECT_EQ(win->node(), nullptr) << way.name << ": released";
        // Released: the node's inputs are no longer touched.
        sim->clearLog();
        // Turns the override on behind the released window. A window still listening to the node
        // could react by writing 406.
        node->Param(405)->Value()->setDblValue(0xC0);
        EXPECT_TRUE(writesOf(406).isEmpty()) << way.name;
        // Restores the starting state, because the single click at the top of the next pass must
        // turn the override on.
        node->Param(405)->Value()->setDblValue(0);
    }
}

TEST_F(SoftInputsOnNode, ReleaseAndANodeChangeAlsoHandTheInputsBack) {
    win->inputOptChk->click();
    win->inCheck[1]->click();
    win->ReleaseControl();
    EXPECT_EQ(software("Input A"), 0);
    EXPECT_EQ(read(405) & 0xC0, 0);
    // The tick arrives while the window has no node, so its handler must cope with that as well as
    // hide the triangle.
    backgroundTick();
    EXPECT_FALSE(win->warnTriangle->isVisible()) << "without a node the warning is hidden";

    // Attached to another node while the first one is overridden.
    host.attach(win.get(), node);
    win->inputOptChk->click();
    win->inCheck[2]->click();
    ASSERT_EQ(software("Input B"), 1);
    netlib::PhysDriveObj* other = host.node(2);
    ASSERT_NE(other, nullptr);
    // Attaching directly to another node, without a release in between, must first clean up the
    // old one. The two reads below still go through the fixture's node pointer, which is the first
    // node.
    host.attach(win.get(), other);
    EXPECT_EQ(software("Input B"), 0);
    EXPECT_EQ(read(405) & 0xC0, 0);
    EXPECT_EQ(win->node(), other);
    EXPECT_FALSE(win->inputOptChk->isChecked());
}

// Traced for input A: software 0 and hardware 0 give no warning, 1 against 0 gives one, 1 against
// 1 removes it, and 1 against 0 brings it back until the override is switched off. Changes take
// effect at a background tick, hence a tick before nearly every check.
TEST_F(SoftInputsOnNode, TheWarningShowsWhileAnOverriddenInputDiffersFromTheHardware) {
    sim->setInputs(false, false);
    win->inputOptChk->click();
    backgroundTick();
    EXPECT_FALSE(win->warnTriangle->isVisible());
    win->inCheck[1]->click();
    EXPECT_FALSE(win->warnTriangle->isVisible()) << "shown on the next background tick";
    backgroundTick();
    EXPECT_TRUE(win->warnTriangle->isVisible());
    EXPECT_FALSE(win->warnTriangle->toolTip().isEmpty());
    EXPECT_FALSE(host.save(win.get(), QStringLiteral("frmSoftInputs")).isEmpty());
    sim->setInputs(true, false);
    backgroundTick();
    EXPECT_FALSE(win->warnTriangle->isVisible()) << "the hardware input is refreshed by the tick";
    sim->setInputs(false, false);
    backgroundTick();
    EXPECT_TRUE(win->warnTriangle->isVisible());
    win->inputOptChk->click(); // override off
    backgroundTick();
    EXPECT_FALSE(win->warnTriangle->isVisible());
}

TEST_F(SoftInputsOnNode, ABackgroundTickReadsOnlyTheHardwareInputsAndWritesNothing) {
    for (bool overridden : {false, true}) {
        if (overridden) win->inputOptChk->click();
        // Cleared after the click, so the writes that switch the override on are not charged to
        // the tick.
        sim->clearLog();
        // Emits the signal directly instead of running five timer ticks, which keeps other timer
        // work out of the log.
        Q_EMIT host.net().AppEvents()->BackgroundTick();
        QList<int> reads;
        for (const Entry& e : sim->log()) {
            if (e.kind == Entry::Read) reads << e.number;
            EXPECT_NE(e.kind, Entry::Write) << "P" << e.number;
        }
        // Comparing the whole list also catches a second read of 35 within one tick.
        EXPECT_EQ(reads, QList<int>{35}) << "overridden " << overridden;
    }
}

TEST_F(SoftInputsOnNode, AHardwareEnableChangeClearsTheOverrideBox) {
    win->inputOptChk->click();
    host.ticks(1);
    // A tick without an enable change must leave the box ticked; otherwise the clearing below
    // would prove nothing.
    ASSERT_TRUE(win->inputOptChk->isChecked());
    sim->setHardwareEnable(true);
    // The simulator was changed directly, so the parameter is refreshed to bring in the new state
    // before the ticks act on it.
    node->Param(35)->Refresh();
    host.ticks(2);
    EXPECT_FALSE(win->inputOptChk->isChecked());
    EXPECT_FALSE(win->inCheck[1]->isEnabled());
    EXPECT_EQ(read(405) & 0xC0, 0);
}

class SoftInputsOnOtherNode : public SoftInputsOnNode {
protected:
    SoftInputsOnOtherNode() : SoftInputsOnNode(95) {}
};

TEST_F(SoftInputsOnOtherNode, OnlyTheSupportedMotorShowsTheWarning) {
    // Guards the premise: were the type 96 after all, the missing warning would be a failure of
    // the setup's making.
    ASSERT_NE(node->NodeType(), 96);
    sim->setInputs(false, false);
    win->inputOptChk->click();
    win->inCheck[1]->click();
    // Input A is now 1 in software and 0 in hardware, the same mismatch that raises the warning on
    // type 96.
    ASSERT_EQ(software("Input A"), 1);
    backgroundTick();
    backgroundTick();
    EXPECT_FALSE(win->warnTriangle->isVisible());
}

class SoftInputsThroughTheMenu : public ::testing::Test, protected statustest::StatusWindowsHost {
protected:
    std::int64_t softwareA() {
        host.node(1)->Param(406)->Refresh();
        return host.node(1)->Param(406)->Field(QStringLiteral("Input A"))->FieldVal();
    }
};

TEST_F(SoftInputsThroughTheMenu, OpensAttachedToTheCurrentNodeAndTheHostsReleaseHandsTheInputsBack) {
    // Asks the production registry, which is separate from the one the rig fills, so a form
    // registered just for the tests would fail here.
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmSoftInputs")));
    windows.open(QStringLiteral("frmSoftInputs"));
    auto* win = qobject_cast<frmSoftInputs*>(windows.FindForm(QStringLiteral("frmSoftInputs")));
    ASSERT_NE(win, nullptr);
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->node(), host.node(1));
    win->inputOptChk->click();
    win->inCheck[1]->click();
    ASSERT_EQ(softwareA(), 1);
    windows.ReleaseToolWindows();
    EXPECT_EQ(softwareA(), 0);
    EXPECT_EQ(win->node(), nullptr);
    // The host's release drops the current node; with a node again the menu
    // shows the same window, attached again.
    session.setCurrentNode(host.node(1));
    windows.open(QStringLiteral("frmSoftInputs"));
    // The same pointer shows that release detached the window without destroying it, which is why
    // win may still be used.
    EXPECT_EQ(windows.FindForm(QStringLiteral("frmSoftInputs")), win);
    EXPECT_EQ(win->node(), host.node(1));
    EXPECT_FALSE(win->inputOptChk->isChecked());
}

} // namespace
