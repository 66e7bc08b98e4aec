// The tuning wizard's run page and what interrupts a run or a page, on "Axis A"
// on the manual clock: ESC, an alert, the Enable input, a pulled cable, a refused
// Run, and a failure of the supervision that is not a lost connection.
#include "WizardFixture.h"
#include "support/WritableParams.h"

#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/RunControl.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/NetErrors.h"
#include "uitools/DeliberateControl.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QMap>
#include <QtTest/QTest>
#include <set>

namespace wizardtest {
namespace {

class Run : public WizardFixture {
protected:
    /// By hand to the run page, with two revolutions shown either way.
    void toRunPage() {
        open();
        walkToSetArea(0);
        turnAround(8000);
        walkToRun();
    }
    /// Run, and ticks until INIT has the motor enabled and moving.
    void startRun() {
        ui().startCmd->click();
        ASSERT_EQ(tuner->RunState(), 1);
        ASSERT_TRUE(runUntil(
            [this] { return node()->IsEnabled() && !motions(QStringLiteral("MovePosn")).isEmpty(); }));
    }
};

TEST_F(Run, OnTheShutdownPageOnlyAClickOnReStartClearsTheEStop) {
    // Re-start clears the stop: after an E-stop neither the focus a click on Next left nor Tab
    // brings a key to it.
    open();
    walkToSetArea(0);
    turnAround(8000); // Next goes on
    ui().cmdNext->setFocus(); // where a click on Next leaves the focus on the other pages
    ASSERT_EQ(wizard->focusWidget(), ui().cmdNext);
    node()->Motion()->NodeStop(17);
    ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
    ASSERT_EQ(ui().cmdNext->text(), QStringLiteral("Re-start"));
    EXPECT_NE(wizard->focusWidget(), ui().cmdNext) << "Next kept the focus on the shutdown page";
    const auto keyAtFocus = [&](Qt::Key key) {
        QTest::keyClick(wizard->focusWidget() ? wizard->focusWidget() : wizard.data(), key);
        ticks(2);
    };
    keyAtFocus(Qt::Key_Space);
    EXPECT_TRUE(sim()->eStopped()) << "a Space cleared the E-stop";
    for (int i = 0; i < 10; ++i) {
        keyAtFocus(Qt::Key_Tab);
        EXPECT_NE(wizard->focusWidget(), ui().cmdNext) << "Tab reaches Re-start";
    }
    // Nor a key where code of the page gave it the keyboard: it is a deliberate control there.
    EXPECT_TRUE(uitools::isDeliberate(ui().cmdNext));
    ui().cmdNext->setFocus();
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(ui().cmdNext, key);
        ticks(2);
        EXPECT_TRUE(sim()->eStopped()) << "a key on Re-start cleared the E-stop: " << key;
    }
    EXPECT_EQ(step(), Steps::Shutdown);
    QTest::mouseClick(ui().cmdNext, Qt::LeftButton);
    ticks(2);
    EXPECT_FALSE(sim()->eStopped()) << "the click clears it";
    EXPECT_EQ(step(), Steps::Safety);
    EXPECT_EQ(ui().cmdNext->focusPolicy(), Qt::StrongFocus) << "Next takes the focus again on the other pages";
    EXPECT_FALSE(uitools::isDeliberate(ui().cmdNext));
}

TEST_F(Run, EscDuringASearchEndsTheRunAsADriveStopDoesAndTheWizardStartsAgainFromTheSafetyWarning) {
    open();
    // The gains the tuner saves when the user leaves the mechanical-limits page.
    const int gains[] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 295, 296, 297, 298, 354};
    QMap<int, double> saved;
    for (int n : gains)
        if (node()->ParamExists(n)) saved[n] = value(n);
    walkToSetArea(0);
    turnAround(8000);
    walkToRun();
    ui().startCmd->click();
    ASSERT_TRUE(runUntil([this] { return tuner->TuneStateEnumStr().startsWith(QStringLiteral("KV_KP")); }, 120000));
    ticks(20); // the search is under way: the motor runs on its test gains
    EXPECT_TRUE(ui().eStopCmd->isEnabled());
    EXPECT_TRUE(ui().pauseCmd->isEnabled());
    EXPECT_FALSE(ui().startCmd->isEnabled());
    ASSERT_TRUE(node()->EnableReq());
    sim()->clearLog();

