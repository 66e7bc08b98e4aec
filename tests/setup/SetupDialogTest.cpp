// The setup-dialog base: working copies, the editor array, the edit right, OK's
// commit rules, release, reuse and unload, on a small dialog of its own and on
// the two plainest dialogs.

#include "SetupDialogFixture.h"

#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/setup/frmMoveDoneSetup.h"
#include "halvane/setup/frmTrackingLimitSetup.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/DebugOutput.h"

#include <QtWidgets/QVBoxLayout>
#include <stdexcept>

using namespace setuptest;

namespace {

/// A dictionary dialog over 414, 415 and 43 that follows the access level.
class ProbeDialog : public halvane::SetupDialog {
public:
    explicit ProbeDialog(CommitRule rule = CommitRule::SkipFailing, bool access = true)
        : SetupDialog(QStringLiteral("ProbeDialog")), m_rule(rule), m_access(access) {
        construct([this] {
            auto* top = new QVBoxLayout(this);
            for (int i = 0; i < 3; ++i) {
                m_items << makeEditor(this, QStringLiteral("ParamItems"), kNumbers[i], i, 1200);
                top->addWidget(m_items.last());
            }
            addButtons(top);
        });
    }
    static constexpr int kNumbers[3] = {414, 415, 43};
    int enablingRuns = 0;
    /// The name a failed write reports for parameter n.
    QString nameInMessages(int n) const { return paramName(n); }
    QList<controls::ParamEditor*> m_items;

protected:
    QList<controls::ParamEditor*> editors() const override { return m_items; }
    bool followsAccessLevel() const override { return m_access; }
    CommitRule commitRule() const override { return m_rule; }
    void UpdateEnabling() override {
        ++enablingRuns;
        for (auto* e : m_items)
            if (e->ValueObjRef()) e->setEditorEnabled(canEdit());
    }

private:
    CommitRule m_rule;
    bool m_access;
};

/// A dialog whose construction fails.
class BrokenDialog : public halvane::SetupDialog {
public:
    BrokenDialog() : SetupDialog(QStringLiteral("BrokenDialog")) {
        construct([] { throw std::runtime_error("no controls"); });
    }
};

class SetupDialogBase : public SetupFixture {};

TEST_F(SetupDialogBase, CopiesAreBoundInIndexOrderAndOkWritesThemInThatOrder) {
    ProbeDialog d;
    d.m_items[1]->setActive(false); // an inactive editor stays unbound
    sim()->clearLog();
    open(d, axis());
    EXPECT_EQ(reads(), 0) << "opening reads nothing from the node";
    ASSERT_EQ(d.workingCopies().size(), 2);
    EXPECT_EQ(d.workingCopies()[0]->Number(), 414);
    EXPECT_EQ(d.workingCopies()[1]->Number(), 43);
    EXPECT_EQ(d.m_items[1]->ValueObjRef(), nullptr);
    EXPECT_EQ(d.m_items[1]->text(), QStringLiteral("N/A"));
    EXPECT_NE(d.m_items[0]->ValueObjRef(), axis()->Param(414)) << "editors edit copies, never the node";

    typeAndLeave(d.m_items[0], QStringLiteral("2500"));
    EXPECT_TRUE(writes().isEmpty()) << "nothing reaches the node before OK";
    typeAndLeave(d.m_items[2], QStringLiteral("30"));
    d.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{414, 43})) << "every changed copy, in insertion order";
    EXPECT_EQ(value(414), 2500);
    EXPECT_FALSE(d.isVisible());
}

TEST_F(SetupDialogBase, ANodeLackingAParameterLeavesThatEditorEmptyAndOkWritesTheOthers) {
    sim()->removeParam(415);
    ProbeDialog d;
    open(d, axis());
    EXPECT_EQ(d.m_items[1]->ValueObjRef(), nullptr);
    typeAndLeave(d.m_items[0], QStringLiteral("2500"));
    typeAndLeave(d.m_items[2], QStringLiteral("30"));
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_EQ(writes(), (QList<int>{414, 43}));
}

TEST_F(SetupDialogBase, OkWritesOnlyTheCopiesTheUserChanged) {
    ProbeDialog d;
    open(d, axis());
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty()) << "nothing changed, nothing written";
    EXPECT_FALSE(d.isVisible());

    // A value typed and typed back is unchanged; one the node changed meanwhile is not overwritten.
    ProbeDialog e;
    open(e, axis());
    const QString was = e.m_items[0]->text();
    typeAndLeave(e.m_items[0], QStringLiteral("2500"));
    typeAndLeave(e.m_items[0], was);
    typeAndLeave(e.m_items[2], QStringLiteral("30"));
    axis()->Param(415)->Value()->setDblValue(-4000);
    sim()->clearLog();
    e.OKCmd_Click();
    EXPECT_EQ(writes(), QList<int>{43});
    EXPECT_EQ(value(415), -4000);
}

TEST_F(SetupDialogBase, FailingWritesAreReportedByTheRuleAndTheDialogStaysOpen) {
    struct Case {
        halvane::SetupDialog::CommitRule rule;
        QList<int> written;
    };
    for (const Case& c : {Case{halvane::SetupDialog::CommitRule::SkipFailing, {414, 43}},
                          Case{halvane::SetupDialog::CommitRule::StopAtFirst, {414}}}) {
        SCOPED_TRACE(int(c.rule));
        sim()->clearFaults();
        ProbeDialog d(c.rule);
        open(d, axis());
        const int k = int(c.rule); // new values each round: only changed copies are written
        typeAndLeave(d.m_items[0], QString::number(1234 + k));
        typeAndLeave(d.m_items[1], QString::number(-1234 - k));
        typeAndLeave(d.m_items[2], QString::number(7 + k));
        sim()->failWrite(415, 0x80040300);
        sim()->clearLog();
        dialogs.shown.clear();
        d.OKCmd_Click();
        EXPECT_EQ(writes(), c.written);
        ASSERT_EQ(dialogs.shown.size(), 1u) << "one message";
        EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("Software Limit 2 (parameter 415)")))
            << dialogs.shown[0].text.toStdString();
        if (c.rule == halvane::SetupDialog::CommitRule::StopAtFirst) {
            EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("parameter 43")))
                << "names what was not reached";
        }
        EXPECT_TRUE(d.isVisible()) << "a failed OK does not close as if saved";
        d.CancelCmd_Click();
    }
}

