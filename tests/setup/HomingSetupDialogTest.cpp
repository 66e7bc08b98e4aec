// The homing setup dialog on a simulated node: what OK writes, in order, and
// what it refuses to write.
#include "HomingNodeFixture.h"
#include "ClippedText.h"
#include "DarkPixels.h"
#include "ScriptedDialogs.h"
#include "controls/ParamEditor.h"
#include "halvane/setup/frmHomingSetup.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <gtest/gtest.h>

using halvane::frmHomingSetup;

namespace {

class HomingSetupDialogTest : public HomingNodeFixture {
protected:
    // Whatever the dialog should find on the node has to be set before this call, because it reads
    // the node when attached. The log is cleared last, so writes() then holds only what the dialog
    // sends after opening and not the test's own preparation.
    void open() {
        dlg = std::make_unique<frmHomingSetup>();
        host.attach(dlg.get(), node);
        dlg->show();
        sim->clearLog();
    }
    // Reads the dialog's working copy, whereas field() reads the node. Comparing the two shows
    // whether an edit is still pending.
    std::int64_t copyField(int number, const char* name) {
        return dlg->workingCopy(number)->Field(QString::fromLatin1(name))->FieldVal();
    }

    // Declared before the dialog because members are destroyed in reverse order: the dialog goes
    // first, while the scripted dialogs still exist.
    testsupport::ScriptedDialogs dialogs;
    std::unique_ptr<frmHomingSetup> dlg;
};

} // namespace

TEST_F(HomingSetupDialogTest, OkWritesTargetSourcesAndFeatureThenTheCopiesInOrder) {
    open();
    dlg->HomeTargetOpt[0]->click();
    dlg->HomeSwitchOpt[0]->click();
    // The click alone already updates the copy of 413, with no OK needed. Option 0 stands for
    // input A turning on, so only A's flag is set.
    EXPECT_EQ(copyField(413, "Input A as Home Sensor"), 1);
    EXPECT_EQ(copyField(413, "Input B as Home Sensor"), 0);
    // Editor 5 belongs to 258, the offset. Tab leaves the editor, which commits the typed text to
    // the copy.
    testsupport::PanelTestHost::typeAndPress(dlg->ParamItems[5], QStringLiteral("1000"), Qt::Key_Tab);
    EXPECT_TRUE(writes().isEmpty()); // nothing reaches the node before OK
    dlg->OKCmd->click();
    EXPECT_TRUE(dialogs.shown.empty());
    // 170, the four source fields of 400, 390, then the copies 366, 246, 344, 258, 171, 413.
    EXPECT_EQ(writes(), (QList<int>{170, 400, 400, 400, 400, 390, 366, 246, 344, 258, 171, 413}));
    EXPECT_EQ(field(170, "Homing Type"), 0);
    EXPECT_EQ(field(400, "Input A"), 1);
    // All four source fields are written, including those that are 0, so a source chosen earlier
    // cannot stay active beside the new one.
    EXPECT_EQ(field(400, "Not Input B"), 0);
    EXPECT_EQ(field(390, "At Home"), 1);
    EXPECT_EQ(field(413, "Input A as Home Sensor"), 1);
    EXPECT_DOUBLE_EQ(node->Param(258)->Value()->DblValue(), 1000);
    EXPECT_FALSE(dlg->isVisible());
}

TEST_F(HomingSetupDialogTest, ChangeOfInputWithoutASwitchAsksAndWritesNothing) {
    open();
    dlg->HomeTargetOpt[0]->click();
    // The four checks add up as 0 or 1 each. The sum has to be 0 because the node has no source
    // set, otherwise OK would have a switch to write and would not ask.
    ASSERT_EQ(dlg->HomeSwitchOpt[0]->isChecked() + dlg->HomeSwitchOpt[1]->isChecked() +
                  dlg->HomeSwitchOpt[2]->isChecked() + dlg->HomeSwitchOpt[3]->isChecked(),
              0);
    dlg->OKCmd->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].title, QStringLiteral("Select Home Input Setting"));
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("Home input target not initialized\r\n\r\nSelect home input target"));
    // The question has to come before the first write. The target type would otherwise reach the
    // node without a matching source.
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_TRUE(dlg->isVisible());
}

