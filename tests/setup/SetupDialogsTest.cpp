// The setup dialogs: what each shows, what its OK and Cancel write.

#include "SetupDialogFixture.h"

#include "halvane/setup/frmMoveDoneSetup.h"
#include "halvane/setup/frmTrackingLimitSetup.h"

using namespace setuptest;
using namespace halvane;

namespace {

class SetupDialogs : public SetupFixture {};

TEST_F(SetupDialogs, MoveDoneWritesAllThreeInOrderAndItsReleaseKeepsTheCopiesShown) {
    frmMoveDoneSetup d;
    open(d, axis());
    save(d);
    type(editor(d, QStringLiteral("ParamItems"), 1), QStringLiteral("3"));
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{31, 372, 43}));

    frmMoveDoneSetup again;
    open(again, axis());
    again.ReleaseControl();
    EXPECT_NE(editor(again, QStringLiteral("ParamItems"), 0)->ValueObjRef(), nullptr);
    sim()->clearLog();
    again.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
}

TEST_F(SetupDialogs, BadEntriesAreRefusedAndOkWritesTheUnchangedValue) {
    const QStringList bad = {"abc", "", "nan", "1e999", "1,5", "-1"};
    for (const QString& text : bad) {
        SCOPED_TRACE(text.toStdString());
        frmTrackingLimitSetup d;
        open(d, axis());
        const double before = value(23);
        type(editor(d, QStringLiteral("ParamItem")), text);
        EXPECT_EQ(editor(d, QStringLiteral("ParamItem"))->ValueObjRef()->Value()->DblValue(), before);
        sim()->clearLog();
        d.OKCmd_Click();
        EXPECT_EQ(writes(), QList<int>{23});
        EXPECT_EQ(value(23), before);
    }
    // A limit of 0 turns the check off and is accepted.
    frmTrackingLimitSetup d;
    open(d, axis());
    type(editor(d, QStringLiteral("ParamItem")), QStringLiteral("0"));
    d.OKCmd_Click();
    EXPECT_EQ(value(23), 0);
}

} // namespace