    ui().eStopCmd->click();
    EXPECT_TRUE(wizard->eStopped());
    EXPECT_FALSE(ui().startCmd->isEnabled()) << "Run stays disabled after ESC";
    ASSERT_FALSE(motions(QStringLiteral("NodeStop")).isEmpty());
    EXPECT_EQ(motions(QStringLiteral("NodeStop")).first().number, 16) << "the E-stop reached the motor first";
    ASSERT_TRUE(runUntil([this] { return tuner->RunState() == 5; }, 100)) << "the run ended within its next tick";
    ticks(4);
    EXPECT_FALSE(node()->EnableReq()) << "disabled, as it was before the run";
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        EXPECT_EQ(value(it.key()), it.value()) << "parameter " << it.key() << " is back at its saved value";
    EXPECT_TRUE(ui().lblTuneState->text().startsWith(QStringLiteral("Stopped: "))) << "the reason is named";

    // The node's E-stop latches "User Stop": the shutdown page offers to start again.
    ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
    EXPECT_TRUE(ui().AlertTxt->toPlainText().contains(QStringLiteral("User Stop")));
    EXPECT_EQ(ui().cmdNext->text(), QStringLiteral("Re-start"));
    ui().cmdNext->click();
    EXPECT_EQ(step(), Steps::Safety);
    EXPECT_EQ(node()->NodeState(), 1) << "the stop state was cleared";
    EXPECT_TRUE(exits.isEmpty());
}

