// The powered push of "Set Auto-Tune Area Under Power" and the motor's journal: what a
// push changes (the enable request, the Volts-Q fields, parameter 381) is held before
// its first write, so that a program killed mid-push has the next program put it back;
// every ordinary end of a push lets go of it once the page has written it back.
#include "WizardFixture.h"

#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/phases/TuningPhases.h"
#include "netlib/sim/SimControl.h"
#include "support/JournalOnDisk.h"

#include <QtTest/QTest>

namespace wizardtest {
namespace {

using halvane::MotorJournal;
using halvane::MotorJournals;

class PushJournal : public WizardFixture {
protected:
    /// Nothing may differ; no run ended (P187 as before).
    static testsupport::MayDiffer noRun() {
        testsupport::MayDiffer m;
        m.runEnded = false;
        return m;
    }
    /// The keys a push holds, of the settings the node has.
    QStringList pushKeys() {
        QStringList keys{QString::fromLatin1(MotorJournal::kEnableKey)};
        const halvane::WizardRefs& r = wizard->controller().refs();
        for (netlib::FieldObj* f : {r.fldVoltsQ.data(), r.fldStopWhenNeg.data(), r.fldStopWhenPos.data()})
            if (f) keys << MotorJournal::keyOf(*f);
        keys << MotorJournal::keyOf(*node()->Param(381));
        return keys;
    }
    /// Ctrl held, then button pressed and a few ticks of the ramp.
    void startPush(QPushButton* button) {
        ctrl(true);
        ASSERT_TRUE(runUntil([this] { return ui().ccwCmd->isEnabled(); }, 300));
        QTest::mousePress(button, Qt::LeftButton, Qt::ControlModifier);
        ticks(8);
        node()->Param(381)->Refresh();
        ASSERT_NE(value(381), 0) << "the ramp is under way: " << traces.join(u'\n').right(600).toStdString();
    }
};

TEST_F(PushJournal, AProgramKilledWhileTheUserPushesHasTheNextProgramPutEverythingBackAlsoOverAPowerCycle) {
    open();
    const std::map<int, QString> before = testsupport::writableParams(*sim());
    ASSERT_FALSE(node()->EnableReq());
    walkToSetArea(1);
    ASSERT_NO_FATAL_FAILURE(startPush(ui().ccwCmd));
    ASSERT_TRUE(node()->EnableReq());
    ASSERT_EQ(node()->Param(286)->Field(QStringLiteral("Volts-Q Cmd Mode"))->FieldVal(), 1);

    // The kill: the files as the disk has them now; nothing of this program reaches the motor any more.
    const QString left = killProgram();
    ASSERT_TRUE(node()->IsOnline());
    ASSERT_NE(testsupport::writableParams(*sim()), before) << "the push's settings are in the motor";

    // The next program: its journals on the files left, a tuner bound to the node.
    MotorJournals next(left);
    host->net().setEditPolicy(&next);
    tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), next);
    tuner->NetRefs(node(), &host->net());
    ticks(10);
    node()->ClearNodeAlerts();
    node()->Motion()->NodeStop(248);
    ticks(10);
    EXPECT_FALSE(node()->EnableReq());
    const QStringList notices = next.takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.first().startsWith(
        QStringLiteral("The program ended during the tuning wizard's push under power on %1.")
            .arg(node()->UserID() + QStringLiteral(" (") + MotorJournals::keyOf(*node()) + u')')))
        << notices.first().toStdString();
    EXPECT_FALSE(notices.first().contains(QStringLiteral("Not put back"))) << notices.first().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), before, noRun()));
    EXPECT_FALSE(node()->EnableReq());
    tuner.reset();
    host->net().setEditPolicy(nullptr);
}

