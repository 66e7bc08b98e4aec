// The input actions dialog and the limit switch, node stop and torque limiting
// dialogs on the simulated "Axis A": what they show, and what reaches the node
// (the node's read/write record).

#include "SetupDialogFixture.h"

#include "halvane/main/MainSession.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/ToolWindowsHost.h"
#include "halvane/setup/InputActionWindows.h"
#include "halvane/setup/SetupWindows.h"
#include "halvane/setup/frmEstopDecelSetup.h"
#include "halvane/setup/frmInputSetup.h"
#include "halvane/setup/frmLimitSwitchSetup.h"
#include "halvane/setup/frmNodeStopSetup.h"
#include "halvane/setup/frmTrqLimitSetup.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "netlib/sim/motor/SimMotor.h"

#include "support/RecordingLog.h"
#include "support/StandInWindow.h"
#include "support/ToolWindowsRig.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

using namespace setuptest;
using namespace halvane;

namespace {

// Drives the set-up dialogs on a simulated node through their own widgets and click handlers, then
// checks three things: the node's parameter fields, the order of writes in its log, and the
// messages the dialogs raised. The usual path is to set fields in the node, open the dialog, clear
// the log, act and compare. The first step must come before the open, because attaching reads the
// node and may itself write flags. Limit, torque and node stop dialogs share state with the input
// actions dialog only through the node's parameters, so several tests have two of them open at
// once. Later tests run the simulated motor with the resulting set-up, and the last ones go
// through the tool window registry with scripted users.
class InputActions : public SetupFixture {
protected:
    /// Input A as a positive limit that turns on, limit switches in use.
    void limitOnInputA() {
        // Mode, enable and source are all needed for a limit in use. The matching flag in 413 is
        // left alone on purpose, so that an attach finds it out of line and has to set it.
        setField(171, "Limit Switch Mode", 1);
        setField(390, "In Positive Limit", 1);
        setField(403, "Input A", 1);
    }
    // The row numbers used with the check boxes are 0 node stop, 1 torque limit, 2 trigger and 3
    // limit sensor. setChecked emits toggled only when the state changes, so ticking a box that is
    // already ticked does nothing.
    static void tick(QCheckBox* box, bool on) { box->setChecked(on); }
};

TEST_F(InputActions, ATickWritesTheFourFlagsOfItsInputAndReadsNothing) {
    frmInputSetup d;
    open(d, axis());
    save(d);
    // The attach may have written alignment flags, so the log is emptied here to leave just the
    // writes of the tick.
    sim()->clearLog();
    tick(d.chkActionA(3), true);
    // One tick sends the whole set for its input (limit, torque, trigger and node stop), so 413
    // appears four times although a single box changed.
    EXPECT_EQ(writes(), (QList<int>{413, 413, 413, 413}));
    EXPECT_EQ(reads(), 0);
    EXPECT_EQ(field(413, "Input A as Limit Sensor"), 1);
    EXPECT_TRUE(d.limitSwitchSetup()->isEnabled());
    // Node stop is exclusive between the inputs: ticking it for Input A must lock the same row for
    // Input B. The limit row ticked above has no such effect.
    tick(d.chkActionA(0), true);
    EXPECT_FALSE(d.chkActionB(0)->isEnabled()) << "only one input drives the node stop";
    EXPECT_EQ(field(413, "Input A as Node Stop"), 1);
    d.CancelCmd_Click();
}

TEST_F(InputActions, ATickTheNodeRefusesShowsTheNodesValueAgain) {
    frmInputSetup d;
    open(d, axis());
    // Writes to 413 fail from here until clearFaults. The tick below therefore never arrives, and
    // the box has to fall back to the 0 the node still holds instead of showing a setting that
    // does not exist.
    sim()->failWrite(413, 0x80040300);
    tick(d.chkActionB(3), true);
    EXPECT_FALSE(d.chkActionB(3)->isChecked());
    EXPECT_EQ(field(413, "Input B as Limit Sensor"), 0);
    sim()->clearFaults();
}

TEST_F(InputActions, ATickWithTheCablePulledShowsTheNodesValueAgain) {
    frmInputSetup d;
    open(d, axis());
    netlib::sim::SimHub* hub = netlib::sim::SimControl::hub(host.net(), 3);
    ASSERT_NE(hub, nullptr);
    netlib::sim::SimNode* const node = sim(); // the node list is empty while the cable is out
    // The count is taken before the cable goes out and compared afterwards, which shows that
    // neither tick below reached the node.
    const int writes = node->logCount(Log::Write);
    hub->setCablePulled(true);
    host.ticks(20); // the network notices
    tick(d.chkActionA(0), true);
    EXPECT_FALSE(d.chkActionA(0)->isChecked()) << "the box shows what the node holds";
    // A node stop tick on A would lock B's row. Once A's box has gone back, that lock must go too,
    // or the user could choose node stop on neither input.
    EXPECT_TRUE(d.chkActionB(0)->isEnabled()) << "and the rows follow the box";
    tick(d.chkActionB(3), true);
    EXPECT_FALSE(d.chkActionB(3)->isChecked());
    EXPECT_EQ(node->logCount(Log::Write), writes);
    hub->setCablePulled(false);
    // The network needs time to find the node again. sim() is null while the node list is empty,
    // hence the assertion before the fields are read.
    host.ticks(300);
    ASSERT_NE(sim(), nullptr);
    EXPECT_EQ(field(413, "Input A as Node Stop"), 0);
    EXPECT_EQ(field(413, "Input B as Limit Sensor"), 0);
    d.CancelCmd_Click();
}

// The value Cancel restores is the one from before the attach, not the aligned one. Here the flag
// goes from 1 to 0 at attach, because limit switches are off, and back to 1 on Cancel.
TEST_F(InputActions, AttachingAlignsTheLimitFlagAndCancelPutsItBack) {
    setField(413, "Input A as Limit Sensor", 1); // limit switches are off
    frmInputSetup d;
    // Cleared before the open this time, since the writes made by the attach are the ones under
    // test.
    sim()->clearLog();
    open(d, axis());
    EXPECT_EQ(field(413, "Input A as Limit Sensor"), 0);
    // The flag out of line, and only that one (Input B's is in line: not written again).
    EXPECT_EQ(writes(), QList<int>{413});
    EXPECT_FALSE(d.chkActionA(3)->isChecked());
    d.CancelCmd_Click();
    EXPECT_EQ(field(413, "Input A as Limit Sensor"), 1);
}

TEST_F(InputActions, AnAttachThatFailsHalfWayWritesNoFlagsFromHalfFilledBoxes) {
    limitOnInputA(); // Input A's limit flag is not set yet
    // Without 396 the attach cannot finish reading the node stop sources. It has already aligned
    // the limit flag by then, so the dialog is left partly filled.
    sim()->removeParam(396);
    frmInputSetup d;
    sim()->clearLog();
    open(d, axis());
    EXPECT_TRUE(d.chkActionA(3)->isChecked());
    EXPECT_EQ(field(413, "Input A as Limit Sensor"), 1);
    // The one alignment write; the boxes the attach fills write nothing.
    EXPECT_EQ(sim()->logCount(Log::Write, 413), 1);
}

TEST_F(InputActions, OkSendsTheUserToTheLimitSetUpFirst) {
    frmInputSetup d;
    open(d, axis());
    // The spies stand in for the code that opens the other dialogs. They show which set-up the
    // user is sent to without a second window.
    QSignalSpy limits(&d, &frmInputSetup::ShowLimSwitchSetup);
    QSignalSpy torque(&d, &frmInputSetup::ShowTorqueLimSetup);
    // Both ticks set flags in 413, but the node has no limit source, limit enable or fold-back
    // source behind them, so OK has two reasons to refuse.
    tick(d.chkActionA(3), true);
    tick(d.chkActionB(1), true);
    // Drops the flag writes of the two ticks, so that the empty log below proves the checks run
    // before OK writes anything.
    sim()->clearLog();
    d.OKCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u) << "the first failure alone";
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Limit Switch settings have not been initialized.\r\n\r\n"
                                                    "Please choose your settings now."));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Choose Limit Switch Settings"));
    EXPECT_EQ(limits.count(), 1);
    EXPECT_EQ(torque.count(), 0);
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(d.isVisible());

    // With the limit row unticked its check no longer applies, and the torque check, hidden behind
    // it until now, becomes the first failure.
    tick(d.chkActionA(3), false);
    d.OKCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].title, QStringLiteral("Choose Torque Limiting Settings"));
    EXPECT_EQ(torque.count(), 1);
    d.CancelCmd_Click();
}

