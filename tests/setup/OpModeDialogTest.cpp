// The operating mode dialog on a simulated node.
#include "HomingNodeFixture.h"
#include "ScriptedDialogs.h"
#include "halvane/setup/frmOpMode.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <gtest/gtest.h>

using halvane::frmOpMode;

namespace {

// Drives the operating mode dialog against a simulated node and checks both what it shows and what
// its OK writes. A test first sets the node's parameters, then calls open(), then works the
// dialog's own controls. The node's write log ties the steps together: open() empties it, so
// writes() afterwards reports what the user's actions caused, in order.
class OpModeDialogTest : public HomingNodeFixture {
protected:
    void open() {
        dlg = std::make_unique<frmOpMode>();
        host.attach(dlg.get(), node);
        dlg->show();
        // Emptied last, so that nothing logged during setup, attaching or showing counts as a
        // write of the test.
        sim->clearLog();
    }
    void chooseResolution(int r) {
        const int i = dlg->InputResolution->findData(r);
        ASSERT_GE(i, 0) << r;
        dlg->InputResolution->setCurrentIndex(i);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is
        // raised by hand.
        Q_EMIT dlg->InputResolution->activated(i);
    }

    testsupport::ScriptedDialogs dialogs;
    // Declared after dialogs and therefore destroyed before it.
    std::unique_ptr<frmOpMode> dlg;
};

} // namespace

TEST_F(OpModeDialogTest, OpensWithTheNodesModeAndStepFormat) {
    setField(171, "Operational Mode", 11);
    // Mode 11 alone means step and direction; with format 1 it opens as quadrature, option 2.
    setField(170, "Step Position Format", 1);
    open();
    EXPECT_TRUE(dlg->FunctionOption[2]->isChecked());
    EXPECT_TRUE(dlg->framePulseInput->isEnabled());
    EXPECT_EQ(dlg->pulsesPerRevLbl->text(), QStringLiteral("Quad counts / rev"));
    dlg->FunctionOption[1]->click();
    EXPECT_EQ(dlg->pulsesPerRevLbl->text(), QStringLiteral("Pulses / rev"));
    dlg->OKCmd->click();
    // The mode goes first, then the step format, then the resolution. Mode 11 serves both options
    // here, so only the format changes, from 1 to 0.
    EXPECT_EQ(writes(), (QList<int>{171, 170, 17}));
    EXPECT_EQ(field(171, "Operational Mode"), 11);
    EXPECT_EQ(field(170, "Step Position Format"), 0);
}

TEST_F(OpModeDialogTest, QuadratureAt8000ShowsTheSpeedWarning) {
    node->Param(340)->Value()->setDblValue(50000);
    open();
    EXPECT_TRUE(dlg->FunctionOption[0]->isChecked());
    EXPECT_FALSE(dlg->framePulseInput->isEnabled());
    EXPECT_TRUE(dlg->resWarn->isHidden());
    dlg->FunctionOption[2]->click();
    chooseResolution(8000);
    EXPECT_FALSE(dlg->resWarn->isHidden());
    // 50000 counts/s * 60 / 8000 gives 375, times 4 counts per quadrature cycle gives 1500 RPM.
    EXPECT_EQ(dlg->resWarn->toolTip(),
              QStringLiteral("The selected resolution of 8000 quad counts / rev, along with the input frequency of "
                             "50kHz, will limit the maximum speed to 1500 RPM."));
    testsupport::PanelTestHost::save(dlg.get(), QStringLiteral("frmOpMode"));
    dlg->FunctionOption[0]->click();
    EXPECT_TRUE(dlg->resWarn->isHidden());
    EXPECT_TRUE(dlg->resWarn->toolTip().isEmpty());
    // Choices stay in the dialog until OK, so none of these clicks reached the node.
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(OpModeDialogTest, AResolutionNotInTheListIsAppendedAndSelected) {
    node->Param(17)->Value()->setDblValue(1234);
    open();
    EXPECT_EQ(dlg->InputResolution->currentText(), QStringLiteral("1234"));
    EXPECT_EQ(dlg->InputResolution->currentIndex(), dlg->InputResolution->count() - 1);
    EXPECT_EQ(dlg->InputResolution->findData(1234), dlg->InputResolution->count() - 1);
}

TEST_F(OpModeDialogTest, OkWhileEnabledTellsTheUserTheNodeKeptItsMode) {
    enable();
    open();
    EXPECT_FALSE(dlg->DriveEnabledMsg->isHidden());
    EXPECT_FALSE(dlg->FunctionOption[1]->isEnabled());
    // The mode changed in the copy (as if chosen before the motor was enabled).
    dlg->workingCopy(171)->Field(QStringLiteral("Operational Mode"))->setFieldVal(13);
    dlg->OKCmd->click();
    EXPECT_EQ(field(171, "Operational Mode"), 20);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("Mode was changed while the drive was enabled. \r\n\r\nDisable the drive and try again."));
    // Parameter 171 is missing from the log: the refused mode does not hold back the other two.
    EXPECT_EQ(writes(), (QList<int>{170, 17})); // the others follow in their order
}

TEST_F(OpModeDialogTest, ADroppedNetworkMakesOkAPlainClose) {
    open();
    dlg->FunctionOption[1]->click();
    sim->hub()->setCablePulled(true);
    host.ticks(3);
    sim->hub()->setCablePulled(false);
    host.ticks(40);
    // Cleared after the network is back, so the log holds only what OK itself does.
    sim->clearLog();
    dlg->OKCmd->click();
    EXPECT_TRUE(writes().isEmpty());
    // Option 1 was chosen before the drop, yet the node still has mode 20: the pending choice is
    // discarded.
    EXPECT_EQ(field(171, "Operational Mode"), 20);
    EXPECT_FALSE(dlg->isVisible());
}