TEST_F(PushJournal, EveryOrdinaryEndOfAPushLeavesNothingOfItHeldAndTheWizardClosedLeavesEveryParameterAsBefore) {
    open();
    const std::map<int, QString> before = testsupport::writableParams(*sim());
    walkToSetArea(1);
    const QStringList keys = pushKeys();
    MotorJournal& journal = journals.of(*node());
    const QString pageProcedure = journal.procedureText();
    const struct {
        const char* what;
        std::function<void()> end;
    } cases[] = {
        {"Ctrl released first",
         [&] {
             ctrl(false);
             ticks(2);
             QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton);
         }},
        {"CCW released first",
         [&] {
             QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
             ASSERT_TRUE(runUntil([this] { return !wizard->motion().braking(); }, 2000));
             EXPECT_TRUE(journal.holds(QString::fromLatin1(MotorJournal::kEnableKey)))
                 << "still enabled: the enable request stays held";
             ctrl(false);
         }},
        {"the window loses the keyboard",
         [&] {
             {
                 QWidget other;
                 other.show();
                 QApplication::setActiveWindow(&other);
                 QCoreApplication::processEvents();
                 ticks(2);
                 QApplication::setActiveWindow(wizard);
             }
             QCoreApplication::processEvents();
             QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton);
             ctrl(false);
         }},
        {"the page left by Back, Ctrl and CCW still held",
         [&] {
             back();
             ASSERT_EQ(step(), Steps::SetArea);
             QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
             ctrl(false);
             ticks(2);
             ASSERT_TRUE(next());
             ASSERT_EQ(step(), Steps::AreaUnderPower);
         }},
        {"E-Stop All, then Ctrl and CCW released",
         [&] {
             node()->Motion()->NodeStop(17); // as E-Stop All (Esc, F12) stops every motor
             ticks(2);
             EXPECT_EQ(node()->NodeState(), 4) << "E-stopped";
             QTest::mouseRelease(ui().ccwCmd, Qt::LeftButton, Qt::ControlModifier);
             ctrl(false);
             ticks(2);
             node()->Motion()->NodeStop(248); // the E-stop cleared
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(startPush(ui().ccwCmd));
        EXPECT_EQ(journal.procedureText(), QStringLiteral("the tuning wizard's push under power"));
        for (const QString& k : keys)
            EXPECT_TRUE(journal.holds(k)) << k.toStdString() << " held during the push";
        EXPECT_FALSE(journals.refusal(*node()->Param(381), 7).isEmpty()) << "the user's edit of P381 is refused";
        ASSERT_NO_FATAL_FAILURE(c.end());
        ticks(4);
        EXPECT_FALSE(node()->EnableReq());
        for (const QString& k : keys)
            EXPECT_FALSE(journal.holds(k)) << k.toStdString() << " still held after the push";
        EXPECT_EQ(journal.procedureText(), pageProcedure);
        EXPECT_FALSE(journal.waiting());
    }

    // The wizard closed from the page: the page's start gains go back too, and nothing is held.
    dialogs.answer(platform::Msg::Yes);
    ui().CmdCancel->click();
    ticks(4);
    EXPECT_TRUE(journal.empty()) << journal.heldLabels().join(u' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), before, noRun()));
}

TEST_F(PushJournal, AWizardDestroyedWhileItsPoweredMoveButtonIsHeldEndsThePushAsItGoes) {
    open();
    const std::map<int, QString> before = testsupport::writableParams(*sim());
    walkToSetArea(1);
    MotorJournal& journal = journals.of(*node());
    const int voltsQMode = wizard->controller().refs().fldVoltsQ ? 1 : 0;
    ASSERT_NO_FATAL_FAILURE(startPush(ui().ccwCmd));
    ASSERT_TRUE(node()->EnableReq());
    ASSERT_TRUE(ui().ccwCmd->isDown());
    // Destroyed, not closed: no Cancel, no close event; the button still held as its window goes.
    delete wizard.data();
    ticks(4);
    EXPECT_FALSE(node()->EnableReq()) << "the motor disabled";
    node()->Param(381)->Refresh();
    EXPECT_EQ(testsupport::writableParams(*sim()).at(381), before.at(381)) << "the Volts-Q command back";
    if (voltsQMode) EXPECT_EQ(testsupport::writableParams(*sim()).at(286), before.at(286)) << "the command mode back";
    // What the page wrote for a run (its start gains) goes back at the tuner's stop, as at an exit.
    tuner->StopTuning();
    ticks(4);
    node()->Motion()->NodeStop(248);
    ticks(2);
    EXPECT_TRUE(journal.empty()) << journal.heldLabels().join(u' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), before, noRun()));
}

} // namespace
} // namespace wizardtest
