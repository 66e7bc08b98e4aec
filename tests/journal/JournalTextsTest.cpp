// How the journal names the procedure that holds a motor's settings in what the user reads: the
// refusal of an edit whose value waits to go back and the notices name it within a sentence, each
// the same way; a procedure named for the notices is forgotten once a new one starts on a motor
// that holds nothing.

#include "PanelTestHost.h"
#include "halvane/journal/JournalEditPolicy.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using halvane::JournalEditPolicy;
using halvane::MotorJournal;
using halvane::MotorJournals;

TEST(JournalTexts, AnOwnerIsNamedWithinASentenceTheSameWayInARefusalAndInANotice) {
    const struct {
        const char* owner;
        const char* inSentence;
    } cases[] = {
        {"The tuner", "the tuner"},
        {"The RO setup", "the RO setup"},
        {"Accuracy enhancement", "accuracy enhancement"},
        {"RO setup", "RO setup"}, // an abbreviation keeps its capitals
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        const QString owner = QString::fromLatin1(c.owner);
        halvane::JournalItem waiting;
        waiting.owner = owner;
        waiting.returning = true;
        EXPECT_EQ(JournalEditPolicy::refusalText(waiting, {}, QStringLiteral("Velocity Gain (Kv, P1)")),
                  QStringLiteral("The motor has not yet taken back Velocity Gain (Kv, P1) as it was before %1 changed "
                                 "it: change it once the motor has taken it back")
                      .arg(QString::fromLatin1(c.inSentence)));
        MotorJournal j(QStringLiteral("COM3 node 0"));
        j.claim(owner);
        EXPECT_EQ(j.procedureText(), QString::fromLatin1(c.inSentence));
    }
}

TEST(JournalTexts, AProcedureNamedForTheNoticesIsForgottenWhenTheNextStartsOnAMotorThatHoldsNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    testsupport::PanelTestHost host;
    MotorJournals journals(dir.filePath(QStringLiteral("motor-journals.json")));
    MotorJournal& j = journals.of(*host.node(1));
    const QString tuner = QString::fromLatin1(MotorJournal::kTunerOwner);
    j.claim(tuner);
    j.setProcedure(QStringLiteral("the one-shot test Tune Trq"));
    j.hold(*host.node(1)->Param(1));
    // A new pass of the same procedure keeps its name while it holds something.
    j.claim(tuner);
    EXPECT_EQ(j.procedureText(), QStringLiteral("the one-shot test Tune Trq"));
    j.end(MotorJournal::End::Error);
    ASSERT_TRUE(j.empty());
    // The tuner starts again (the wizard saves the gains before a run): not the one-shot any more.
    j.claim(tuner);
    EXPECT_EQ(j.procedureText(), QStringLiteral("the tuner"));
}

} // namespace
