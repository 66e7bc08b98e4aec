// The homing panel on a simulated node: the tick's work, the active-window
// enabling, homing from the buttons and a pulled cable.
#include "HomingNodeFixture.h"
#include "controls/Indicators.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/setup/frmHomingAction.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "ClippedText.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using halvane::frmHomingAction;

namespace {

// Drives the homing panel against a simulated node by stepping the host's ticks and then checking
// button states, lamps, the summary text and the node's log of reads, writes and motions. The node
// is given a complete homing setup before the panel is created and attached, so each test starts
// from a configured home. The panel is shown but not yet active, and a test that presses buttons
// calls activate() first. Waits are counted in ticks, because the panel applies activation and
// access changes only when a tick runs.
class HomingActionPanelTest : public HomingNodeFixture {
protected:
    void SetUp() override {
        HomingNodeFixture::SetUp();
        enable();
        setField(170, "Homing Type", 0);
        // This makes homeConfigured() true; clearing the same field turns it false again and
        // changes the summary to the request to set a target.
        setField(400, "Input A", 1);
        setField(390, "At Home", 1);
        setValue(258, 1000);
        panel = std::make_unique<frmHomingAction>();
        host.attach(panel.get(), node);
        panel->show();
    }
    void activate() {
        // Setting the flag alone leaves the buttons as they were; the tick after it enables them,
        // so both are needed before a click.
        panel->live().setActive(true);
        host.ticks(1);
    }

    std::unique_ptr<frmHomingAction> panel;
};

} // namespace

TEST_F(HomingActionPanelTest, SummaryOfTheNodesSettings) {
    EXPECT_TRUE(panel->homeConfigured());
    EXPECT_EQ(panel->signedOffset(), -1000); // "Homing Direction" 0 reverses the offset
    EXPECT_TRUE(panel->summaryRtf().contains(QStringLiteral("Homing Target: A Input turns on\\par")));
    EXPECT_TRUE(panel->summaryRtf().contains(QStringLiteral("Offset from Homing Target: 1,000 counts CW (-)\\par")));
    // No tick runs between this change and the checks, so the summary must follow a field change
    // at once.
    setField(400, "Input A", 0);
    EXPECT_FALSE(panel->homeConfigured());
    EXPECT_TRUE(panel->summaryRtf().contains(QStringLiteral("Set Target using Homing Setup")));
}

TEST_F(HomingActionPanelTest, AnIdleTickOnlyRefreshesTheHomeTargetAndBuildsNothing) {
    activate();
    // Lets the work that follows activation finish, so that the build count and the cleared log
    // cover one idle tick only.
    host.ticks(2);
    const int builds = panel->summaryBuilds();
    sim->clearLog();
    host.ticks(1);
    QList<int> reads;
    for (const Entry& e : sim->log()) {
        EXPECT_NE(e.kind, Entry::Write);
        if (e.kind == Entry::Read) reads << e.number;
    }
    // Comparing the whole list also fails on a second read of 149, not just on a read of another
    // number.
    EXPECT_EQ(reads, QList<int>{149});
    EXPECT_EQ(panel->summaryBuilds(), builds);
    node->Param(246)->Value()->setDblValue(25000); // a watched change
    EXPECT_EQ(panel->summaryBuilds(), builds + 1);
}

TEST_F(HomingActionPanelTest, ControlsFollowTheActiveWindowOnTheNextTick) {
    EXPECT_FALSE(panel->CmdStart->isEnabled());
    panel->live().setActive(true);
    EXPECT_FALSE(panel->CmdStart->isEnabled()); // applied on the next tick
    host.ticks(1);
    EXPECT_TRUE(panel->CmdStart->isEnabled());
    EXPECT_TRUE(panel->cmdSetThisAsHome->isEnabled());
    EXPECT_FALSE(panel->CmdCancel->isEnabled());
    // Stays off although the panel is active, since no homing has completed yet; the start test
    // sees it enabled after a finished run.
    EXPECT_FALSE(panel->CmdGoHome->isEnabled());
    EXPECT_TRUE(panel->cmdCloseForm->isEnabled());
    panel->live().setActive(false);
    host.ticks(1);
    EXPECT_FALSE(panel->CmdStart->isEnabled());
    EXPECT_FALSE(panel->cmdCloseForm->isEnabled());
}