TEST_F(HomingSetupDialogTest, TheSwitchTheUserChoseSurvivesATargetChange) {
    setField(400, "Input B", 1);
    open();
    EXPECT_TRUE(dlg->HomeSwitchOpt[2]->isChecked()); // from the node at attach
    dlg->HomeSwitchOpt[0]->click();
    dlg->HomeTargetOpt[1]->click(); // hard stop clears both home-sensor flags
    EXPECT_EQ(copyField(413, "Input A as Home Sensor"), 0);
    // Going back to change of input has to rebuild the flags of 413 from the option still checked.
    // Taking them from the node would bring back input B.
    dlg->HomeTargetOpt[0]->click();
    // The choice stays A; the copy of 413 agrees with what OK writes to 400.
    EXPECT_TRUE(dlg->HomeSwitchOpt[0]->isChecked());
    EXPECT_EQ(copyField(413, "Input A as Home Sensor"), 1);
    EXPECT_EQ(copyField(413, "Input B as Home Sensor"), 0);
    dlg->OKCmd->click();
    EXPECT_EQ(field(400, "Input A"), 1);
    EXPECT_EQ(field(400, "Input B"), 0);
    EXPECT_EQ(field(413, "Input A as Home Sensor"), 1);
}

TEST_F(HomingSetupDialogTest, StepAndDirectionOpensWithHardStopAndOkClearsTheSources) {
    // The source on input A would normally select change of input. Mode 11 overrules it, and the
    // dialog opens with hard stop.
    setField(400, "Input A", 1);
    setField(171, "Operational Mode", 11);
    open();
    EXPECT_TRUE(dlg->HomeTargetOpt[1]->isChecked());
    EXPECT_FALSE(dlg->HomeTargetOpt[0]->isEnabled());
    EXPECT_FALSE(dlg->HomeSwitchOpt[0]->isEnabled());
    EXPECT_FALSE(dlg->StepAndDirLbl->isHidden());
    // Nothing was clicked, so OK writes the hard stop the dialog chose when opening, and removes
    // the source and the "At Home" use that went with the switch.
    dlg->OKCmd->click();
    EXPECT_EQ(field(170, "Homing Type"), 1);
    EXPECT_EQ(field(400, "Input A"), 0);
    EXPECT_EQ(field(390, "At Home"), 0);
}

TEST_F(HomingSetupDialogTest, OffsetLabelAndSmallOffsetWarning) {
    setField(171, "Homing Direction", 1);
    open();
    dlg->HomeTargetOpt[0]->click();
    EXPECT_EQ(dlg->offsetDirLabel->text(), QStringLiteral("CCW (+)"));
    // Set directly on the copy and not through a control: the label has to follow changes of the
    // copy itself.
    dlg->workingCopy(171)->Field(QStringLiteral("Homing Offset Direction"))->setFieldVal(1);
    EXPECT_EQ(dlg->offsetDirLabel->text(), QStringLiteral("CW (-)"));
    // The offset direction is still 1, which gave "CW (-)" a moment ago. Against a hard stop it is
    // ignored, so homing direction 1 gives "CCW (+)" again.
    dlg->HomeTargetOpt[1]->click();
    EXPECT_EQ(dlg->offsetDirLabel->text(), QStringLiteral("CCW (+)"));
    // 267 = 8000: the threshold is 2000; offset 100 against a hard stop warns.
    EXPECT_EQ(dlg->smallOffsetThreshold(), 2000);
    testsupport::PanelTestHost::typeAndPress(dlg->ParamItems[5], QStringLiteral("100"), Qt::Key_Tab);
    EXPECT_FALSE(dlg->warnTriangleOffset->isHidden());
    // Exactly the threshold: 2000 is not below 2000, so the triangle disappears.
    testsupport::PanelTestHost::typeAndPress(dlg->ParamItems[5], QStringLiteral("2000"), Qt::Key_Tab);
    EXPECT_TRUE(dlg->warnTriangleOffset->isHidden());
}

