// The disable page's jog settings and the motor's journal: the page sets Jog Velocity (P213) to
// twice P18 and Jog Acceleration (P214) to the E-stop deceleration (P102), live and kept, for its
// jogs. It holds the user's values in the motor's one journal before it writes: every way off the
// page puts them back, live and kept, and lets go of them only; a program killed on the page has the
// next start put them back and say so; a journal that cannot record the hold leaves them as they are.
#include "WizardFixture.h"

#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "support/FaultyFileCalls.h"

#include <QtTest/QTest>

#include <cerrno>
#include <functional>
#include <memory>
#include <set>

namespace wizardtest {
namespace {

using halvane::MotorJournal;
using halvane::MotorJournals;
using testsupport::keptParams;
using testsupport::writableParams;

/// The user's jog settings, far from what the page sets (P214 becomes P102, millions).
constexpr double kUserSpeed = 12345;
constexpr double kUserAccel = 200000;

class JogJournal : public WizardFixture {
protected:
    /// The user's jog settings, then by hand through a completed run; what the motor has then, live
    /// and kept, is what every way off the disable page must leave (before), and Next enters the page.
    void completeRun(bool enterThePage = true) {
        open();
        node()->Param(213)->Value()->setDblValue(kUserSpeed);
        node()->Param(214)->Value()->setDblValue(kUserAccel);
        walkToSetArea(0);
        turnAround(8000);
        walkToRun();
        runToCompletion();
        ticks(12);
        live = writableParams(*sim());
        kept = keptParams(*sim());
        ASSERT_EQ(value(213), kUserSpeed);
        ASSERT_EQ(value(214), kUserAccel);
        if (enterThePage) ASSERT_NO_FATAL_FAILURE(enterPage());
    }
    void enterPage() {
        ASSERT_TRUE(next()) << "the run completed";
        ASSERT_EQ(step(), Steps::Disable);
        ticks(2);
    }
    bool pageValues() const { return value(213) == 2 * value(18) && value(214) == value(102); }
    bool userValues() const { return value(213) == kUserSpeed && value(214) == kUserAccel; }
    /// What may differ: the enable request (P265, P407; the page is there to disable the motor, and
    /// a power cycle disables it too) and the alerts (P175) a way latched; no run ended since.
    static testsupport::MayDiffer enableAnd(std::set<int> more = {}) {
        testsupport::MayDiffer m;
        m.params = std::move(more);
        m.params.insert({265, 407});
        m.runEnded = false;
        return m;
    }
    /// Every writable parameter as before the page's writes, live and kept.
    void expectAsBefore(const testsupport::MayDiffer& allowed = enableAnd()) {
        testsupport::expectAllBackAsBefore(*sim(), live, writableParams(*sim()), allowed);
        SCOPED_TRACE("kept");
        testsupport::expectAllBackAsBefore(*sim(), kept, keptParams(*sim()), allowed);
    }
    static QStringList jogKeys() { return {QStringLiteral("P213"), QStringLiteral("P214")}; }
    MotorJournal& journal() { return journals.of(*node()); }
    bool holdsAny() { return journal().holds(jogKeys()[0]) || journal().holds(jogKeys()[1]); }

    std::map<int, QString> live, kept;
};

// Left and entered again within one wizard: each way puts the user's values back at once, live and
// kept, and the journal lets go of them, not of the wizard's other holds.
TEST_F(JogJournal, EveryWayOffThePagePutsTheUsersJogSettingsBackAndLetsGoOfThemOnly) {
    ASSERT_NO_FATAL_FAILURE(completeRun());
    ASSERT_NE(value(102), kUserAccel);
    ASSERT_TRUE(pageValues());
    EXPECT_EQ(journal().procedureText(), QStringLiteral("the tuning wizard's disable page"));
    // A hold of the wizard's beside the page's: leaving the page lets go of the page's only (a way
    // that stops the tuner ends it too).
    const QString other = QStringLiteral("P23");
    for (const DisablePageWay& w : waysOffTheDisablePage()) {
        SCOPED_TRACE(w.what);
        journal().hold(*node()->Param(23));
        for (const QString& k : jogKeys())
            EXPECT_TRUE(journal().holds(k)) << k.toStdString() << " held on the page";
        ASSERT_NO_FATAL_FAILURE(w.leave());
        EXPECT_NE(step(), Steps::Disable);
        EXPECT_TRUE(userValues()) << value(213) << " " << value(214);
        EXPECT_FALSE(holdsAny()) << journal().heldKeys().join(u' ').toStdString();
        if (!w.stopsTheTuner) EXPECT_TRUE(journal().holds(other)) << "the wizard's other hold stays";
        EXPECT_FALSE(journal().waiting());
        EXPECT_NE(journal().procedureText(), QStringLiteral("the tuning wizard's disable page"));
        ASSERT_NO_FATAL_FAILURE(expectAsBefore(enableAnd(w.alerts)));
        ASSERT_NO_FATAL_FAILURE(w.comeBack());
        ticks(2);
        ASSERT_EQ(step(), Steps::Disable);
        EXPECT_TRUE(pageValues()) << "the page's own jogs keep their settings";
    }
    journal().letGoUnchanged({other});
}

// The ways that end the wizard on the page: the user's values are back, live, kept and over a power
// cycle, and the journal holds nothing of the page's.
class JogJournalEnds : public JogJournal, public ::testing::WithParamInterface<int> {};

TEST_P(JogJournalEnds, EndingTheWizardOnThePagePutsEverySettingBack) {
    ASSERT_NO_FATAL_FAILURE(completeRun());
    ASSERT_TRUE(pageValues());
    for (const QString& k : jogKeys())
        EXPECT_TRUE(journal().holds(k)) << k.toStdString() << " held on the page";
    switch (GetParam()) {
    case 0: // the close box, answered Yes
        dialogs.answer(platform::Msg::Yes);
        wizard->close();
        break;
    case 1: // Cancel, answered Yes
        dialogs.answer(platform::Msg::Yes);
        ui().CmdCancel->click();
        break;
    case 2: // the main window lets go of the node (another motor attached, the network closed)
        wizard->ReleaseControl();
        break;
    }
    ticks(4);
    EXPECT_TRUE(userValues()) << value(213) << " " << value(214);
    EXPECT_FALSE(holdsAny()) << journal().heldKeys().join(u' ').toStdString();
    ASSERT_NO_FATAL_FAILURE(expectAsBefore());
    ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), live, enableAnd()));
}