TEST_F(HomingActionPanelTest, AnAccessChangeTakesEffectOnTheNextTick) {
    activate();
    ASSERT_TRUE(panel->CmdStart->isEnabled());
    node->Adapter()->setAccessLevel(1);
    EXPECT_TRUE(panel->CmdStart->isEnabled()); // not at once
    host.ticks(1);
    EXPECT_FALSE(panel->CmdStart->isEnabled());
    EXPECT_TRUE(panel->CmdSetup->isEnabled()); // setup needs no edit right
    sim->clearLog();
    // A disabled button ignores click(), so it is enabled by force to let the press reach the
    // panel's own check of the edit right.
    panel->CmdStart->setEnabled(true);
    panel->CmdStart->click(); // without the edit right a press does nothing
    EXPECT_EQ(sim->logCount(Entry::Write), 0);
    node->Adapter()->setAccessLevel(2);
    host.ticks(1);
    EXPECT_TRUE(panel->CmdStart->isEnabled());
}

TEST_F(HomingActionPanelTest, StartHomesTheMotorAndGoHomeReturnsToZero) {
    activate();
    panel->CmdStart->click();
    host.ticks(3);
    EXPECT_TRUE(panel->homingIndicator->State());
    // While homing runs only Cancel and Simulate can be pressed.
    EXPECT_TRUE(panel->CmdCancel->isEnabled());
    EXPECT_TRUE(panel->CmdAtHomeSim->isEnabled());
    EXPECT_FALSE(panel->CmdStart->isEnabled());
    EXPECT_FALSE(panel->CmdSetup->isEnabled());
    testsupport::PanelTestHost::save(panel.get(), QStringLiteral("frmHomingAction"));
    EXPECT_TRUE(testsupport::clippedTexts(panel.get()).isEmpty())
        << testsupport::clippedTexts(panel.get()).join(QLatin1Char('\n')).toStdString();
    // The bound turns a homing that never completes into a failed check below instead of an
    // endless loop.
    for (int i = 0; i < 100 && !panel->homeCompleteLED->State(); ++i)
        host.ticks(1);
    EXPECT_TRUE(panel->homeCompleteLED->State());
    EXPECT_FALSE(panel->homingIndicator->State());
    host.ticks(10);
    EXPECT_TRUE(panel->CmdGoHome->isEnabled());
    double away = 4000;
    // Moves the motor well outside the tolerance of 20 counts, so the final check can pass only if
    // the go-home press really brought it back.
    node->Motion()->AddToPosition(away);
    panel->CmdGoHome->click();
    host.ticks(30);
    node->Param(68)->Refresh();
    EXPECT_NEAR(node->Param(68)->Value()->DblValue(), 0, 20);
}

TEST_F(HomingActionPanelTest, APulledCableLeavesTheButtonsHarmless) {
    activate();
    panel->CmdStart->click();
    host.ticks(3);
    ASSERT_TRUE(panel->homingIndicator->State());
    sim->hub()->setCablePulled(true);
    host.ticks(2);
    // Drops the entries of the start and the running homing, so the counts at the end cover only
    // what the presses cause.
    sim->clearLog();
    for (QPushButton* b : {panel->CmdStart, panel->CmdCancel, panel->CmdAtHomeSim, panel->CmdGoHome,
                           panel->cmdSetThisAsHome}) {
        // Forced on for the same reason as in the access test: without it the clicks on disabled
        // buttons would prove nothing.
        b->setEnabled(true);
        b->click();
    }
    host.ticks(5);
    sim->hub()->setCablePulled(false);
    // Ticks on with the cable back in, so that a command kept during the outage and sent late
    // would show up in the log.
    host.ticks(40);
    EXPECT_EQ(sim->logCount(Entry::Write), 0);
    EXPECT_EQ(sim->logCount(Entry::Motion), 0);
}

namespace {

/// Sets a field to the value the table names (for example "Homing Direction" "Negative").
void setFieldByName(netlib::PhysDriveObj* node, int number, const char* field, const char* valueName) {
    netlib::FieldObj* f = node->Param(number)->Field(QString::fromLatin1(field));
    ASSERT_NE(f, nullptr);
    // Only 0 and 1 are tried, so a name belonging to a higher value ends in the failure below.
    for (std::int64_t v = 0; v < 2; ++v) {
        if (f->ValueTextOf(v) == QLatin1String(valueName)) {
            f->setFieldVal(v);
            return;
        }
    }
    FAIL() << field << " has no value " << valueName;
}

} // namespace

