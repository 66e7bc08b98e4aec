// The tuning wizard's run on "Axis A" and the user's windows beside it: a setup dialog's complaint
// open while the run writes (its writes are its own, never the user's, whichever motor the dialog
// is for), the user's edit of what the run holds still refused from a window control and a script,
// and after Cancel every writable parameter of both motors as before, also over a power cycle.
#include "WizardFixture.h"
#include "support/BesideTheLimitQuestion.h"
#include "support/WritableParams.h"

#include "netlib/api/NetAdapter.h"

namespace wizardtest {
namespace {

using BesideTheWizard = WizardFixture;

TEST_F(BesideTheWizard, AComplaintOpenWhileTheRunWritesTakesNoneOfItsWritesForTheUsersAndTheUsersEditStaysRefused) {
    for (const int dialogMotor : {1, 2}) {
        for (const testsupport::UserEditWay& user : testsupport::userEditWays()) {
            SCOPED_TRACE(std::string(dialogMotor == 1 ? "the run's motor's dialog, " : "the other motor's dialog, ") +
                         user.how);
            open();
            node()->Adapter()->setAccessLevel(2); // the edit right of both motors (one network)
            netlib::sim::SimNode* axes[] = {sim(1), sim(2)};
            const std::map<int, QString> before[] = {testsupport::writableParams(*axes[0]),
                                                     testsupport::writableParams(*axes[1])};
            walkToSetArea(0);
            turnAround(8000);
            walkToRun();
            ui().startCmd->click();
            // KV_KP's search under way: the motor runs on its test gains (Ki-out and Knv 0).
            ASSERT_TRUE(runUntil([this] { return tuner->RunState() != 1 || (value(298) == 0 && value(10) == 0); },
                                 120000));
            const auto trouble = [this] {
                return tuner->RunState() == 1 ? QString() : QStringLiteral("ended: ") + tuner->stopReason();
            };
            ASSERT_EQ(trouble(), QString());

            // Input A as a limit, OK: the dialog asks for the limit switch settings first.
            testsupport::expectTheProcedureGoesOnBesideTheLimitQuestion(
                host->net(), *node(dialogMotor), dialogs, [this](int n) { ticks(n); },
                {"The tuner", *node(), *sim(), 1, 12345, trouble}, user);
            EXPECT_EQ(step(), Steps::Run);

            // Cancel, Yes: the run ends and keeps nothing; nothing of the dialog's reached a motor.
            dialogs.answer(platform::Msg::Yes);
            ui().CmdCancel->click();
            EXPECT_FALSE(wizard->isVisible());
            ASSERT_TRUE(runUntil([this] { return tuner->RunState() != 1 && tuner->RunState() != 3; }, 500));
            ticks(4);
            EXPECT_EQ(tuner->RunState(), 0) << tuner->stopReason().toStdString();
            EXPECT_TRUE(journals.of(*node()).empty());
            ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*axes[0], before[0], testsupport::MayDiffer{}));
            ASSERT_NO_FATAL_FAILURE(
                expectAsBeforeAlsoOverAPowerCycle(*axes[1], before[1], testsupport::MayDiffer{{}, {}, false}));
            TearDown();
            SetUp();
        }
    }
}

} // namespace
} // namespace wizardtest