TEST_F(InputActions, OkWritesTheActionSetUpInItsOrder) {
    limitOnInputA();
    setField(396, "Input A", 1); // another node-stop source stays
    setField(390, "Node Stop", 1);
    // Source 401 and enable "+ Foldback" together make Input B a torque limit input. The attach
    // derives B's flag in 413 from them, which is why the box is found ticked without any click.
    setField(401, "Input B", 1);
    setField(390, "+ Foldback", 1);
    frmInputSetup d;
    open(d, axis());
    ASSERT_TRUE(d.chkActionA(3)->isChecked());
    ASSERT_TRUE(d.chkActionB(1)->isChecked()) << "attach aligned the fold-back flag";
    tick(d.chkActionB(2), true);
    d.comboPosnCapA()->setCurrentIndex(1);
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(dialogs.shown.empty());
    // The full sequence is compared, so a change in the order of steps fails here even if the
    // final values agree. Sources mostly come in pairs because an input has two of them, such as
    // "Input B" and "Not Input B". The fold-back and limit enables follow their sources.
    EXPECT_EQ(writes(), (QList<int>{396, 396,           // node stop: sources, enable kept
                                    390, 395, 395,      // trigger
                                    402, 402, 401, 401, // Input A is no fold-back source
                                    390, 390,           // fold-back enables
                                    170, 170,           // capture edges
                                    404, 404, 403, 403, // Input B is no limit
                                    390, 390}));        // limit enables
    EXPECT_EQ(field(390, "Node Stop"), 1);
    EXPECT_EQ(field(390, "Trigger"), 1);
    EXPECT_EQ(field(395, "Input B"), 1);
    // Input B remains a source in 401, so the positive fold-back stays enabled. No input is left
    // in 402, so the negative one is off.
    EXPECT_EQ(field(390, "+ Foldback"), 1);
    EXPECT_EQ(field(390, "- Foldback"), 0);
    EXPECT_EQ(field(170, "Capture position when Input A..."), 0);
    EXPECT_EQ(field(403, "Input A"), 1);
    EXPECT_EQ(field(390, "In Positive Limit"), 1);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(InputActions, NoLimitLeftClearsTheLimitSwitchModeBitAndAFailingWriteIsReported) {
    // All three low bits are set so the test can tell clearing one bit from clearing the field: 7
    // without bit 0 is 6, and the other two bits must survive.
    setField(171, "Limit Switch Mode", 7);
    setField(403, "Input B", 1); // not a limit sensor in 413 any more after the ticks
    frmInputSetup d;
    open(d, axis());
    tick(d.chkActionB(3), false);
    d.OKCmd_Click();
    EXPECT_EQ(field(171, "Limit Switch Mode"), 6);
    EXPECT_EQ(field(403, "Input B"), 0);
    EXPECT_EQ(field(390, "In Positive Limit"), 0);

    frmInputSetup again;
    open(again, axis());
    // OK touches 395 even with no trigger ticked, so a failure there is enough to make the save
    // incomplete.
    sim()->failWrite(395, 0x80040300);
    again.OKCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("not written")));
    EXPECT_TRUE(again.isVisible()) << "a failed write does not close the dialog as saved";
    sim()->clearFaults();
    again.CancelCmd_Click();
}