TEST_F(Run, EveryStopOfARunningOrPausedRunStopsTheDriveEndsTheRunAndLeavesNoTestSetting) {
    enum Stop { RedEsc, EscKey, Cancel, Back, RestartThenRun, EnableInput };
    const struct {
        const char* what;
        Stop stop;
        bool error;      ///< ends in ERROR; else the run goes idle
        bool keepsGains; ///< a stop by the user keeps the gains found; every other end keeps nothing
    } stops[] = {
        {"the red ESC", RedEsc, true, false},
        {"the Esc key", EscKey, true, false},
        // "All auto-tuning progress and settings will be lost": what the question says.
        {"Cancel, Yes", Cancel, false, false},
        {"Back", Back, false, true},
        {"the Esc key, Re-start, the pages again, Run", RestartThenRun, true, false},
        {"the Enable input", EnableInput, false, true},
    };
    for (const bool paused : {false, true}) {
        for (const auto& s : stops) {
            SCOPED_TRACE(std::string(paused ? "paused, " : "running, ") + s.what);
            open();
            // The main window's Esc: an E-stop of every motor.
            uitools::HotKeyObj esc;
            esc.setKeyCode(27);
            QObject::connect(&esc, &uitools::HotKeyObj::Hit, [this] { node()->Motion()->NodeStop(17); });
            host->net().RegisterHotKey(&esc);
            auto pressEsc = [&] {
                key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                key(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
            };
            const std::map<int, QString> before = testsupport::writableParams(*sim());
            ASSERT_FALSE(node()->EnableReq());
            walkToSetArea(0);
            turnAround(8000);
            walkToRun();
            ui().startCmd->click();
            // KV_KP's search under way: the motor runs on its test gains (Ki-out and Knv 0).
            ASSERT_TRUE(runUntil([this] { return value(298) == 0 && value(10) == 0; }, 120000))
                << tuner->TuneStateEnumStr().toStdString();
            if (paused) {
                ui().pauseCmd->click();
                ticks(5);
                ASSERT_EQ(tuner->RunState(), 3);
            }
            int runStateWhileAsked = -1;
            switch (s.stop) {
            case RedEsc:
                // Paused, the run still holds the motor enabled: the button is live.
                EXPECT_TRUE(ui().eStopCmd->isEnabled());
                ui().eStopCmd->click();
                break;
            case EscKey:
            case RestartThenRun:
                pressEsc();
                break;
            case Cancel:
                dialogs.answer(platform::Msg::Yes);
                dialogs.whileShown = [&] {
                    ticks(20);
                    runStateWhileAsked = tuner->RunState();
                };
                ui().CmdCancel->click();
                dialogs.whileShown = nullptr;
                EXPECT_EQ(runStateWhileAsked, 3) << "the run is paused while the question is open";
                EXPECT_FALSE(wizard->isVisible());
                break;
            case Back:
                ui().cmdBack->click();
                break;
            case EnableInput:
                sim()->setHardwareEnable(true);
                break;
            }
            EXPECT_TRUE(runUntil([this] { return tuner->RunState() != 1 && tuner->RunState() != 3; }, 500))
                << "the run is over";
            EXPECT_EQ(tuner->RunState(), s.error ? 5 : 0);
            if (s.stop == RestartThenRun) {
                ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
                ASSERT_EQ(ui().cmdNext->text(), QStringLiteral("Re-start"));
                ui().cmdNext->click();
                ASSERT_EQ(step(), Steps::Safety);
                if (ui().warnCheck->isChecked()) ui().warnCheck->click(); // the walk ticks it again
                walkToSetArea(0);
                turnAround(8000);
                walkToRun();
                ui().startCmd->click();
                EXPECT_EQ(tuner->RunState(), 1);
                EXPECT_EQ(tuner->TuneStateEnumStr(), QStringLiteral("INIT: INIT")) << "a new run, not the old one";
                ASSERT_TRUE(runUntil([this] { return value(298) == 0 && value(10) == 0; }, 120000));
                ui().eStopCmd->click();
                EXPECT_TRUE(runUntil([this] { return tuner->RunState() == 5; }, 500));
            }
            if (s.stop == EnableInput) {
                EXPECT_EQ(step(), Steps::Enabled);
                sim()->setHardwareEnable(false);
            }
            ticks(4);
            const double stoppedAt = value(68);
            ticks(20);
            EXPECT_NEAR(value(68), stoppedAt, 5) << "the drive stopped";
            EXPECT_FALSE(node()->EnableReq()) << "disabled, as before the run";
            testsupport::expectAllBackAsBefore(before, testsupport::writableParams(*sim()), s.keepsGains);
            host->net().UnRegisterHotKey(&esc);
            TearDown();
            SetUp();
        }
    }
}

// Closed late in a run (the feed-forward captures run Ki-out at 0; the earlier phases found the
// torque gains, Kv, Kp and Knv), with the question answered Yes: the run keeps nothing, live and
// over a power cycle.
TEST_F(Run, ClosingTheWizardLateInARunWithYesKeepsNothingOfTheRunAlsoOverAPowerCycle) {
    const struct {
        const char* what;
        std::function<void(Run&)> close;
    } ways[] = {
        {"the window closed", [](Run& t) { t.wizard->close(); }},
        {"Cancel", [](Run& t) { t.ui().CmdCancel->click(); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        open();
        const std::map<int, QString> before = testsupport::writableParams(*sim());
        ASSERT_FALSE(node()->EnableReq());
        walkToSetArea(0);
        turnAround(8000);
        walkToRun();
        ui().startCmd->click();
        ASSERT_TRUE(runUntil(
            [this] {
                return tuner->RunState() != 1 ||
                       (tuner->TuneStateEnumStr().startsWith(QStringLiteral("KF")) && value(298) == 0);
            },
            1800000));
        ASSERT_EQ(tuner->RunState(), 1) << tuner->stopReason().toStdString();
        dialogs.answer(platform::Msg::Yes);
        w.close(*this);
        EXPECT_FALSE(wizard->isVisible());
        ASSERT_TRUE(runUntil([this] { return tuner->RunState() != 1 && tuner->RunState() != 3; }, 500));
        ticks(4);
        EXPECT_EQ(tuner->RunState(), 0);
        EXPECT_FALSE(node()->EnableReq()) << "disabled, as before the run";
        const testsupport::MayDiffer nothing;
        ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), before, nothing));
        TearDown();
        SetUp();
    }
}

