// The tuning wizard moving "Axis A" on the manual clock, with keys reaching it
// through the window hook and the dispatcher as real key events do: the powered
// set area with Ctrl as the dead-man key, the jogs of step 13, the torque-limit
// entry, the close question with its one exit code, and the type-95 motor whose
// inputs the wizard takes from its connector while it is attached.
#include "WizardFixture.h"

#include "netlib/api/HandTurnObj.h"

#include <QtTest/QTest>

namespace wizardtest {
namespace {

class Motion : public WizardFixture {
protected:
    /// The user's jog velocity (213) and jog acceleration (214).
    void setJogSettings(double velocity, double accel) {
        node()->Param(213)->Value()->setDblValue(velocity);
        node()->Param(214)->Value()->setDblValue(accel);
    }
};

/// The values written to parameter n, in order.
QList<double> writesOf(const QList<Entry>& log, int n) {
    QList<double> out;
    for (const Entry& e : log)
        if (e.kind == Entry::Write && e.number == n) out << e.value;
    return out;
}

TEST_F(Motion, UnderPowerCtrlEnablesThePushesAndItsReleaseDisablesAtOnce) {
    open();
    walkToSetArea(1);
    ASSERT_TRUE(ui().powFrame->isVisible());
    EXPECT_FALSE(ui().UpgradeFWTxt->isVisible());
    EXPECT_FALSE(ui().ccwCmd->isEnabled()) << "no push before Ctrl is held";
    const double start = value(68);
    sim()->clearLog();

    ctrl(true);
    ticks(1); // the dispatcher fires the key at the start of the next tick
    EXPECT_TRUE(node()->EnableReq()) << "Ctrl held enables the motor";
    ASSERT_TRUE(runUntil([this] { return ui().ccwCmd->isEnabled(); }, 300));
    QTest::mousePress(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
    ticks(40); // two seconds of pushing
    picture();
    const QList<double> commands = writesOf(sim()->log(), 381);
    ASSERT_GE(commands.size(), 3);
    EXPECT_GT(commands.last(), 0) << "the Volts-Q command rose";
    EXPECT_LE(commands.last(), 11.25) << "never above the ceiling";
    ASSERT_FALSE(writesOf(sim()->log(), 286).isEmpty());
    EXPECT_EQ(static_cast<int>(writesOf(sim()->log(), 286).last()) & 1, 1) << "the drive follows Volts-Q";
    EXPECT_GT(value(68), start + 1000) << "the axis moved in the + direction";

    // Ctrl released during the push: the motor is disabled at once and the push ends.
    sim()->clearLog();
    ctrl(false);
    ticks(1);
    EXPECT_FALSE(node()->EnableReq());
    EXPECT_FALSE(writesOf(sim()->log(), 286).isEmpty());
    EXPECT_EQ(static_cast<int>(writesOf(sim()->log(), 286).last()) & 7, 0) << "Volts-Q mode off";
    EXPECT_FALSE(wizard->motion().rampCcw());
    QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton);
    ticks(2);
    EXPECT_FALSE(ui().ccwCmd->isEnabled());
    EXPECT_FALSE(node()->EnableReq()) << "releasing the button enables nothing";
    EXPECT_TRUE(ui().cmdNext->isEnabled()) << "the stroke shown is more than 45 degrees";
}

TEST_F(Motion, OnlyTravelUnderPowerCountsAsTheAutoTuneArea) {
    open();
    walkToSetArea(1);
    auto stroke = [this] {
        return tuner->setting(halvane::TunerSetting::StrokeMax)->Value()->DblValue() -
               tuner->setting(halvane::TunerSetting::StrokeMin)->Value()->DblValue();
    };
    ctrl(true);
    ASSERT_TRUE(runUntil([this] { return ui().cwCmd->isEnabled(); }, 300));
    QTest::mousePress(ui().cwCmd, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([this] { return ui().cmdNext->isEnabled(); }, 5000)) << "more than 45 degrees pushed";
    QTest::mouseRelease(ui().cwCmd, Qt::LeftButton, Qt::ControlModifier);
    ctrl(false);
    ticks(4);
    ASSERT_FALSE(node()->EnableReq());
    const double pushed = stroke();
    const double cpr = value(267);

    // The disabled shaft falls 25 revolutions: nothing of it is explored travel.
    for (int i = 0; i < 25; ++i) {
        sim()->turnByHand(-cpr);
        ticks(1);
    }
    ticks(4);
    EXPECT_EQ(stroke(), pushed);

    // Powered again down there: the area starts again where the shaft is (the run starts
    // from there), and grows under power from it.
    ctrl(true);
    ticks(4);
    ASSERT_TRUE(node()->EnableReq());
    EXPECT_LT(stroke(), cpr / 8) << "the fall joined nothing";
    EXPECT_FALSE(ui().cmdNext->isEnabled());
    ctrl(false);
    ticks(2);
}

TEST_F(Motion, ABrakedPushEndsAtStandstillAndLosingTheKeyboardCountsAsReleasingCtrl) {
    open();
    walkToSetArea(1);
    ctrl(true);
    ASSERT_TRUE(runUntil([this] { return ui().cwCmd->isEnabled(); }, 300));
    // Both directions: "Axis A" carries a hanging load, so one push runs with it and one against it.
    for (QPushButton* button : {ui().cwCmd, ui().ccwCmd}) {
        const double sign = button == ui().cwCmd ? -1 : 1;
        SCOPED_TRACE(button == ui().cwCmd ? "CW" : "CCW");
        QTest::mousePress(button, Qt::LeftButton, Qt::ControlModifier);
        ticks(30);
        EXPECT_GT(sign * node()->Param(70)->Value()->DblValue(), 0) << "turning in the button's direction";
        QTest::mouseRelease(button, Qt::LeftButton, Qt::ControlModifier);
        EXPECT_TRUE(wizard->motion().braking());
        ASSERT_TRUE(runUntil([this] { return !wizard->motion().braking(); }, 2000)) << "the braking ramp ends";
        EXPECT_EQ(node()->Param(286)->Field(QStringLiteral("Volts-Q Cmd Mode"))->FieldVal(), 0);
        EXPECT_TRUE(node()->EnableReq()) << "still held";
    }

    QTest::mousePress(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
    ticks(10);
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QCoreApplication::processEvents();
    EXPECT_FALSE(node()->EnableReq()) << "the window lost the keyboard: the release of Ctrl may never come";
    EXPECT_EQ(node()->Param(286)->Field(QStringLiteral("Volts-Q Cmd Mode"))->FieldVal(), 0);
    QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
}

TEST_F(Motion, LeavingThePoweredPageEndsThePushAndDisablesTheMotor) {
    open();
    walkToSetArea(1);
    ctrl(true);
    ASSERT_TRUE(runUntil([this] { return ui().ccwCmd->isEnabled(); }, 300));
    QTest::mousePress(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([this] { return ui().cmdNext->isEnabled(); }, 5000));
    ui().cmdNext->click(); // Ctrl still held, the button still down
    EXPECT_EQ(step(), Steps::Summary);
    EXPECT_FALSE(node()->EnableReq());
    EXPECT_EQ(node()->Param(286)->Field(QStringLiteral("Volts-Q Cmd Mode"))->FieldVal(), 0);
    EXPECT_EQ(value(381), 0);
    ticks(4);
    EXPECT_FALSE(node()->EnableReq()) << "the held Ctrl does nothing on another page";
    QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
    ctrl(false);
}

// The node logs a jog (MoveDistance) as a velocity move, "MoveVelocity".
TEST_F(Motion, TheJogsOfTheDisablePageByButtonsAndKeys) {
    ASSERT_NO_FATAL_FAILURE(walkToDisable());
    const double speed = wizard->jogVelocity()->Value()->DblValue();
    EXPECT_NEAR(speed, 10 * value(18) / 60, 1e-6) << "10 RPM";
    EXPECT_EQ(value(213), 2 * value(18));
    EXPECT_EQ(value(214), value(102));

    struct Case {
        const char* what;
        int qtKey;
        Qt::KeyboardModifiers mods;
        double velocity; // 0: no jog
    };
    const Qt::KeyboardModifiers ctrlKp = Qt::ControlModifier | Qt::KeypadModifier;
    const Qt::KeyboardModifiers altKp = Qt::AltModifier | Qt::KeypadModifier;
    const Case cases[] = {
        {"Ctrl+keypad plus", Qt::Key_Plus, ctrlKp, speed},
        {"Ctrl+keypad minus", Qt::Key_Minus, ctrlKp, -speed},
        {"Alt+keypad plus", Qt::Key_Plus, altKp, 5 * speed},
        {"Alt+keypad minus", Qt::Key_Minus, altKp, -5 * speed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim()->clearLog();
        key(QEvent::KeyPress, c.qtKey, c.mods);
        ticks(4);
        ASSERT_EQ(motions(QStringLiteral("MoveVelocity")).size(), 1);
        EXPECT_DOUBLE_EQ(motions(QStringLiteral("MoveVelocity")).first().value, c.velocity);
        key(QEvent::KeyRelease, c.qtKey, c.mods);
        ticks(1);
        ASSERT_EQ(motions(QStringLiteral("NodeStop")).size(), 1);
        EXPECT_EQ(motions(QStringLiteral("NodeStop")).first().number, 65);
        EXPECT_EQ(wizard->motion().jogDir(), 0);
        ticks(10);
    }

    // A speed above a fifth of the motor's limit disables the 5x buttons, and their keys with them.
    wizard->jogVelocity()->Value()->setDblValue(value(42) / 4);
    ticks(2);
    EXPECT_FALSE(ui().jogCmd[3]->isEnabled());
    EXPECT_TRUE(ui().jogCmd[1]->isEnabled());
    sim()->clearLog();
    key(QEvent::KeyPress, Qt::Key_Plus, altKp);
    ticks(2);
    key(QEvent::KeyRelease, Qt::Key_Plus, altKp);
    ticks(2);
    EXPECT_TRUE(motions(QStringLiteral("MoveVelocity")).isEmpty()) << "gated on the +5x button";
    wizard->jogVelocity()->Value()->setDblValue(speed);
    ticks(2);

    // The buttons: a press jogs, the release stops; Space on a focused button, and the
    // focus leaving it stops its jog.
    sim()->clearLog();
    QTest::mousePress(ui().jogCmd[0], Qt::LeftButton);
    QTest::mouseRelease(ui().jogCmd[0], Qt::LeftButton);
    ASSERT_EQ(motions(QStringLiteral("MoveVelocity")).size(), 1);
    EXPECT_DOUBLE_EQ(motions(QStringLiteral("MoveVelocity")).first().value, -speed);
    EXPECT_EQ(motions(QStringLiteral("NodeStop")).size(), 1);
    sim()->clearLog();
    ui().jogCmd[1]->setFocus();
    key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    EXPECT_EQ(wizard->motion().jogDir(), 1);
    ui().jogCmd[3]->setFocus();
    EXPECT_EQ(wizard->motion().jogDir(), 0) << "the focus left the jogging button";
    EXPECT_EQ(motions(QStringLiteral("NodeStop")).size(), 1);

    // In the stopped state the jog first clears the alerts and the stop.
    node()->Motion()->NodeStop(16);
    ASSERT_EQ(node()->NodeState(), 4);
    sim()->clearLog();
    QTest::mousePress(ui().jogCmd[1], Qt::LeftButton);
    QTest::mouseRelease(ui().jogCmd[1], Qt::LeftButton);
    const QList<Entry> m = logOf(Entry::Motion);
    ASSERT_GE(m.size(), 2);
    EXPECT_EQ(m[0].command, QStringLiteral("NodeStop"));
    EXPECT_EQ(m[0].number, 248);
    bool jogged = false;
    for (const Entry& e : m)
        jogged = jogged || e.command == QLatin1String("MoveVelocity");
    EXPECT_TRUE(jogged);
}

TEST_F(Motion, AJogHeldOnItsButtonEndsWhenTheButtonIsDisabledOrTheWindowLosesTheKeyboard) {
    // Neither gives the button a mouse-up: the jog ends all the same, once.
    ASSERT_NO_FATAL_FAILURE(walkToDisable());
    const double speed = wizard->jogVelocity()->Value()->DblValue();
    const struct {
        const char* what;
        int button;
        std::function<void(Motion&)> letGo;
    } ways[] = {
        // The jog velocity raised above a fifth of the motor's limit (another window, a script):
        // the 5x buttons are disabled.
        {"its button disabled", 3,
         [](Motion& t) {
             t.wizard->jogVelocity()->Value()->setDblValue(t.value(42) / 4);
             t.ticks(2);
             EXPECT_FALSE(t.ui().jogCmd[3]->isEnabled());
         }},
        {"the window deactivated", 1,
         [](Motion& t) {
             QEvent deactivate(QEvent::WindowDeactivate);
             QApplication::sendEvent(t.wizard.data(), &deactivate);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        wizard->jogVelocity()->Value()->setDblValue(speed);
        ticks(2);
        QPushButton* b = ui().jogCmd[way.button];
        ASSERT_TRUE(b->isEnabled());
        sim()->clearLog();
        QTest::mousePress(b, Qt::LeftButton);
        ticks(2);
        ASSERT_NE(wizard->motion().jogDir(), 0) << "no jog";
        way.letGo(*this);
        EXPECT_EQ(wizard->motion().jogDir(), 0) << "the jog went on";
        EXPECT_EQ(motions(QStringLiteral("NodeStop")).size(), 1);
        QTest::mouseRelease(b, Qt::LeftButton);
        ticks(2);
        EXPECT_EQ(motions(QStringLiteral("NodeStop")).size(), 1) << "ended once";
    }
    wizard->jogVelocity()->Value()->setDblValue(speed);
}

// The disable page sets the motor's jog velocity (213) and jog acceleration (214) for its
// jogs; however the page is left, the user's values are back in the motor, and where the
// motor does not answer at that moment, they go back once it answers again and is attached,
// also when the wizard has closed meanwhile.
TEST_F(Motion, TheJogSettingsOfTheDisablePageGoBackHoweverThePageIsLeft) {
    const double userSpeed = 12345, userAccel = 200000;
    ASSERT_NO_FATAL_FAILURE(walkToDisable([&] { setJogSettings(userSpeed, userAccel); }));
    auto wizardsValues = [this] { return value(213) == 2 * value(18) && value(214) == value(102); };
    auto usersValues = [&] { return value(213) == userSpeed && value(214) == userAccel; };
    ASSERT_TRUE(wizardsValues());

    for (const DisablePageWay& w : waysOffTheDisablePage()) {
        SCOPED_TRACE(w.what);
        ASSERT_NO_FATAL_FAILURE(w.leave());
        EXPECT_NE(step(), Steps::Disable);
        EXPECT_TRUE(usersValues()) << value(213) << " " << value(214);
        ASSERT_NO_FATAL_FAILURE(w.comeBack());
        ticks(2);
        ASSERT_EQ(step(), Steps::Disable);
        EXPECT_TRUE(wizardsValues()) << "the page's own jogs keep their settings";
    }

    // The cable pulled on the page: the values cannot go back yet; the wizard is closed
    // with Continue, and once the motor answers again they are back in it.
    netlib::sim::SimControl::hub(host->net(), 3)->setCablePulled(true);
    ASSERT_TRUE(runUntil([this] { return step() == Steps::UsbLost; }, 500));
    tuner->NetRefs(nullptr, &host->net());
    ui().cmdNext->click(); // Continue
    ASSERT_FALSE(wizard->isVisible());
    delete wizard.data();
    netlib::sim::SimControl::hub(host->net(), 3)->setCablePulled(false);
    ASSERT_TRUE(runUntil([&] { return host->net().Nodes().Count() > 0 && node()->IsOnline(); }, 10000));
    // The main window binds the tuner to the motor attached again; the journal's tick puts back what waits.
    tuner->NetRefs(node(), &host->net());
    ticks(2);
    EXPECT_TRUE(usersValues()) << value(213) << " " << value(214);
}

// Closed from the disable page (the close box, answered Yes): the user's jog settings
// are back in the motor.
TEST_F(Motion, ClosingOnTheDisablePagePutsTheJogSettingsBack) {
    ASSERT_NO_FATAL_FAILURE(walkToDisable([this] { setJogSettings(12345, 200000); }));
    ASSERT_EQ(value(214), value(102));
    dialogs.answer(platform::Msg::Yes);
    wizard->close();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(value(213), 12345);
    EXPECT_EQ(value(214), 200000);
}

TEST_F(Motion, TheTorqueLimitIsWrittenOnEnterOnlyAndBadEntriesChangeNothing) {
    open();
    ui().warnCheck->click();
    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::TorqueLimit);
    picture();
    EXPECT_FALSE(ui().peakTrqLbl->text().isEmpty());
    const double before = value(13);
    sim()->clearLog();
    for (const char* bad : {"text", "1e999", "-5", "150"}) {
        SCOPED_TRACE(bad);
        testsupport::PanelTestHost::typeAndEnter(ui().trqLimitEdit, QString::fromLatin1(bad));
        EXPECT_EQ(value(13), before);
        // The page says why, and Next does not go on with the refused entry.
        EXPECT_TRUE(ui().trqRefusedLbl->isVisible());
        EXPECT_TRUE(ui().trqRefusedLbl->text().contains(ui().trqLimitEdit->RefusedReason()));
        EXPECT_FALSE(ui().trqLimitEdit->RefusedReason().isEmpty());
        ticks(2);
        EXPECT_FALSE(ui().cmdNext->isEnabled());
        wizard->cmdNext_Click();
        EXPECT_EQ(step(), Steps::TorqueLimit);
    }
    picture();
    testsupport::PanelTestHost::typeAndEnter(ui().trqLimitEdit, QString());
    EXPECT_EQ(value(13), before) << "an empty entry writes nothing";
    EXPECT_TRUE(writesOf(sim()->log(), 13).isEmpty());

    testsupport::PanelTestHost::typeAndEnter(ui().trqLimitEdit, QStringLiteral("80"));
    EXPECT_EQ(node()->Param(13)->AltValue()->DblValue(), 80);
    EXPECT_EQ(writesOf(sim()->log(), 13).size(), 1);
    EXPECT_FALSE(ui().trqRefusedLbl->isVisible());
    ticks(2);
    EXPECT_TRUE(ui().cmdNext->isEnabled());

    // Typed, then the field left without Enter: nothing is written and the value shows again.
    QLineEdit* edit = ui().trqLimitEdit->editor();
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("70"));
    ui().cmdNext->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(node()->Param(13)->AltValue()->DblValue(), 80);
    EXPECT_EQ(writesOf(sim()->log(), 13).size(), 1);
    EXPECT_EQ(edit->text(), node()->Param(13)->AltValue()->Text());
}

TEST_F(Motion, ClosingAsksWhereProgressWouldBeLostAndSendsOneExitCodeAfterTheClose) {
    open();
    // Back on the first page: code 4, no question.
    ui().cmdBack->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(exits, QList<int>{4});
    EXPECT_TRUE(dialogs.shown.empty());

    TearDown();
    SetUp();
    open();
    ui().warnCheck->click();
    ASSERT_TRUE(next());
    // Cancel on the torque-limit page, answered No: the wizard stays and nothing is sent.
    dialogs.answer(platform::Msg::No);
    ui().CmdCancel->click();
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.startsWith(QStringLiteral("All auto-tuning progress and settings")));
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(exits.isEmpty());
    ticks(2);
    EXPECT_TRUE(exits.isEmpty());
    // Yes: closed with code 0.
    dialogs.answer(platform::Msg::Yes);
    ui().CmdCancel->click();
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_EQ(exits, QList<int>{0});

    TearDown();
    SetUp();
    open();
    walkToSetArea(0);
    turnAround(8000);
    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::Summary);
    picture();
    // The close box on the summary: no question, code 0.
    wizard->close();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(exits, QList<int>{0});
}

TEST_F(Motion, AReleaseLetsGoOfTheKeysButKeepsTheTunerAndTheNextAttachRegistersTheKeysAgain) {
    open();
    EXPECT_EQ(keys->keyCount(), 5);
    wizard->ReleaseControl();
    EXPECT_EQ(keys->keyCount(), 0) << "no key of a released wizard";
    EXPECT_EQ(wizard->autoTuner(), tuner.get()) << "the main window hands the tuner over only once";
    wizard->AttachControl(&host->net(), node(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    EXPECT_EQ(keys->keyCount(), 5);
    walkToSetArea(1);
    ctrl(true);
    ticks(1);
    EXPECT_TRUE(node()->EnableReq()) << "the dead-man key works after the new attach";
    ctrl(false);
    ticks(1);
    EXPECT_FALSE(node()->EnableReq());
}

TEST_F(Motion, TheShaftCanBeTurnedFromThePageByHandWhereTheMotorOffersIt) {
    open();
    walkToSetArea(0);
    ticks(2);
    ASSERT_NE(netlib::HandTurnObj::of(node()), nullptr);
    ASSERT_TRUE(ui().handFrame->isVisible());
    picture();
    const double start = value(68);
    const double step = value(267) / 16;
    for (int i = 0; i < 3; ++i) {
        ui().handCmd[1]->click();
        ticks(1);
    }
    EXPECT_NEAR(value(68), start + 3 * step, 2) << "CCW turns the + way";
    EXPECT_FALSE(ui().cmdNext->isEnabled()) << "3/16 of a revolution is not 45 degrees";
    for (int i = 0; i < 4; ++i) {
        ui().handCmd[0]->click();
        ticks(1);
    }
    ticks(2);
    EXPECT_NEAR(value(68), start - step, 2) << "CW turns the - way";
    EXPECT_TRUE(ui().cmdNext->isEnabled()) << "half a revolution shown";

    // While the motor is enabled the hand has nothing to turn: the buttons wait.
    node()->setEnableReq(true);
    ticks(2);
    EXPECT_FALSE(ui().handCmd[1]->isEnabled());
    node()->setEnableReq(false);
    ticks(2);
    EXPECT_TRUE(ui().handCmd[1]->isEnabled());
}

TEST_F(Motion, AType95MotorGetsItsInputsFromThePcWhileAttachedAndBackWhenReleased) {
    open(netlib::sim::Scenario::load(QStringLiteral("other-edition")));
    ASSERT_EQ(node()->NodeType(), 95);
    ASSERT_NE(wizard->jogIo(), nullptr);
    EXPECT_FALSE(wizard->jogIo()->ExternalInputs());
    node()->Param(405)->Refresh();
    EXPECT_EQ(static_cast<int>(value(405)) & 0xC0, 0xC0);

    sim()->clearLog();
    walkToSetArea(0); // entering the page disables the motor through the class
    EXPECT_FALSE(writesOf(sim()->log(), 407).isEmpty()) << "the software enable request";

    wizard->ReleaseControl();
    EXPECT_EQ(wizard->jogIo(), nullptr);
    node()->Param(405)->Refresh();
    EXPECT_EQ(static_cast<int>(value(405)) & 0xC0, 0) << "the connector has the inputs again";
}

} // namespace
} // namespace wizardtest