TEST_F(InputActions, CancelAfterTheLimitSwitchDialogPutsTheLimitSetUpBack) {
    setField(390, "Node Stop", 1);
    setField(396, "Not Input B", 1);
    // The whole of 171 is kept, not just the limit switch field, because Cancel must leave the
    // other fields of that parameter as they were too.
    const double before171 = value(171);
    frmInputSetup d;
    open(d, axis());
    tick(d.chkActionA(3), true);
    {
        // The limit switch dialog writes its own choice to the node while the input actions dialog
        // is still open. Cancel in the outer dialog must undo that as well, although the outer
        // dialog did not write it.
        frmLimitSwitchSetup lim;
        open(lim, axis());
        // Direction 0 is counterclockwise, which is the positive limit, and polarity 1 is "turns
        // On". Together they give source "Input A" in 403 and enable "In Positive Limit" in 390.
        lim.optDirA(0)->setChecked(true);
        lim.comboPolA()->setCurrentIndex(1);
        lim.OKCmd_Click();
        ASSERT_EQ(field(403, "Input A"), 1);
        ASSERT_EQ(field(171, "Limit Switch Mode") & 1, 1);
    }
    tick(d.chkActionB(0), false);
    // Changes a node stop source after the attach. Cancel has a narrower scope here than for the
    // limits: the source stays at 0 and the enable at 1.
    setField(396, "Not Input B", 0); // as a node stop dialog would
    d.CancelCmd_Click();
    EXPECT_EQ(field(413, "Input A as Limit Sensor"), 0);
    EXPECT_EQ(field(403, "Input A"), 0);
    EXPECT_EQ(field(390, "In Positive Limit"), 0);
    EXPECT_EQ(value(171), before171);
    EXPECT_EQ(field(390, "Node Stop"), 1) << "node stop is not restored";
    EXPECT_EQ(field(396, "Not Input B"), 0) << "its sources neither";
}

TEST_F(InputActions, TheCloseBoxActsAsCancel) {
    frmInputSetup d;
    open(d, axis());
    tick(d.chkActionA(0), true);
    ASSERT_EQ(field(413, "Input A as Node Stop"), 1);
    // Ticks reach the node at once, so closing the window by its frame must run the same restore
    // as the Cancel button, or the flag would stay set.
    d.close();
    EXPECT_EQ(field(413, "Input A as Node Stop"), 0);
}

TEST_F(InputActions, CancelWithTheNodeReleasedSaysWhatItCouldNotPutBack) {
    frmInputSetup d;
    open(d, axis());
    tick(d.chkActionA(0), true);
    // The tick is already in the node when the dialog loses its access to it. Cancel then has
    // something to restore and no way to do it, and must tell the user instead of closing
    // silently.
    d.ReleaseControl();
    d.CancelCmd_Click();
    ASSERT_FALSE(dialogs.shown.empty());
    EXPECT_TRUE(dialogs.shown.back().text.startsWith(QStringLiteral("These settings could not be put back")));

    frmInputSetup ok;
    open(ok, axis());
    tick(ok.chkActionA(0), true);
    ok.ReleaseControl();
    // Separates the writes of the tick from those of OK, which has no node to write to after the
    // release.
    sim()->clearLog();
    ok.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty()) << "OK writes nothing";
}

TEST_F(InputActions, StepAndDirectionDisablesEverythingButCancel) {
    // In mode 11, step and direction, all four rows are locked whatever their flags say. The mode
    // is set before the open, and 20 is put back at the end.
    setField(171, "Operational Mode", 11);
    frmInputSetup d;
    open(d, axis());
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(d.chkActionA(row)->isEnabled());
    EXPECT_FALSE(d.findChild<QPushButton*>(QStringLiteral("OKCmd"))->isEnabled());
    // isHidden reports whether the label itself was hidden, independent of whether its parent
    // window is on screen.
    EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("StepAndDirLbl"))->isHidden());
    d.CancelCmd_Click();
    setField(171, "Operational Mode", 20);
}