// The pages from the area page on write the start gains and the tuning bits for the run to
// come; left without a run, however they are left, every writable parameter is as the user
// had it, also over a power cycle.
TEST_F(Run, ThePagesLeftWithoutARunPutTheStartGainsBackAlsoOverAPowerCycle) {
    const struct {
        const char* what;
        std::function<void(Run&)> walk; ///< from the area page on, to where the wizard is left
        std::function<void(Run&)> leave;
    } ways[] = {
        {"Cancel on the area page", [](Run&) {},
         [](Run& t) {
             t.dialogs.answer(platform::Msg::Yes);
             t.ui().CmdCancel->click();
         }},
        {"Back from the area page, then Cancel", [](Run& t) { t.back(); },
         [](Run& t) {
             t.dialogs.answer(platform::Msg::Yes);
             t.ui().CmdCancel->click();
         }},
        {"Cancel on the run page",
         [](Run& t) {
             t.turnAround(8000);
             t.walkToRun();
         },
         [](Run& t) {
             t.dialogs.answer(platform::Msg::Yes);
             t.ui().CmdCancel->click();
         }},
        {"the window closed on the summary page",
         [](Run& t) {
             t.turnAround(8000);
             ASSERT_TRUE(t.next());
         },
         [](Run& t) {
             t.dialogs.answer(platform::Msg::Yes);
             t.wizard->close();
         }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        open();
        const std::map<int, QString> before = testsupport::writableParams(*sim());
        walkToSetArea(0);
        ASSERT_EQ(value(10), 10000) << "the area page wrote the start gains";
        w.walk(*this);
        w.leave(*this);
        EXPECT_FALSE(wizard->isVisible());
        ticks(4);
        const testsupport::MayDiffer nothing{{}, {}, false};
        ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), before, nothing));
        TearDown();
        SetUp();
    }
}

TEST_F(Run, ARunStartedAgainAfterACompletedRunPutsBackTheGainsThatRunFoundWhenItEndsInAnError) {
    // The page offers Run again after a run completes; the run that completed dropped its snapshot.
    toRunPage();
    runToCompletion();
    ASSERT_EQ(tuner->RunState(), 2);
    ticks(2);
    const std::map<int, QString> before = testsupport::writableParams(*sim());
    ASSERT_TRUE(ui().startCmd->isEnabled());
    ui().startCmd->click();
    ASSERT_EQ(tuner->RunState(), 1);
    ASSERT_TRUE(runUntil([this] { return value(298) == 0 && value(10) == 0; }, 120000))
        << tuner->TuneStateEnumStr().toStdString();
    ui().eStopCmd->click();
    ASSERT_TRUE(runUntil([this] { return tuner->RunState() == 5; }, 500));
    ticks(4);
    testsupport::expectAllBackAsBefore(before, testsupport::writableParams(*sim()), false);
}