TEST_F(SetupDialogBase, AFailedWriteNamesEveryParameterAsTheNodeNamesItForTheUser) {
    ProbeDialog d;
    open(d, axis());
    int named = 0;
    for (const netlib::ValueObj* v : axis()->ParamsByName()) {
        SCOPED_TRACE(v->Number());
        const QString name = d.nameInMessages(v->Number());
        EXPECT_EQ(name, QStringLiteral("%1 (parameter %2)").arg(v->Description()).arg(v->Number()));
        // A gain's name carries its symbol ("Velocity Gain (Kv)"); no other name carries its key.
        if (!v->Description().contains(v->ParamName())) {
            EXPECT_FALSE(name.contains(v->ParamName())) << name.toStdString();
            ++named;
        }
    }
    EXPECT_GT(named, 100);
    EXPECT_EQ(d.nameInMessages(413), QStringLiteral("Input Functions (parameter 413)"));
    d.CancelCmd_Click();
}

TEST_F(SetupDialogBase, EditRightFollowsTheLevelOfTheNodesOwnAdapterOnly) {
    const int levels[] = {-1, 0, 1, 2, 3};
    for (int level : levels) {
        for (bool sameAdapter : {true, false}) {
            SCOPED_TRACE(QStringLiteral("level %1 %2").arg(level).arg(sameAdapter).toStdString());
            axis()->Adapter()->setAccessLevel(2);
            ProbeDialog d;
            open(d, axis());
            ASSERT_TRUE(d.canEdit());
            typeAndLeave(d.m_items[0], QString::number(2500 + 10 * level + int(sameAdapter)));
            const int runs = d.enablingRuns;
            axis()->NodeLockLevel()->setLevel(level);
            emit host.net().NetSupervisor()->AccessLevelChanged(sameAdapter ? axis()->Adapter() : nullptr);
            const bool expected = sameAdapter ? level >= 2 : true;
            EXPECT_EQ(d.canEdit(), expected);
            EXPECT_EQ(d.m_items[0]->Enabled(), expected);
            EXPECT_EQ(d.enablingRuns, runs + (sameAdapter ? 1 : 0));
            axis()->NodeLockLevel()->setLevel(2); // the node itself would take the writes
            sim()->clearLog();
            d.OKCmd_Click();
            EXPECT_EQ(writes().isEmpty(), !expected) << "without the edit right OK writes nothing";
        }
    }
}

TEST_F(SetupDialogBase, ReleaseThenOkWritesNothingAndSaysSo) {
    ProbeDialog d;
    open(d, axis());
    d.ReleaseControl();
    EXPECT_EQ(d.m_items[0]->text(), QStringLiteral("N/A"));
    EXPECT_FALSE(d.m_items[0]->Enabled());
    sim()->clearLog();
    d.OKCmd_Click();
    EXPECT_TRUE(writes().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, halvane::SetupDialog::nothingWrittenText());
    EXPECT_FALSE(d.isVisible());
}

TEST_F(SetupDialogBase, AReusedInstanceStartsFromTheNodesValues) {
    halvane::frmTrackingLimitSetup d;
    open(d, axis());
    const double before = value(23);
    typeAndLeave(editor(d, QStringLiteral("ParamItem")), QStringLiteral("4321"));
    d.CancelCmd_Click();
    EXPECT_EQ(value(23), before);
    open(d, axis());
    EXPECT_EQ(editor(d, QStringLiteral("ParamItem"))->ValueObjRef()->Value()->DblValue(), before);
}

TEST_F(SetupDialogBase, CloseBoxSavesThePlacementAndWritesNothing) {
    halvane::frmMoveDoneSetup d;
    open(d, axis());
    typeAndLeave(editor(d, QStringLiteral("ParamItems"), 0), QStringLiteral("5"));
    d.move(123, 77);
    sim()->clearLog();
    d.close();
    EXPECT_TRUE(writes().isEmpty());
    EXPECT_FALSE(halvane::XmlRegShimware::XmlGetSetting(QStringLiteral("FormLoc\\frmMoveDoneSetup"), QString())
                     .isEmpty());
}

TEST_F(SetupDialogBase, AFailingConstructionWritesTheDebuggerLine) {
    QStringList lines;
    platform::DebugOutput::setSink([&](const QString& l) { lines << l; });
    BrokenDialog d;
    platform::DebugOutput::setSink({});
    EXPECT_EQ(lines, QStringList{QStringLiteral("BrokenDialog.Form_Initialize: err=no controls\r\n")});
    EXPECT_FALSE(d.isBusy());
}

TEST_F(SetupDialogBase, UIuserControlStubs) {
    halvane::frmTrackingLimitSetup d;
    EXPECT_EQ(d.UIRef()->BarColor(), 0);
    EXPECT_TRUE(d.UIinfc()->VersionStr().isEmpty());
    EXPECT_EQ(d.UIRef()->ControlVersionList(), nullptr);
    EXPECT_EQ(d.typeName(), QStringLiteral("frmTrackingLimitSetup"));
}

} // namespace