TEST_F(InputActions, TheWarningFollowsTheOtherFunctions) {
    // The warning needs two things at once: another function on the input, here the home sensor,
    // and an action ticked for the same input. The home sensor alone gives none, and unticking the
    // action takes the warning away.
    setField(413, "Input A as Home Sensor", 1);
    frmInputSetup d;
    open(d, axis());
    EXPECT_FALSE(d.warningAShown());
    tick(d.chkActionA(0), true);
    EXPECT_TRUE(d.warningAShown());
    tick(d.chkActionA(0), false);
    EXPECT_FALSE(d.warningAShown());
    d.CancelCmd_Click();
}

// ---------------------------------------------------------------------------

TEST_F(InputActions, LimitSwitchForInputAOnlyShrinksAndWritesTheChoice) {
    setField(413, "Input A as Limit Sensor", 1);
    // The flags in 413 decide which inputs the dialog offers. B's flag is not set, so its controls
    // are locked, yet OK must still remove the source B has in 403.
    setField(403, "Input B", 1); // a stale B source is cleared
    frmLimitSwitchSetup d;
    open(d, axis());
    EXPECT_TRUE(d.comboPolA()->isEnabled());
    EXPECT_FALSE(d.comboPolB()->isEnabled());
    const int full = d.height();
    // Nothing has been chosen yet, so OK stops at its first check. The direction is asked for
    // before the polarity.
    d.OKCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, QStringLiteral("Please choose the Stop Direction for Input A."));
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Choose Setting"));
    d.optDirA(0)->setChecked(true);
    d.comboPolA()->setCurrentIndex(1);
    EXPECT_EQ(d.summaryALbl()->text(),
              QStringLiteral("When Input A turns On any Counterclockwise motion will be stopped. Further "
                             "Counterclockwise motion commands will be rejected while Input A remains On."));
    EXPECT_TRUE(d.summaryBLbl()->isHidden());
    EXPECT_GT(d.height(), 0);
    testsupport::PanelTestHost::save(&d, QStringLiteral("frmLimitSwitchSetup"));
    (void)full;
    // Only the successful OK should be in the log, since the check on its last write depends on
    // it.
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(field(390, "In Positive Limit"), 1);
    EXPECT_EQ(field(390, "In Negative Limit"), 0);
    EXPECT_EQ(field(403, "Input A"), 1);
    EXPECT_EQ(field(403, "Input B"), 0);
    EXPECT_EQ(field(171, "Limit Switch Mode") & 1, 1);
    // The mode bit that puts the limits in use goes out after the sources and enables it relies
    // on.
    EXPECT_EQ(writes().last(), 171) << "the copy of 171 last";
}