TEST_F(Run, TheEscKeyStopsOnTheSetAreaAndRunPagesWithoutAskingToCloseTheWizard) {
    for (const int page : {int(Steps::AreaByHand), int(Steps::AreaUnderPower), int(Steps::Run)}) {
        SCOPED_TRACE(page);
        open();
        // The main window's Esc: an E-stop of every motor, a key of all windows.
        uitools::HotKeyObj esc;
        esc.setKeyCode(27);
        QObject::connect(&esc, &uitools::HotKeyObj::Hit, [this] { node()->Motion()->NodeStop(17); });
        host->net().RegisterHotKey(&esc);
        // Shown as the main window shows it: modal.
        wizard->hide();
        wizard->setWindowModality(Qt::ApplicationModal);
        wizard->show();
        QApplication::setActiveWindow(wizard);
        walkToSetArea(page == Steps::AreaUnderPower ? 1 : 0);
        if (page == Steps::Run) {
            turnAround(8000);
            walkToRun();
            ui().startCmd->click();
            ASSERT_TRUE(runUntil([this] { return node()->IsEnabled(); }));
        }
        ASSERT_EQ(step(), page);
        sim()->clearLog();
        key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        key(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        ticks(1);
        ASSERT_FALSE(motions(QStringLiteral("NodeStop")).isEmpty());
        EXPECT_EQ(motions(QStringLiteral("NodeStop")).first().number, 17) << "the motor was E-stopped";
        EXPECT_TRUE(dialogs.shown.empty()) << "no close question";
        EXPECT_TRUE(wizard->isVisible());
        EXPECT_TRUE(exits.isEmpty());
        if (page == Steps::Run) {
            ASSERT_TRUE(runUntil([this] { return tuner->RunState() == 5; }, 200));
            EXPECT_TRUE(ui().lblTuneState->text().startsWith(QStringLiteral("Stopped: "))) << "the reason is named";
        }
        host->net().UnRegisterHotKey(&esc);
        TearDown();
        SetUp();
    }
}

TEST_F(Run, AnAlertShowsTheShutdownPageResumeAfterACompletedRunAndRestartBefore) {
    toRunPage();
    runToCompletion();
    ASSERT_EQ(tuner->RunState(), 2);
    ticks(2);
    ASSERT_TRUE(wizard->tuneComplete());

    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
    picture();
    EXPECT_EQ(ui().cmdNext->text(), QStringLiteral("Resume"));
    EXPECT_EQ(ui().Label8->text(), common::LoadResString(19073));
    EXPECT_TRUE(ui().AlertTxt->toPlainText().startsWith(QStringLiteral("[1]: Over Current")));
    EXPECT_FALSE(ui().cmdBack->isVisible());
    ui().cmdNext->click();
    EXPECT_EQ(step(), Steps::Run) << "Resume returns to the page where the shutdown came";
    EXPECT_FALSE(node()->AlertPresent());
    ticks(2);
    EXPECT_EQ(ui().AlertTxt->toPlainText(), QStringLiteral("No Alerts"));

    // Before a completed run the page offers to start again instead.
    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::Disable);
    back();
    back();
    back();
    ASSERT_EQ(step(), Steps::Summary);
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
    ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
    EXPECT_EQ(ui().cmdNext->text(), QStringLiteral("Re-start"));
    // Another alert while the page is shown keeps what it offers.
    ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Drive Over Temperature")));
    ticks(4);
    EXPECT_EQ(ui().cmdNext->text(), QStringLiteral("Re-start"));
    ui().cmdNext->click();
    EXPECT_EQ(step(), Steps::Safety);
}

TEST_F(Run, TheEnableInputStopsTheRunAndHoldsTheWizardUntilItIsOffAgain) {
    toRunPage();
    startRun();
    sim()->setHardwareEnable(true);
    ASSERT_TRUE(runUntil([this] { return step() == Steps::Enabled; }, 200));
    picture();
    EXPECT_EQ(tuner->RunState(), 0) << "the run stopped";
    EXPECT_EQ(ui().cmdNext->text(), QStringLiteral("Continue"));
    ticks(4);
    EXPECT_FALSE(ui().cmdNext->isEnabled()) << "not while the input is on";
    sim()->setHardwareEnable(false);
    ASSERT_TRUE(runUntil([this] { return ui().cmdNext->isEnabled(); }, 200));
    ui().cmdNext->click();
    EXPECT_EQ(step(), Steps::Run);
}

