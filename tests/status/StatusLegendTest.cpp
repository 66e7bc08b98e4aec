// The "Exceptions" window: its text from the node's alert register and the scope
// panel's move problem, the enabling that follows the active window on the next
// tick, release, and the host that keeps it across Close.
#include "PanelTestHost.h"
#include "halvane/main/MainSession.h"
#include "halvane/ProductionRegistry.h"
#include "halvane/main/ToolWindowRegistry.h"
#include "halvane/main/ToolWindows.h"
#include "StatusWindowsHost.h"
#include "halvane/main/ToolWindowsHost.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/status/StatusLegendText.h"
#include "halvane/status/StatusWindows.h"
#include "halvane/status/frmStatusLegend.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"
#include "support/RecordingLog.h"
#include "support/StandInWindow.h"
#include "support/TestPaths.h"

#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using namespace halvane;
using Entry = netlib::sim::SimNode::LogEntry;

namespace {

// Checks the exceptions text at three levels: the pure composing functions, a window attached to a
// simulated node, and the window opened through the tool-window host. Two independent sources feed
// the text, the alert register (parameter 175) and a move problem passed in as a string, and this
// constant is what appears when both are empty. Register changes reach the text at once, while
// enabling the button and text box waits for a tick. Releasing drops the register but keeps the
// move problem, so tests that need an empty text clear that separately.
const QString kNone = QStringLiteral("<No exception conditions present>");

// The blank line between the parts appears just when both are present, so neither part alone
// carries stray line breaks. The message goes through moveProblem first, which must turn an empty
// message into nothing and not into a bare prefix.
TEST(StatusLegendText, ComposesTheAlertsAndTheMoveProblem) {
    struct Case {
        const char* latched;
        const char* message;
        const char* shown;
    } cases[] = {
        {"", "", "<No exception conditions present>"},
        {"[3]: A - a", "", "[3]: A - a"},
        {"", "Not enabled", "Move Problem: Not enabled"},
        {"[3]: A - a, [7]: B - b", "Not enabled", "[3]: A - a, [7]: B - b\r\n\r\nMove Problem: Not enabled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusLegendText::compose(QString::fromLatin1(c.latched),
                                            StatusLegendText::moveProblem(QString::fromLatin1(c.message))),
                  QString::fromLatin1(c.shown))
            << c.latched << " / " << c.message;
    // A missing register counts as no alerts, which is what a window without a node relies on.
    EXPECT_EQ(StatusLegendText::latchedAlerts(nullptr), QString());
}

TEST(StatusLegendText, ListsLatchedFieldsInRegisterOrderWithTheirBitPositions) {
    netlib::ValueObj reg;
    // The numbers are the lowest bit and the width: Low takes bit 3, Wide bits 4 and 5, High bit
    // 7.
    reg.addField(QStringLiteral("Low"), 3, 1, QStringLiteral("low one"));
    reg.addField(QStringLiteral("Wide"), 4, 2, QStringLiteral("two bits"));
    reg.addField(QStringLiteral("High"), 7, 1, QStringLiteral("high one"));
    reg.writeRaw(0);
    EXPECT_EQ(StatusLegendText::latchedAlerts(&reg), QString());
    reg.writeRaw((1 << 7) | (1 << 3)); // bits 3 and 7
    // Descriptions are read back from the fields, so the test fixes the order and the bit labels
    // without depending on how a description is worded.
    const QString low = reg.Field(QStringLiteral("Low"))->FieldDescription();
    const QString high = reg.Field(QStringLiteral("High"))->FieldDescription();
    EXPECT_EQ(StatusLegendText::latchedAlerts(&reg), QStringLiteral("[3]: ") + low + QStringLiteral(", [7]: ") + high);
    // 2 << 4 is 32, so just bit 5 is set. The label is still [4], because a field is listed under
    // its lowest bit and not under the bit that happens to be on.
    reg.writeRaw(2 << 4); // a two-bit field with a non-zero value counts as latched
    EXPECT_EQ(StatusLegendText::latchedAlerts(&reg),
              QStringLiteral("[4]: ") + reg.Field(QStringLiteral("Wide"))->FieldDescription());
}

class StatusLegendOnNode : public ::testing::Test {
protected:
    void SetUp() override {
        node = host.node(1);
        sim = host.simNode(1);
        ASSERT_TRUE(node && sim);
        alerts = node->Param(175);
        ASSERT_NE(alerts, nullptr);
        // The tests latch two different fields, first and last or first and second; with a single
        // field they would be the same entry.
        ASSERT_GE(alerts->Fields().Count(), 2);
        legend = std::make_unique<frmStatusLegend>();
        host.attach(legend.get(), node);
        legend->show();
    }
    // The host releases the window before it is destroyed, so that it does not work on a dead
    // object.
    void TearDown() override {
        host.release();
        legend.reset();
    }
    /// "[bit]: description" of the register's field i (1-based).
    QString entry(int i) const {
        const netlib::FieldObj* f = alerts->Fields().Item(i);
        return QStringLiteral("[%1]: %2").arg(f->BitPosition()).arg(f->FieldDescription());
    }
    // Latches in the simulator by field name, as if the drive had raised the alert, so the change
    // has to come through the register to the window. The result tells whether the simulator took
    // it; tests assert it before they look at the text.
    bool latch(int i) { return sim->latchAlert(alerts->Fields().Item(i)->FieldName()); }

    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
    netlib::ValueObj* alerts = nullptr;
    std::unique_ptr<frmStatusLegend> legend;
};

TEST_F(StatusLegendOnNode, FollowsTheAlertRegisterAndTheMoveProblem) {
    EXPECT_EQ(legend->alertText(), kNone);
    const int last = alerts->Fields().Count();
    // Latched in reverse order, listed in the register's order.
    ASSERT_TRUE(latch(last));
    ASSERT_TRUE(latch(1));
    // No tick or refresh stands between latching and this check, so the window must follow the
    // register's own change notice.
    EXPECT_EQ(legend->alertText(), entry(1) + QStringLiteral(", ") + entry(last));
    legend->UpdateTransientExceptions(QStringLiteral("Motor not enabled"));
    EXPECT_EQ(legend->alertText(),
              entry(1) + QStringLiteral(", ") + entry(last) + QStringLiteral("\r\n\r\nMove Problem: Motor not enabled"));
    sim->clearAlerts();
    // Clearing the alerts empties one source alone; the move problem stays until an empty message
    // replaces it.
    EXPECT_EQ(legend->alertText(), QStringLiteral("Move Problem: Motor not enabled"));
    legend->UpdateTransientExceptions(QString());
    EXPECT_EQ(legend->alertText(), kNone);
    ASSERT_TRUE(legend->grab().save(testsupport::screenPath(QStringLiteral("frmStatusLegend"))));
}

TEST_F(StatusLegendOnNode, CloseAndTheTextFollowTheActiveWindowOnTheNextTickAndTicksReadNothing) {
    // The first tick applies the inactive state the window starts with, giving the checks below a
    // known starting point.
    host.ticks(1);
    EXPECT_FALSE(legend->ExitCmd->isEnabled());
    EXPECT_FALSE(legend->AlertTxt->isEnabled());
    // Sets the active state through the window's link, so the test does not depend on the desktop
    // giving it focus.
    legend->live().setActive(true);
    EXPECT_FALSE(legend->ExitCmd->isEnabled()) << "applied on the next tick";
    sim->clearLog();
    host.ticks(1);
    EXPECT_TRUE(legend->ExitCmd->isEnabled());
    EXPECT_TRUE(legend->AlertTxt->isEnabled());
    // With the tick above, four ticks have run since the log was cleared, and none of them may
    // read or write a parameter.
    host.ticks(3);
    for (const Entry& e : sim->log()) {
        EXPECT_NE(e.kind, Entry::Write);
        EXPECT_NE(e.kind, Entry::Read) << "parameter " << e.number;
    }
    legend->live().setActive(false);
    host.ticks(1);
    EXPECT_FALSE(legend->ExitCmd->isEnabled());
}

TEST_F(StatusLegendOnNode, AReleasedWindowNoLongerFollowsTheOldRegister) {
    ASSERT_TRUE(latch(1));
    legend->UpdateTransientExceptions(QStringLiteral("Motor not enabled"));
    legend->ReleaseControl();
    EXPECT_EQ(legend->alertRegister(), nullptr);
    EXPECT_EQ(legend->alertText(), QStringLiteral("Move Problem: Motor not enabled"))
        << "no latched alerts without a node; the scope's move problem stays until the scope clears it";
    legend->UpdateTransientExceptions(QString());
    // The simulator still latches the alert; just the window has stopped listening. The move
    // problem was cleared above, so any text here would come from the old register.
    ASSERT_TRUE(latch(2));
    EXPECT_EQ(legend->alertText(), kNone) << "the old register's changes have no effect";
    // Attached again: the register as it is now.
    host.attach(legend.get(), node);
    // Field 1 was latched before the release and field 2 during it. Both appear, so attaching must
    // read the register's present state and not wait for the next change.
    EXPECT_EQ(legend->alertText(), entry(1) + QStringLiteral(", ") + entry(2));
}

// The signal is counted on both sides of a release: the count must go to 1 with a node and stay
// there without one.
TEST_F(StatusLegendOnNode, ClearAlertsIsOnlyAskedForWithANode) {
    int asked = 0;
    QObject::connect(legend.get(), &frmStatusLegend::ClearAlerts, [&] { ++asked; });
    legend->requestClearAlerts();
    EXPECT_EQ(asked, 1);
    legend->ReleaseControl();
    legend->requestClearAlerts();
    EXPECT_EQ(asked, 1);
}

// The rig is a protected base, so the test body reaches its windows, host and scope members
// directly.
class StatusLegendHost : public ::testing::Test, protected statustest::StatusWindowsHost {
protected:
};

TEST_F(StatusLegendHost, TheSameWindowComesBackAfterCloseStillAttachedAndGetsTheMoveProblem) {
    EXPECT_TRUE(productionRegistry().has(QStringLiteral("frmStatusLegend")));
    windows.ShowStatusLegend();
    auto* legend = qobject_cast<frmStatusLegend*>(windows.FindForm(QStringLiteral("frmStatusLegend")));
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(legend->isVisible());
    EXPECT_EQ(legend->alertRegister(), host.node(1)->Param(175));

    // The message goes to the host, which has to pass it on to the open window.
    windows.UpdateTransientException(QStringLiteral("Move rejected"));
    EXPECT_EQ(legend->alertText(), QStringLiteral("Move Problem: Move rejected"));

    // Qt ignores click() on a disabled button, and an inactive window's button is disabled at a
    // tick. No tick has been run here, so the click gets through.
    legend->ExitCmd->click();
    EXPECT_FALSE(legend->isVisible());
    windows.ShowStatusLegend();
    // The same pointer means closing only hid the window; the legend variable therefore stays
    // valid for the rest of the test.
    EXPECT_EQ(windows.FindForm(QStringLiteral("frmStatusLegend")), legend);
    EXPECT_TRUE(legend->isVisible());
    ASSERT_TRUE(host.simNode(1)->latchAlert(host.node(1)->Param(175)->Fields().Item(1)->FieldName()));
    // The move problem from before the close may still follow, so just the start is compared:
    // alerts come first and begin with a bracketed bit number.
    EXPECT_TRUE(legend->alertText().startsWith(QStringLiteral("[")));

    // The clear request of the window it keeps reaches the scope panel.
    legend->requestClearAlerts();
    // Exactly one call is expected although the window was shown twice; a signal connected again
    // at the second showing would give 2.
    EXPECT_EQ(scope.callLog().count(QStringLiteral("invoke ClearAlerts()")), 1);

    // Released by the host: the register is let go.
    windows.ReleaseToolWindows();
    EXPECT_EQ(legend->alertRegister(), nullptr);
}

} // namespace