TEST_F(InputActions, LimitSwitchClosesWhenNoInputIsALimitSensor) {
    frmLimitSwitchSetup d;
    // The spy has to exist before AttachControl, because the dialog finds no limit sensor and
    // unloads itself inside that call.
    QSignalSpy unloaded(&d, &SetupDialog::unloaded);
    d.AttachControl(&host.net(), axis(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    EXPECT_EQ(unloaded.count(), 1) << "closed during its attach";
    setField(413, "Input A as Limit Sensor", 1);
    setField(413, "Input B as Limit Sensor", 1);
    frmLimitSwitchSetup both;
    open(both, axis());
    // Both inputs now stop the same direction, clockwise, which leaves the other direction without
    // a limit and brings up the warning.
    both.optDirA(1)->setChecked(true);
    both.optDirB(1)->setChecked(true);
    EXPECT_TRUE(both.warningShown());
    // The open dialog follows 413. Losing one limit sensor leaves it something to set, so it
    // stays; losing the second closes it just as at attach.
    setField(413, "Input A as Limit Sensor", 0);
    EXPECT_TRUE(both.isVisible());
    setField(413, "Input B as Limit Sensor", 0);
    EXPECT_FALSE(both.isVisible());
}

TEST_F(InputActions, LimitSwitchOkNeedsTheEditRight) {
    setField(413, "Input A as Limit Sensor", 1);
    // Level 1 does not carry the right to edit, so OK must not write. Level 2 is put back
    // afterwards on the same adapter.
    axis()->Adapter()->setAccessLevel(1);
    frmLimitSwitchSetup d;
    open(d, axis());
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    axis()->Adapter()->setAccessLevel(2);
}

// ---------------------------------------------------------------------------

TEST_F(InputActions, NodeStopShowsTheStyleAndOkCommitsTheCopy) {
    // The option buttons are numbered by the style value itself, so style 4 selects OptMotion(4)
    // and not a fourth button.
    setField(186, "Stop Style", 4);
    frmNodeStopSetup d;
    open(d, axis());
    save(d);
    EXPECT_TRUE(d.OptMotion(4)->isChecked());
    EXPECT_FALSE(d.rampStopChange()->isEnabled());
    // Clicking the label selects the ramp option, which is what unlocks the button for changing
    // the ramp rate.
    d.rampStopLbl_Click();
    EXPECT_TRUE(d.rampStopChange()->isEnabled());
    QSignalSpy ramp(&d, &frmNodeStopSetup::ShowRampDecelSetup);
    d.rampStopChange()->click();
    EXPECT_EQ(ramp.count(), 1);
    // Index 1 asks for the motor to be disabled after the stop. That implies a move lock, so the
    // lock list is forced to 1 and cannot be changed separately.
    d.comboDynBrake()->setCurrentIndex(1);
    EXPECT_EQ(d.comboLockMotion()->currentIndex(), 1);
    EXPECT_FALSE(d.comboLockMotion()->isEnabled());
    EXPECT_EQ(field(186, "Stop Style"), 4) << "nothing before OK";
    sim()->clearLog();
    d.OKCmd_Click();
    // Three fields of 186 changed but there is one write: the edits collect in a copy of the
    // parameter, and OK sends it whole.
    EXPECT_EQ(writes(), QList<int>{186});
    EXPECT_EQ(field(186, "Stop Style"), 1);
    EXPECT_EQ(field(186, "Move Lock"), 1);
    EXPECT_EQ(field(186, "Disable"), 1);
}

TEST_F(InputActions, NodeStopWithAnUnknownStyleSelectsNothingAndAnEmptyListIsNotWritten) {
    // Styles other than 0, 1 and 4 have no button. Selecting none keeps the node's value, so OK
    // leaves style 2 in place unless the user picks another.
    setField(186, "Stop Style", 2);
    frmNodeStopSetup d;
    open(d, axis());
    for (int i : {0, 1, 4})
        EXPECT_FALSE(d.OptMotion(i)->isChecked());
    // With signals blocked the list becomes empty without its change handler running, so OK itself
    // meets the index -1 and has to skip the field.
    d.comboDynBrake()->blockSignals(true);
    d.comboDynBrake()->setCurrentIndex(-1);
    d.comboDynBrake()->blockSignals(false);
    d.OKCmd_Click();
    EXPECT_EQ(field(186, "Disable"), 0) << "-1 is never written";
    EXPECT_EQ(field(186, "Stop Style"), 2);
}

// ---------------------------------------------------------------------------

TEST_F(InputActions, TorqueLimitingShowsTheConditionsAndOkRebuildsTheBits) {
    // In 564 the bits limit counterclockwise torque and in 565 clockwise torque. 0x2 is the first
    // row, 0x200 is Input B turning off, and 0x4 belongs to no row, so that OK can be seen to drop
    // it.
    axis()->setParamValue(564, 0x2 | 0x4);
    axis()->setParamValue(565, 0x200);
    axis()->setParamValue(545, 0x1);
    frmTrqLimitSetup d;
    open(d, axis());
    d.setShortForm(false);
    save(d);
    EXPECT_EQ(d.limComboBox(0)->currentIndex(), 0);
    EXPECT_EQ(d.trqComboBox(0)->currentIndex(), int(inputactions::DirCcw));
    EXPECT_EQ(d.cmbInB()->currentIndex(), 1) << "Turns Off";
    EXPECT_EQ(d.limComboBox(4)->currentIndex(), 1);
    // Index 0 means "limit". Input A had no condition, so both its direction and its polarity are
    // still open, and the one message lists both.
    d.limComboBox(4)->setCurrentIndex(0);
    d.OKCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Choose Setting"));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("Input A: Please choose the Direction.\r\nInput A: Please "
                             "choose \"Turns On\" or \"Turns Off\"."));
    d.trqComboBox(4)->setCurrentIndex(int(inputactions::DirBoth));
    d.cmbInA()->setCurrentIndex(0);
    d.OKCmd_Click();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    // Input A turning on is bit 0x40 and its direction is "both", so the bit lands in 564 and in
    // 565. The old 0x2 and 0x200 stay because their rows are still set to limit.
    EXPECT_EQ(std::uint32_t(axis()->ParamValue(564)), 0x2u | 0x40u) << "the unknown bit is gone";
    EXPECT_EQ(std::uint32_t(axis()->ParamValue(565)), 0x200u | 0x40u);
    // 0x1000 and 0x2000 are the enables, set because 564 and 565 each hold a condition. 0x1 was
    // there before and has to survive.
    EXPECT_EQ(std::uint32_t(axis()->ParamValue(545)), 0x1u | 0x1000u | 0x2000u);
    EXPECT_EQ(field(413, "Input A as Torque Limiter"), 1);
}

TEST_F(InputActions, TorqueLimitingReattachClearsTheDirectionsOfTheLastNode) {
    axis()->setParamValue(564, 0x8);
    frmTrqLimitSetup d;
    open(d, axis());
    ASSERT_EQ(d.trqComboBox(2)->currentIndex(), int(inputactions::DirCcw));
    axis()->setParamValue(564, 0);
    // Attaches the same dialog a second time without closing it. A row with no bit must be reset
    // to no direction and "don't limit", or OK could carry the earlier counterclockwise choice
    // into this set-up.
    d.AttachControl(&host.net(), axis(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    EXPECT_EQ(d.trqComboBox(2)->currentIndex(), -1);
    EXPECT_EQ(d.limComboBox(2)->currentIndex(), 1);
}

TEST_F(InputActions, TorqueLimitingShortFormAndAFailingWriteKeepsTheDialogOpen) {
    frmTrqLimitSetup d;
    open(d, axis());
    d.setShortForm(true);
    testsupport::PanelTestHost::save(&d, QStringLiteral("frmTrqLimitSetup_short"));
    for (int row = 0; row < 4; ++row)
        EXPECT_TRUE(d.frameChkBox(row)->isHidden());
    EXPECT_FALSE(d.frameChkBox(5)->isHidden());
    // The two input rows move up into the first two places when the rows above are hidden: 960 for
    // Input A and 500 further down for Input B.
    EXPECT_EQ(d.layout().rowTop[5], 1460);
    d.limComboBox(5)->setCurrentIndex(0);
    d.trqComboBox(5)->setCurrentIndex(int(inputactions::DirCw));
    d.cmbInB()->setCurrentIndex(0);
    // The choices above are complete, so OK passes its checks and fails only when it writes the
    // clockwise condition to 565.
    sim()->failWrite(565, 0x80040300);
    d.OKCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("not written")));
    EXPECT_TRUE(d.isVisible());
    sim()->clearFaults();
}