TEST_F(HomingSetupDialogTest, BadEntriesAreRefusedAndTheCopiesKeepTheirValues) {
    open();
    struct Case {
        int editor;
        int param;
        const char* text;
    };
    // Each row is an editor, the parameter it edits and a text it has to refuse. They cover values
    // just outside 0 to 100 for 366, 2 to the power of 32 for 258, an empty entry, "nan", a
    // decimal comma, and negative or too large motion values.
    const std::vector<Case> cases = {
        {0, 366, "101"}, {0, 366, "-1"},  {5, 258, "4294967296"}, {5, 258, ""},
        {5, 258, "nan"}, {3, 246, "1,5"}, {4, 344, "2000000000"}, {3, 246, "-5"}, {4, 344, "-100"},
    };
    for (const Case& c : cases) {
        // Read again for each row, so a value wrongly accepted in one row does not make the
        // following rows fail as well.
        const double before = dlg->workingCopy(c.param)->Value()->DblValue();
        testsupport::PanelTestHost::typeAndPress(dlg->ParamItems[c.editor], QString::fromLatin1(c.text),
                                                 Qt::Key_Tab);
        EXPECT_DOUBLE_EQ(dlg->workingCopy(c.param)->Value()->DblValue(), before) << c.param << " " << c.text;
    }
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(HomingSetupDialogTest, CancelWritesNothingAfterTheOptionsChangedTheCopy) {
    open();
    dlg->HomeTargetOpt[0]->click();
    dlg->HomeSwitchOpt[1]->click();
    dlg->CancelCmd->click();
    EXPECT_TRUE(writes().isEmpty());
    // Option 1 had set this flag in the copy. The node still reading 0 shows that the change was
    // dropped with the dialog.
    EXPECT_EQ(field(413, "Input A as Home Sensor"), 0);
}

TEST_F(HomingSetupDialogTest, UnderHardStopTheSwitchOptionsLookDisabled) {
    open();
    dlg->HomeTargetOpt[1]->click(); // hard stop: no home switch
    // Dark pixels of a caption: enabled text is black, disabled text grey.
    using testsupport::darkPixels;
    for (QRadioButton* o : dlg->HomeSwitchOpt) {
        SCOPED_TRACE(o->text().toStdString());
        ASSERT_FALSE(o->isEnabled());
        // Being disabled does not prove that the caption is drawn grey, so its pixels are counted.
        // The limits, below 10 for grey and above 20 for black, leave a gap for small differences
        // in font rendering.
        EXPECT_LT(darkPixels(o), 10) << "its caption is drawn grey";
    }
    testsupport::PanelTestHost::save(dlg.get(), QStringLiteral("frmHomingSetup_hardstop"));
    EXPECT_TRUE(testsupport::clippedTexts(dlg.get()).isEmpty())
        << testsupport::clippedTexts(dlg.get()).join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(darkPixels(dlg->ParamItems[0]), 20) << "the hard-stop torque limit's caption is black";
    dlg->HomeTargetOpt[0]->click(); // change of input: the switches are live again
    EXPECT_TRUE(dlg->HomeSwitchOpt[0]->isEnabled());
    EXPECT_GT(darkPixels(dlg->HomeSwitchOpt[0]), 20) << "and drawn black";
    EXPECT_LT(darkPixels(dlg->ParamItems[0]), 10) << "the torque limit, unused, looks disabled";
    dlg->CancelCmd->click();
}

TEST_F(HomingSetupDialogTest, Picture) {
    setField(400, "Input A", 1);
    setField(413, "Input A as Home Sensor", 1);
    // Input A is now home sensor and limit sensor at once, the combination that the input warning
    // exists for, so its triangle has to show.
    setField(413, "Input A as Limit Sensor", 1);
    node->Param(258)->Value()->setDblValue(1000);
    open();
    EXPECT_FALSE(dlg->warnTriangleA->isHidden());
    const QString path = testsupport::PanelTestHost::save(dlg.get(), QStringLiteral("frmHomingSetup"));
    EXPECT_TRUE(testsupport::clippedTexts(dlg.get()).isEmpty())
        << testsupport::clippedTexts(dlg.get()).join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(path.isEmpty());
}