std::string endName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"CloseBox", "Cancel", "NodeLetGo"};
    return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Ways, JogJournalEnds, ::testing::Values(0, 1, 2), endName);

// Killed on the page: the journals' file holds the user's two values, and the next start puts them
// back, live, kept and over a power cycle, and says so.
TEST_F(JogJournal, AProgramKilledOnThePageHasTheNextStartPutTheJogSettingsBackAndSaySo) {
    ASSERT_NO_FATAL_FAILURE(completeRun());
    ASSERT_TRUE(pageValues());
    journals.flush();

    // The kill: the files as the disk has them now; nothing of this program reaches the motor any more.
    const QString left = killProgram();
    const QString key = MotorJournals::keyOf(*node());
    const QStringList onDisk = testsupport::journalContents(left);
    EXPECT_TRUE(onDisk.contains(QStringLiteral("%1 P213=%2").arg(key).arg(kUserSpeed)))
        << onDisk.join(u'\n').toStdString();
    EXPECT_TRUE(onDisk.contains(QStringLiteral("%1 P214=%2").arg(key).arg(kUserAccel)))
        << onDisk.join(u'\n').toStdString();
    ASSERT_TRUE(pageValues()) << "the page's settings are in the motor";

    // The next program: its journals on the files left, a tuner bound to the node.
    MotorJournals next(left);
    host->net().setEditPolicy(&next);
    // Whatever fails below, nothing outlives next that points into it.
    const std::unique_ptr<void, std::function<void(void*)>> unbind(this, [this](void*) {
        tuner.reset();
        host->net().setEditPolicy(nullptr);
    });
    tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), next);
    tuner->NetRefs(node(), &host->net());
    ticks(10);
    EXPECT_TRUE(userValues()) << value(213) << " " << value(214);
    const QStringList notices = next.takeNotices();
    ASSERT_EQ(notices.size(), 1) << notices.join(u'\n').toStdString();
    EXPECT_TRUE(notices.first().startsWith(
        QStringLiteral("The program ended during the tuning wizard's disable page on %1 (%2).")
            .arg(node()->UserID(), key)))
        << notices.first().toStdString();
    EXPECT_TRUE(notices.first().contains(QStringLiteral("P214"))) << notices.first().toStdString();
    EXPECT_FALSE(notices.first().contains(QStringLiteral("Not put back"))) << notices.first().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectAsBefore());
    ASSERT_NO_FATAL_FAILURE(expectAsBeforeAlsoOverAPowerCycle(*sim(), live, enableAnd()));
}

// The journal's record cannot be written when the page is entered: the page holds nothing and writes
// nothing, the user hears why, and once the record can be written the page sets its values again.
TEST_F(JogJournal, ARecordThatCannotBeWrittenLeavesTheJogSettingsAsTheUserHadThem) {
    ASSERT_NO_FATAL_FAILURE(completeRun(false));
    journals.flush();
    ASSERT_EQ(journals.unwritable(), QString());
    journals.takeNotices();
    sim()->clearLog();
    {
        testsupport::FaultyFileCalls disk;
        disk.add({testsupport::FaultyFileCalls::Call::Write, ENOSPC, 0,
                  QStringLiteral("motor-journals\\.json\\.log\\.\\d+$")});
        ASSERT_NO_FATAL_FAILURE(enterPage());
        EXPECT_TRUE(userValues()) << value(213) << " " << value(214);
        EXPECT_FALSE(holdsAny()) << journal().heldKeys().join(u' ').toStdString();
        for (const Entry& e : sim()->log())
            EXPECT_FALSE(e.kind == Entry::Write && (e.number == 213 || e.number == 214))
                << "P" << e.number << " written";
        const QStringList notices = journals.takeNotices();
        EXPECT_TRUE(notices.join(u'\n').contains(QStringLiteral("The motor journal cannot be written")))
            << notices.join(u'\n').toStdString();
        ASSERT_NO_FATAL_FAILURE(expectAsBefore());
        back();
        ASSERT_NO_FATAL_FAILURE(expectAsBefore());
    }
    // Space again: the page's settings are set, and held.
    ticks(12);
    journals.flush();
    ASSERT_EQ(journals.unwritable(), QString());
    ASSERT_TRUE(next());
    ASSERT_EQ(step(), Steps::Disable);
    EXPECT_TRUE(pageValues());
    for (const QString& k : jogKeys())
        EXPECT_TRUE(journal().holds(k)) << k.toStdString();
}

} // namespace
} // namespace wizardtest