TEST_F(Run, APulledCableShowsTheLostConnectionPageWithinOneTickOnAnyPageAndContinueWritesNothing) {
    for (const bool duringTheRun : {false, true}) {
        SCOPED_TRACE(duringTheRun ? "during the run" : "on the torque-limit page");
        exits.clear();
        if (duringTheRun) {
            toRunPage();
            startRun();
        } else {
            open();
            ui().warnCheck->click();
            ASSERT_TRUE(next());
            ASSERT_EQ(step(), Steps::TorqueLimit);
        }
        netlib::sim::SimNode* axis = sim(); // the network lists no node while the cable is out
        axis->clearLog();
        netlib::sim::SimControl::hub(host->net(), 3)->setCablePulled(true);
        ticks(2); // one tick of the wizard
        EXPECT_EQ(step(), Steps::UsbLost);
        if (duringTheRun) {
            ASSERT_TRUE(runUntil([this] { return tuner->RunState() == 5; }, 500));
            EXPECT_TRUE(ui().lblTuneState->text().contains(QStringLiteral("Connection to the motor lost")));
        }
        picture();
        EXPECT_FALSE(ui().CmdCancel->isVisible());
        // The main window lets go of the node when its network goes offline.
        tuner->NetRefs(nullptr, &host->net());
        ui().cmdNext->click(); // Continue
        EXPECT_FALSE(wizard->isVisible());
        EXPECT_EQ(exits, QList<int>{0});
        EXPECT_TRUE(wizard->tickError().isEmpty()) << "a lost connection is no other failure";
        // The cable back in: nothing the wizard held is written late.
        netlib::sim::SimControl::hub(host->net(), 3)->setCablePulled(false);
        ASSERT_TRUE(runUntil([&] { return host->net().Nodes().Count() > 0 && node()->IsOnline(); }, 10000));
        ticks(20);
        EXPECT_EQ(axis->logCount(Entry::Write), 0) << "nothing was written after the pull";
        EXPECT_EQ(axis->logCount(Entry::Commit), 0);
        EXPECT_EQ(axis->logCount(Entry::Motion), 0);
        TearDown();
        SetUp();
    }
}

TEST_F(Run, ARefusedRunSaysWhyAndLeavesRunUsable) {
    toRunPage();
    // Less than 45 degrees of stroke: the tuner refuses to start.
    tuner->setting(halvane::TunerSetting::StrokeMin)->Value()->setDblValue(0);
    tuner->setting(halvane::TunerSetting::StrokeMax)->Value()->setDblValue(100);
    ui().startCmd->click();
    ticks(2);
    EXPECT_EQ(tuner->RunState(), 0);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("45 degrees")));
    EXPECT_TRUE(ui().startCmd->isEnabled());
    EXPECT_FALSE(ui().eStopCmd->isEnabled());
    EXPECT_FALSE(ui().pauseCmd->isEnabled());
}

TEST_F(Run, AFailureOfTheSupervisionThatIsNoLostConnectionIsShownAsItIs) {
    toRunPage();
    runToCompletion();
    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::Disable);
    sim()->removeParam(42); // the jog's speed limit can no longer be read
    ticks(2);
    EXPECT_EQ(step(), Steps::Disable) << "no lost-connection page";
    EXPECT_TRUE(ui().errorLbl->isVisible());
    EXPECT_FALSE(wizard->tickError().isEmpty());
    EXPECT_EQ(ui().errorLbl->text(), wizard->tickError());
    EXPECT_EQ(traces.filter(QStringLiteral("frmAutotuneWizard.Timer1_Timer err=")).size(), 1)
        << "traced once, not on every tick";
}