TEST_F(InputActions, BadEditorEntriesLeaveTheCopiesUnchanged) {
    frmTrqLimitSetup d;
    open(d, axis());
    // Each entry is wrong in its own way: no number, empty, not a number, negative, above the
    // range, or, with 1e999, too large for a double.
    const struct {
        int index;
        const char* text;
    } cases[] = {{12, "abc"},  {12, ""},   {12, "nan"}, {12, "-1"},    {14, "3000000000"},
                 {7, "1e999"}, {8, "101"}, {9, "-5"},   {10, "10001"}, {11, "x"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in editor " + std::to_string(c.index));
        controls::ParamEditor* e = editor(d, QStringLiteral("ParamItems"), c.index);
        ASSERT_NE(e, nullptr);
        ASSERT_NE(e->ValueObjRef(), nullptr);
        // The value is compared exactly, with no tolerance, because a refused entry must not touch
        // the copy at all, not even by rounding.
        const double before = e->ValueObjRef()->Value()->DblValue();
        typeAndLeave(e, QString::fromLatin1(c.text));
        EXPECT_EQ(e->ValueObjRef()->Value()->DblValue(), before);
    }
}

} // namespace

// A motor that is not an advanced model ("standard-model": 62 "Advanced Model" 0).
TEST(InputActionsStandardModel, TorqueAndTriggerRowsAreMarkedAndTheirFlagsClearedAtAttach) {
    QTemporaryDir dir;
    netlib::XmlRegStore store;
    store.Open(QStringLiteral("Halvane"), dir.path());
    // The store is a local object handed over by address, so it has to be withdrawn before the
    // test returns. The inner block makes the dialog and the host go first.
    XmlRegShimware::SetSettingsStore(&store);
    testsupport::ScriptedDialogs dialogs;
    {
        testsupport::PanelTestHost host(netlib::sim::Scenario::load(QStringLiteral("standard-model")));
        netlib::PhysDriveObj* node = host.node(1);
        ASSERT_EQ(node->Param(62)->Field(QStringLiteral("Advanced Model"))->FieldVal(), 0);
        auto flag = [&](const char* name) { return node->Param(413)->Field(QString::fromLatin1(name)); };
        const char* cleared[] = {"Input A as Torque Limiter", "Input B as Torque Limiter", "Input A as Trigger",
                                 "Input B as Trigger"};
        // The four flags are set to 1 beforehand, so that a 0 after the attach is the attach's
        // doing. Node stop is set too, as the control that must not be cleared.
        for (const char* name : cleared)
            flag(name)->setFieldVal(1);
        flag("Input A as Node Stop")->setFieldVal(1);

        frmInputSetup d;
        d.AttachControl(&host.net(), node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        d.show();
        QApplication::processEvents();
        for (const char* name : cleared)
            EXPECT_EQ(flag(name)->FieldVal(), 0) << name << " is cleared at attach";
        EXPECT_EQ(flag("Input A as Node Stop")->FieldVal(), 1) << "the node stop stays";
        for (int row : {int(inputactions::RowTorque), int(inputactions::RowTrigger)}) {
            SCOPED_TRACE(row);
            EXPECT_FALSE(d.chkActionA(row)->isEnabled());
            EXPECT_FALSE(d.chkActionB(row)->isEnabled());
            EXPECT_FALSE(d.chkActionA(row)->isChecked());
        }
        for (int row : {int(inputactions::RowNodeStop), int(inputactions::RowLimit)})
            EXPECT_TRUE(d.chkActionA(row)->isEnabled()) << row;
        // The row labels share one object name, so they are fetched as a list and the starred ones
        // counted.
        const auto labels = d.findChildren<QLabel*>(QStringLiteral("actionLbl"));
        int starred = 0;
        for (const QLabel* l : labels)
            starred += l->text().endsWith(u'*') ? 1 : 0;
        EXPECT_EQ(starred, 2) << "the torque and trigger rows";
        EXPECT_FALSE(d.findChild<QLabel*>(QStringLiteral("AdvancedOnlyLbl"))->isHidden());
        EXPECT_EQ(d.comboPosnCapA()->count(), 0) << "no position capture choice";
        testsupport::PanelTestHost::save(&d, QStringLiteral("frmInputSetup_standard"));
        d.CancelCmd_Click();
        EXPECT_TRUE(dialogs.shown.empty());
    }
    XmlRegShimware::SetSettingsStore(nullptr);
}

// ---------------------------------------------------------------------------
// What the simulated motor does with the set-up

namespace {

class InputEffects : public InputActions {
protected:
    void enable() {
        // The ticks give the simulated drive time to act on the request before a test commands
        // motion.
        axis()->setEnableReq(true);
        host.ticks(10);
    }
    /// Starts a velocity move and lets it run.
    void run(double velocity) {
        axis()->Motion()->MoveVelocity(velocity);
        host.ticks(5);
    }
};

TEST_F(InputEffects, TheInputConditionsOfTheTorqueLimitsNameTheFoldBackSources) {
    // No dialog is involved here: the node derives the fold-back sources itself. 0x40 in 564 names
    // Input A in 401, and 0x200 in 565 names "Not Input B" in 402; the directions stay separate.
    axis()->setParamValue(564, 0x40);
    axis()->setParamValue(565, 0x200);
    EXPECT_EQ(field(401, "Input A"), 1);
    EXPECT_EQ(field(401, "Not Input B"), 0);
    EXPECT_EQ(field(402, "Not Input B"), 1);
    EXPECT_EQ(field(390, "+ Foldback"), 1);
    EXPECT_EQ(field(390, "- Foldback"), 1);
    // 0x2 is a condition on the move and not on an input. It replaces 0x200, so 402 has no source
    // left and its enable drops.
    axis()->setParamValue(565, 0x2);
    EXPECT_EQ(value(402), 0);
    EXPECT_EQ(field(390, "- Foldback"), 0);
}

TEST_F(InputEffects, TickingTorqueThenSettingTheConditionLetsOkPass) {
    frmInputSetup d;
    open(d, axis());
    tick(d.chkActionA(1), true);
    // The flag in 413 is set by the tick, but no fold-back source exists yet. This first OK is
    // refused and the dialog stays open for the second one.
    d.OKCmd_Click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Choose Torque Limiting Settings"));
    frmTrqLimitSetup trq;
    open(trq, axis());
    trq.setShortForm(true);
    EXPECT_EQ(trq.limComboBox(4)->currentIndex(), 0) << "the ticked input shows as limited";
    trq.trqComboBox(4)->setCurrentIndex(int(inputactions::DirCcw));
    trq.cmbInA()->setCurrentIndex(0);
    trq.OKCmd_Click();
    // The second OK must judge the node as it is now. A check against values read at attach would
    // refuse again, because the torque dialog changed them since.
    d.OKCmd_Click();
    EXPECT_EQ(dialogs.shown.size(), 1u);
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(field(401, "Input A"), 1);
    EXPECT_EQ(field(390, "+ Foldback"), 1);
}

TEST_F(InputEffects, APositiveMoveStopsAtTheLimitSwitchOnInputA) {
    frmInputSetup d;
    open(d, axis());
    tick(d.chkActionA(3), true);
    frmLimitSwitchSetup lim;
    open(lim, axis());
    lim.optDirA(0)->setChecked(true);
    lim.comboPolA()->setCurrentIndex(1);
    lim.OKCmd_Click();
    d.OKCmd_Click();
    ASSERT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(field(403, "Input A"), 1);
    EXPECT_EQ(field(390, "In Positive Limit"), 1);
    EXPECT_EQ(field(171, "Limit Switch Mode") & 1, 1);
    enable();
    // Input A is on before the move starts, so the positive limit is already active when the
    // positive velocity is commanded.
    sim()->setInputs(true, false);
    run(20000);
    host.ticks(20);
    EXPECT_TRUE(sim()->moveDone()) << "the positive move was stopped";
}

TEST_F(InputEffects, AnInputNodeStopStopsTheMotorAsSetUp) {
    setField(390, "Node Stop", 1);
    setField(396, "Not Input A", 1);
    setField(186, "Stop Style", 0);
    setField(186, "Move Lock", 1);
    // The source is "Not Input A", so the stop is active while the input is off. It must be on
    // before the motor is enabled, or the move would not get going.
    sim()->setInputs(true, false);
    enable();
    run(20000);
    ASSERT_FALSE(sim()->moveDone());
    sim()->setInputs(false, false); // the input turns off
    host.ticks(5);
    EXPECT_TRUE(sim()->moveDone());
    // The one logged motion command is the velocity move from run. The host sent no stop, so the
    // node must have acted on its input.
    EXPECT_EQ(sim()->logCount(Log::Motion), 1) << "the node stopped itself";
    setField(390, "Node Stop", 0);
}

TEST_F(InputEffects, AnInputNodeStopWithDisableTurnsTheMotorOff) {
    setField(390, "Node Stop", 1);
    setField(396, "Not Input B", 1);
    setField(186, "Stop Style", 1);
    setField(186, "Disable", 1);
    sim()->setInputs(false, true);
    enable();
    // Runs in the negative direction, with Input B as the source, to cover the other case than the
    // test above.
    run(-20000);
    sim()->setInputs(false, false);
    // Ramping down and then disabling takes longer than the plain stop, hence 30 ticks instead of
    // 5.
    host.ticks(30);
    EXPECT_TRUE(sim()->moveDone());
    EXPECT_FALSE(sim()->motor() && sim()->motor()->isEnabled());
}

TEST_F(InputEffects, ATriggerInputStartsTheLoadedMoveAndTheNodeReportsTheTrigger) {
    frmInputSetup d;
    open(d, axis());
    tick(d.chkActionA(2), true);
    d.OKCmd_Click();
    ASSERT_TRUE(dialogs.shown.empty());
    ASSERT_EQ(field(390, "Trigger"), 1);
    ASSERT_EQ(field(395, "Input A"), 1);
    enable();
    const double start = value(68);
    axis()->Motion()->MovePosn(4000, netlib::sim::SimMotor::MoveTriggeredRelative);
    // A triggered move is loaded but not started, so the node still reports its motion as done
    // after 20 ticks.
    host.ticks(20);
    EXPECT_TRUE(sim()->moveDone()) << "the move waits for its trigger";
    EXPECT_EQ(field(180, "Trigger Detected"), 0);
    sim()->setInputs(true, false);
    host.ticks(100);
    EXPECT_EQ(field(180, "Trigger Detected"), 1);
    // The move is relative, so the distance is measured from the position read before it was
    // loaded, with 10 allowed for settling.
    EXPECT_NEAR(value(68) - start, 4000, 10);
}

} // namespace

// ---------------------------------------------------------------------------
// The chain through the main window's tool windows

namespace {

class InputActionsChain : public InputActions, protected testsupport::ToolWindowsRig {
protected:
    InputActionsChain() {
        registerSetupWindows(registry);
        registerInputActionWindows(registry);
        onNode(host.net(), axis());
        // Takes the place of a blocking modal loop: each window opened is noted and its script
        // runs in its stead. A script that clicks a button opening another window re-enters this
        // handler, so the inner script finishes before the outer one goes on.
        registry.setModalHandler([this](uitools::ToolWindow& w) {
            shown << w.typeName();
            auto it = users.find(w.typeName());
            if (it != users.end()) it->second(w);
        });
    }

    QStringList shown;
    // Scripts are keyed by window type name and must be in place before windows.open. A window
    // without one is recorded and returns at once.
    std::map<QString, std::function<void(uitools::ToolWindow&)>> users;
};

TEST_F(InputActionsChain, InputActionsThenLimitSwitchOkThenOk) {
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmInputSetup")));
    users[QStringLiteral("frmInputSetup")] = [](uitools::ToolWindow& w) {
        // The reference cast throws if the registry built another type under this name, so a wrong
        // registration fails the test here.
        auto& d = dynamic_cast<frmInputSetup&>(w);
        d.chkActionA(3)->setChecked(true);
        // The click returns only after the limit switch script has pressed its OK. The limit is
        // then in the node, and the OK on the next line passes its check.
        d.limitSwitchSetup()->click();
        d.OKCmd_Click();
    };
    users[QStringLiteral("frmLimitSwitchSetup")] = [](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<frmLimitSwitchSetup&>(w);
        d.optDirA(0)->setChecked(true);
        d.comboPolA()->setCurrentIndex(1);
        d.OKCmd_Click();
    };
    windows.open(QStringLiteral("frmInputSetup"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("frmInputSetup"), QStringLiteral("frmLimitSwitchSetup")}));
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(field(403, "Input A"), 1);
    EXPECT_EQ(field(390, "In Positive Limit"), 1);
    EXPECT_EQ(field(171, "Limit Switch Mode") & 1, 1);
    EXPECT_EQ(windows.kept(QStringLiteral("frmInputSetup"))->typeName(),
              QStringLiteral("frmInputSetup"));
    EXPECT_EQ(windows.kept(QStringLiteral("frmLimitSwitchSetup"))->typeName(),
              QStringLiteral("frmLimitSwitchSetup"));
}

TEST_F(InputActionsChain, InputActionsThenNodeStopThenTheEStopRateWithCallerOne) {
    // Starts at -1 so that the 1 expected below can only come from the innermost script.
    std::int32_t caller = -1;
    users[QStringLiteral("frmInputSetup")] = [](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<frmInputSetup&>(w);
        d.chkActionB(0)->setChecked(true);
        d.stopTypeSetup()->click();
        d.CancelCmd_Click();
    };
    users[QStringLiteral("frmNodeStopSetup")] = [](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<frmNodeStopSetup&>(w);
        // The change button is locked until the ramp option is selected, so this click is needed
        // for the next one to open the rate dialog.
        d.rampStopLbl_Click();
        d.rampStopChange()->click();
        d.CancelCmd_Click();
    };
    users[QStringLiteral("frmEstopDecelSetup")] = [&](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<frmEstopDecelSetup&>(w);
        caller = d.Caller();
        d.CancelCmd_Click();
    };
    windows.open(QStringLiteral("frmInputSetup"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("frmInputSetup"), QStringLiteral("frmNodeStopSetup"),
                                  QStringLiteral("frmEstopDecelSetup")}));
    EXPECT_EQ(caller, 1);
    EXPECT_EQ(field(413, "Input B as Node Stop"), 0) << "Cancel put the tick back";
}

TEST_F(InputActionsChain, InputActionsOpensTheShortTorqueLimitingForm) {
    bool shortForm = false;
    users[QStringLiteral("frmInputSetup")] = [](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<frmInputSetup&>(w);
        d.chkActionA(1)->setChecked(true);
        d.trqLimSetup()->click();
        d.CancelCmd_Click();
    };
    users[QStringLiteral("frmTrqLimitSetup")] = [&](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<frmTrqLimitSetup&>(w);
        // The first row hidden and the Input A row shown is what tells the short form from the
        // full one.
        shortForm = d.frameChkBox(0)->isHidden() && !d.frameChkBox(4)->isHidden();
        d.CancelCmd_Click();
    };
    windows.open(QStringLiteral("frmInputSetup"));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("frmInputSetup"), QStringLiteral("frmTrqLimitSetup")}));
    EXPECT_TRUE(shortForm);
}

} // namespace