TEST_F(HomingActionPanelTest, StartHomesTowardsTheSensorOnInputAInTheChosenDirection) {
    // Axis A's home sensor is on from 20000 counts up: from 0 it lies positive (A turns on),
    // from 30000 negative (A turns off).
    const struct {
        const char* direction;
        double from;
        const char* source;
    } cases[] = {{"Positive", 0, "Input A"}, {"Negative", 30000, "Not Input A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.direction);
        // With no offset, home falls on the sensor's edge itself, which the position check near 0
        // relies on.
        setValue(258, 0);
        // Both sources are cleared first, or the second case would still have "Input A" set from
        // the first.
        setField(400, "Input A", 0);
        setField(400, "Not Input A", 0);
        setField(400, c.source, 1);
        setFieldByName(node, 171, "Homing Direction", c.direction);
        node->Motion()->MovePosn(static_cast<int>(c.from), 0);
        host.ticks(40);
        ASSERT_NEAR(position(), c.from, 20);
        EXPECT_TRUE(panel->summaryRtf().contains(QStringLiteral("Homing Direction: ") +
                                                 QString::fromLatin1(c.direction)));
        activate();
        panel->CmdStart->click();
        host.ticks(4);
        // Makes progress positive in both directions: from 30000 the sign is -1, so a position of
        // 29850 gives 150 and passes the limit of 100.
        const double sign = c.from < 20000 ? 1 : -1;
        EXPECT_GT(sign * (position() - c.from), 100) << "homing moves towards the sensor";
        for (int i = 0; i < 200 && !panel->homeCompleteLED->State(); ++i)
            host.ticks(1);
        ASSERT_TRUE(panel->homeCompleteLED->State());
        EXPECT_FALSE(panel->lblHomingResult->isVisible());
        host.ticks(20);
        EXPECT_NEAR(position(), 0, 20) << "home is the sensor's edge";
        double back = -position(); // a fresh count for the next case
        node->Motion()->AddToPosition(back);
    }
}

TEST_F(HomingActionPanelTest, HomingIntoASoftwareLimitShowsThatItFailedAndWhy) {
    // The sensor lies beyond the positive software limit.
    setField(171, "Limit Switch Mode", 4);
    // The range ends at 5000 while the sensor begins at 20000, so the run started from 0 meets the
    // limit first.
    setValue(414, -5000);
    setValue(415, 5000);
    activate();
    panel->CmdStart->click();
    host.ticks(3);
    // Without this the loop below could end at once, and an unlit indicator would not show that a
    // run had stopped.
    ASSERT_TRUE(panel->homingIndicator->State());
    for (int i = 0; i < 100 && panel->homingIndicator->State(); ++i)
        host.ticks(1);
    EXPECT_FALSE(panel->homingIndicator->State()) << "\"Currently Homing\" must not stay lit";
    EXPECT_FALSE(panel->homeCompleteLED->State());
    EXPECT_TRUE(panel->lblHomingResult->isVisible());
    EXPECT_EQ(panel->lblHomingResult->text(),
              QStringLiteral("Homing failed: the motor reached a software position limit (Soft Limit Exceeded)."));
    host.ticks(2);
    EXPECT_TRUE(panel->CmdStart->isEnabled()) << "a new run can be started";
    testsupport::PanelTestHost::save(panel.get(), QStringLiteral("frmHomingAction_failed"));
    EXPECT_TRUE(testsupport::clippedTexts(panel.get()).isEmpty())
        << testsupport::clippedTexts(panel.get()).join(QLatin1Char('\n')).toStdString();
    // The motor can be brought back into the range and homed again; the line goes with the next run.
    node->Motion()->MovePosn(0, 0);
    // Back inside the limits before the next start, so the new run does not begin beyond the
    // range.
    host.ticks(20);
    EXPECT_NEAR(position(), 0, 20);
    panel->CmdStart->click();
    host.ticks(3);
    EXPECT_FALSE(panel->lblHomingResult->isVisible());
}