// The user chooses another operating mode after the wizard opened, while nothing holds it (the
// change is taken, as the Operating Mode dialog makes it): the wizard leaves the user's mode in the
// motor however it ends, and every other writable parameter as it was before (the results of a
// completed run aside), live and over a power cycle.
TEST_F(Run, AnOperatingModeTheUserChoseAfterTheWizardOpenedStaysAlsoOverAPowerCycle) {
    constexpr int kUserMode = 8; // the wizard opens on the motor's mode 20
    const std::set<int> gains = {1, 4, 5, 6, 7, 8, 10, 49, 295, 296, 297, 298, 354};
    enum Way { CancelOnTheSafetyPage, ARunToTheFinish, ChosenOnTheFinishPage, ResumeAfterAnAlert };
    const struct {
        const char* what;
        Way way;
    } ways[] = {
        {"chosen on the safety page, then Cancel", CancelOnTheSafetyPage},
        {"chosen on the safety page, then a completed run, Disable and Finish", ARunToTheFinish},
        {"a completed run and Disable, then chosen on the Finish page, then Finish", ChosenOnTheFinishPage},
        {"chosen on the safety page, a completed run, an alert on the Disable page, Resume, Disable and Finish",
         ResumeAfterAnAlert},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        open();
        netlib::FieldObj* mode = node()->Param(171)->Field(QStringLiteral("Operational Mode"));
        ASSERT_NE(mode, nullptr);
        ASSERT_NE(mode->FieldVal(), kUserMode);
        std::map<int, QString> before;
        const auto choose = [&] {
            const netlib::UserEdit user;
            mode->setFieldVal(kUserMode, user);
            ticks(2);
            ASSERT_EQ(mode->FieldVal(), kUserMode) << "the user's change is taken";
            before = testsupport::writableParams(*sim());
        };
        const auto completeAndDisable = [&] {
            walkToSetArea(0);
            turnAround(8000);
            walkToRun();
            runToCompletion();
            ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
            ASSERT_TRUE(next());
            ASSERT_EQ(step(), Steps::Disable);
            if (w.way == ResumeAfterAnAlert) {
                ASSERT_TRUE(sim()->latchAlert(QStringLiteral("Over Current")));
                ASSERT_TRUE(runUntil([this] { return step() == Steps::Shutdown; }));
                ASSERT_EQ(ui().cmdNext->text(), QStringLiteral("Resume"));
                ui().cmdNext->click();
                ASSERT_EQ(step(), Steps::Disable);
                EXPECT_TRUE(node()->EnableReq()) << "enabled again for the page's jogs";
                EXPECT_EQ(mode->FieldVal(), kUserMode) << "in the user's mode";
            }
            ui().disableCmd->click();
            ASSERT_TRUE(next());
            ASSERT_EQ(step(), Steps::Finish);
        };
        testsupport::MayDiffer allowed{{}, {}, false};
        switch (w.way) {
        case CancelOnTheSafetyPage:
            ASSERT_NO_FATAL_FAILURE(choose());
            dialogs.answer(platform::Msg::Yes);
            ui().CmdCancel->click();
            break;
        case ARunToTheFinish:
        case ResumeAfterAnAlert:
            ASSERT_NO_FATAL_FAILURE(choose());
            ASSERT_NO_FATAL_FAILURE(completeAndDisable());
            ui().cmdNext->click(); // Finish
            allowed = testsupport::completedRun(gains);
            break;
        case ChosenOnTheFinishPage:
            ASSERT_NO_FATAL_FAILURE(completeAndDisable());
            ticks(4);
            ASSERT_NO_FATAL_FAILURE(choose());
            ui().cmdNext->click(); // Finish
            break;
        }
        EXPECT_FALSE(wizard->isVisible());
        ticks(4);
        EXPECT_FALSE(tuner->runControl().putBackPending());
        EXPECT_FALSE(node()->EnableReq());
        EXPECT_EQ(mode->FieldVal(), kUserMode);
        ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), before, allowed));
        TearDown();
        SetUp();
    }
}

// A run ended by an error with a value the motor refused to take back: the page names it, and
// once the motor has taken it back the page says only why the run stopped.
TEST_F(Run, AValueTheMotorRefusedToTakeBackIsNamedOnThePageOnlyUntilItIsBack) {
    toRunPage();
    startRun();
    ASSERT_TRUE(runUntil([this] { return value(298) == 0 && value(10) == 0; }, 120000))
        << tuner->TuneStateEnumStr().toStdString();
    const QString label = halvane::MotorJournal::labelOf(*node()->Param(296));
    sim()->failWrite(296, netlib::NetErrors::WriteFailed);
    ui().eStopCmd->click();
    ASSERT_TRUE(runUntil([this] { return tuner->RunState() == 5; }, 500));
    ticks(2);
    const QString stopped = ui().lblTuneState->text();
    EXPECT_TRUE(stopped.startsWith(QStringLiteral("Stopped: "))) << stopped.toStdString();
    EXPECT_TRUE(stopped.contains(QStringLiteral("Not back in the motor yet (refused): ") + label))
        << stopped.toStdString();
    sim()->clearFaults();
    ASSERT_TRUE(runUntil([this] { return !tuner->runControl().putBackPending(); }, 2000));
    ticks(2);
    const QString back = ui().lblTuneState->text();
    EXPECT_EQ(back, stopped.left(stopped.indexOf(QStringLiteral(". Not back in the motor yet"))))
        << "why the run stopped, without what is back now: " << back.toStdString();
    EXPECT_FALSE(tuner->stopReason().contains(QStringLiteral("Not back"))) << tuner->stopReason().toStdString();
}

