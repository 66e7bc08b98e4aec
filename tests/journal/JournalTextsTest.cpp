// How the journal names the procedure that holds a motor's settings in what the user reads: the
// refusal of an edit whose value waits to go back and the notices name it within a sentence, each
// the same way.

#include "halvane/journal/JournalEditPolicy.h"
#include "halvane/journal/MotorJournal.h"

#include <gtest/gtest.h>

namespace {

using halvane::JournalEditPolicy;
using halvane::MotorJournal;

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

} // namespace
