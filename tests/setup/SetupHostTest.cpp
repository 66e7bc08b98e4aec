// The main window's tool windows hosting the real setup dialogs: made through
// the registry, shown modally, kept instances reused, and a window that closes
// itself during its attach never shown.

#include "SetupDialogFixture.h"

#include "halvane/main/MainSession.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "halvane/main/ToolWindowsHost.h"
#include "halvane/setup/SetupWindows.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"
#include "support/ToolWindowsRig.h"

#include "netlib/sim/SimHub.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QWidget>

using namespace setuptest;
using namespace halvane;

namespace {

/// A window with nothing to show for the node: it closes itself while attached.
class SelfClosing : public uitools::ToolWindow {
public:
    // Matches the key SelfClosing is registered under in its test, so the trace names the same
    // window that was opened.
    QString typeName() const override { return QStringLiteral("frmFiltering"); }
    void ReleaseControl() override {}
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&, const QString&) override {
        // Closing here comes before the host has had any chance to call ShowModal, which is the
        // order the test needs.
        close();
    }
    void ShowModal() override { ++shows; }
    // Static because the test never holds the instance: the registry's factory makes it inside
    // open(). The count therefore outlives the window, and the test sets it to 0 first.
    static inline int shows = 0;
};

class SetupHost : public SetupFixture, protected testsupport::ToolWindowsRig {
protected:
    SetupHost() {
        registerSetupWindows(registry);
        onNode(host.net(), axis());
        // Takes the place of a user at a modal window: it records the name, then runs the test's
        // script while the dialog is open. With no script set, the name is still recorded.
        registry.setModalHandler([this](uitools::ToolWindow& w) {
            shown << w.typeName();
            if (user) user(w);
        });
    }

    QStringList shown;
    // Set it before windows.open(). Scripts that capture test locals by reference must not run
    // after the test body ends.
    std::function<void(uitools::ToolWindow&)> user;
};

// Parameter 23 goes from 8000 to 4000 through OK, then stays at 4000 when 100 is typed and
// cancelled.
TEST_F(SetupHost, TheMenuShowsTheRealTrackingLimitDialogAndOkWritesTheTypedLimit) {
    // Asks the program's own registry, since the rest of the test uses the one filled by the
    // fixture's constructor.
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmTrackingLimitSetup")));
    EXPECT_EQ(value(23), 8000);
    user = [this](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<SetupDialog&>(w);
        EXPECT_EQ(editor(d, QStringLiteral("ParamItem"))->text(), QStringLiteral("8000"));
        save(d);
        // Enter in the field presses the dialog's OK.
        type(editor(d, QStringLiteral("ParamItem")), QStringLiteral("4000"));
        EXPECT_FALSE(d.isVisible()) << "Enter in the field did not press OK";
    };
    windows.open(QStringLiteral("frmTrackingLimitSetup"));
    EXPECT_EQ(shown, QStringList{QStringLiteral("frmTrackingLimitSetup")});
    EXPECT_EQ(value(23), 4000);
    EXPECT_TRUE(windows.openWindows().isEmpty());

    // Reopened it shows 4000; Cancel leaves it.
    user = [this](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<SetupDialog&>(w);
        EXPECT_EQ(editor(d, QStringLiteral("ParamItem"))->text(), QStringLiteral("4000"));
        // Leaves the field without Enter, which would press OK and write 100 before Cancel is
        // reached.
        typeAndLeave(editor(d, QStringLiteral("ParamItem")), QStringLiteral("100"));
        d.CancelCmd_Click();
    };
    windows.open(QStringLiteral("frmTrackingLimitSetup"));
    EXPECT_EQ(value(23), 4000);
}

TEST_F(SetupHost, AWindowThatClosesDuringItsAttachIsNotShown) {
    SelfClosing::shows = 0;
    registry.add(QStringLiteral("frmFiltering"), [] { return new SelfClosing; });
    windows.open(QStringLiteral("frmFiltering"));
    EXPECT_EQ(SelfClosing::shows, 0);
    EXPECT_TRUE(windows.openWindows().isEmpty());
    // A count of 0 would also hold if the window had never been made; the trace pins the reason to
    // the close during attach.
    EXPECT_TRUE(log.traces.contains(QStringLiteral(".Show frmFiltering not shown: it closed during its attach")));
}

TEST_F(SetupHost, TheKeptSoftLimitDialogIsReusedAndStartsFromTheNodeEachTime) {
    QList<QWidget*> instances;
    user = [&](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<SetupDialog&>(w);
        instances << &d;
        // Runs on both openings. Had the kept dialog held on to its cancelled edit, the second
        // pass would find 4321 here instead of the node's value.
        EXPECT_EQ(editor(d, QStringLiteral("ParamItems"), 0)->ValueObjRef()->Value()->DblValue(), value(414));
        d.findChild<QCheckBox*>(QStringLiteral("chkEnableSoftLimits"))->setChecked(true);
        typeAndLeave(editor(d, QStringLiteral("ParamItems"), 0), QStringLiteral("4321"));
        d.CancelCmd_Click();
    };
    windows.open(QStringLiteral("frmSoftLimSetup"));
    windows.open(QStringLiteral("frmSoftLimSetup"));
    // Stops the test before the indexing below if the script did not run exactly twice.
    ASSERT_EQ(instances.size(), 2);
    EXPECT_EQ(instances[0], instances[1]);
    EXPECT_EQ(windows.kept(QStringLiteral("frmSoftLimSetup")), instances[0]);
    EXPECT_NE(value(414), 4321);
}

TEST_F(SetupHost, ACablePulledWhileADialogIsOpenIsReleasedByTheHostAndOkWritesNothing) {
    user = [this](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<SetupDialog&>(w);
        // The order matters: the cable goes first, then the host releases its windows while this
        // dialog is still open, so the editors must already read N/A when OK is pressed.
        host.simNode(1)->hub()->setCablePulled(true);
        windows.ReleaseToolWindows();
        for (auto* e : d.findChildren<controls::ParamEditor*>()) {
            EXPECT_EQ(e->text(), QStringLiteral("N/A"));
            EXPECT_FALSE(e->Enabled());
        }
        // Emptied just before OK, so that writes() below reports only what OK itself sent.
        sim()->clearLog();
        d.OKCmd_Click();
    };
    windows.open(QStringLiteral("frmFiltering"));
    EXPECT_TRUE(writes().isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0].text, SetupDialog::nothingWrittenText());
}

TEST_F(SetupHost, AFailingWriteOnOkKeepsTheDialogOpenWithOneMessage) {
    sim()->failWrite(23, 0x80040300);
    int oks = 0;
    user = [&](uitools::ToolWindow& w) {
        auto& d = dynamic_cast<SetupDialog&>(w);
        typeAndLeave(d.findChild<controls::ParamEditor*>(QStringLiteral("ParamItem")), QStringLiteral("6000"));
        d.OKCmd_Click();
        // Shows that the script ran to this point; without the count, a dialog that never opened
        // would skip the visibility check unnoticed.
        ++oks;
        EXPECT_TRUE(d.isVisible());
        d.CancelCmd_Click();
    };
    windows.open(QStringLiteral("frmTrackingLimitSetup"));
    EXPECT_EQ(oks, 1);
    // Counted after Cancel as well, so the failed write gives one message and cancelling adds
    // none.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("parameter 23")));
}

} // namespace