// A Pause click that comes in the tick in which the run completes (the button is still live then)
// changes nothing: the run is complete, and Run afterwards starts a new one from the start.
TEST_F(Run, APauseClickInTheTickTheRunCompletesChangesNothing) {
    toRunPage();
    bool clicked = false;
    QObject::connect(tuner->tunerSignals(), &halvane::TunerSignals::UpdateRunState, wizard.data(),
                     [&](int state, const QString&) {
                         if (state != 2 || clicked) return;
                         clicked = true;
                         EXPECT_TRUE(ui().pauseCmd->isEnabled()) << "still live in the completion's tick";
                         ui().pauseCmd->click();
                     });
    runToCompletion();
    ASSERT_TRUE(clicked);
    ticks(4);
    EXPECT_EQ(tuner->RunState(), 2);
    EXPECT_TRUE(wizard->tuneComplete());
    EXPECT_EQ(ui().lblTuneState->text(), QStringLiteral("Complete"));
    EXPECT_TRUE(ui().cmdNext->isEnabled()) << "on to the Disable page";
}

TEST_F(Run, ThePageIsRefreshedAtMostOnceATickForTheTunersState) {
    // The tuner reports its state every tick: at most one refresh of the page for it, not one for
    // the step and another for the progress (the page's other changes add a few).
    toRunPage();
    startRun();
    int shown = 0;
    const auto c = QObject::connect(&wizard->controller(), &halvane::WizardController::changed, [&] { ++shown; });
    ticks(20);
    QObject::disconnect(c);
    EXPECT_LT(shown, 40);
}

TEST_F(Run, OnlyAStepOrAProgressTheTunerToldAnewRefreshesThePage) {
    toRunPage();
    startRun();
    QString state;
    int progress = -1;
    QObject::connect(tuner->tunerSignals(), &halvane::TunerSignals::UpdateTuneState, wizard.data(),
                     [&](const QString& s, int pct, double) {
                         state = s;
                         progress = pct;
                     });
    ticks(3);
    ASSERT_FALSE(state.isEmpty());
    int shown = 0;
    QObject::connect(&wizard->controller(), &halvane::WizardController::changed, [&] { ++shown; });
    halvane::TunerSignals* told = tuner->tunerSignals();
    const struct {
        const char* what;
        QString state;
        int progress;
        int refreshes; // of the page, by this report
        const char* stepShown;
        QString progressShown;
    } reports[] = {
        {"the same state again", state, progress, 0, nullptr, QString::number(progress) + QStringLiteral("%")},
        {"another progress", state, progress + 1, 1, nullptr, QString::number(progress + 1) + QStringLiteral("%")},
        {"another step", QStringLiteral("COMPLETE"), progress + 1, 1, "Complete",
         QString::number(progress + 1) + QStringLiteral("%")},
        {"that step again", QStringLiteral("COMPLETE"), progress + 1, 0, "Complete",
         QString::number(progress + 1) + QStringLiteral("%")},
    };
    for (const auto& r : reports) {
        SCOPED_TRACE(r.what);
        shown = 0;
        emit told->UpdateTuneState(r.state, r.progress, 0.0);
        EXPECT_EQ(shown, r.refreshes);
        if (r.stepShown) EXPECT_EQ(ui().lblTuneState->text(), QLatin1String(r.stepShown));
        EXPECT_EQ(ui().progBar->Caption(), r.progressShown);
    }
}

} // namespace
} // namespace wizardtest
