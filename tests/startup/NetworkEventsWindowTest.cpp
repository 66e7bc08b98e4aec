// What the running program's message log shows when a hub is unplugged and when a
// node loses and regains power.

#include "controls/Tree.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/PROJECT.h"
#include "halvane/main/DriverEventFeed.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"
#include "support/OnConnectAnswer.h"
#include "support/ScriptedDialogs.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

using namespace halvane;

using controls::Tree;

namespace {

class NetworkEventsWindow : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, so the tests can rely on a window and two
    // attached nodes.
    void SetUp() override {
        ASSERT_TRUE(PROJECT::Main(QString(), onConnect.registry()));
        clock.clock.advanceMs(3000);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmHalvaneMain*>(w)) window = m;
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(PROJECT::NetworkObject()->Nodes().Count(), 2);
    }
    void TearDown() override {
        // TearDown also runs after a SetUp that failed, when window may still be null.
        if (window) {
            window->close();
            delete window;
        }
        PROJECT::Shutdown();
        halvane::DebuggingFlags::resetTraceState();
    }
    /// The log lines written since the last call, without their time stamps.
    QStringList newLines() {
        // The whole log is fetched and the part already seen is cut off by length, which works as
        // long as the log only grows. The first ": " ends the time stamp; later ones stay, so
        // "COM3:  Node 1: Axis B" is kept whole after it.
        const QString log = window->driverEventFeed().messageLog()->LogText();
        QStringList lines;
        for (const QString& line : log.mid(m_seen).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.section(QStringLiteral(": "), 1);
        m_seen = log.size();
        return lines;
    }

    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    testsupport::OnConnectAnswer onConnect; // the motors ask on connection: "Yes"
    frmHalvaneMain* window = nullptr;
    qsizetype m_seen = 0;
};

} // namespace

TEST_F(NetworkEventsWindow, AnUnpluggedHubIsLoggedWithItsPortName) {
    // Called for its side effect: the lines from start-up count as seen, and the next call returns
    // only what the unplugging wrote.
    newLines();
    platform::DeviceList::unplugVirtual(3);
    clock.clock.advanceMs(100);
    const QStringList lines = newLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("COM3 port error"))) << lines.join(u'\n').toStdString();
    // The port name already carries its "COM"; this catches a message that puts the prefix in
    // front of it again.
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("COMCOM"))) << lines.join(u'\n').toStdString();
}

TEST_F(NetworkEventsWindow, ANodeThatLosesPowerIsLoggedAndReturnsToTheNetwork) {
    netlib::NetLib* net = PROJECT::NetworkObject();
    // Item counts from 1 while the log and the tree count from 0, so Item(2) is "Node 1" in the
    // messages and "01: Axis B" in the tree.
    netlib::sim::SimNode* second = netlib::sim::SimControl::node(net->Nodes().Item(2));
    const QString back = QStringLiteral("COM3:  Node 1: Axis B responding again");
    Tree* tree = window->nodeTree();
    // Walks the rows by display position and turns each position into a row for the lookups. Rows
    // whose data does not begin with "Node-" are skipped, so the result lists just the nodes, in
    // the order shown.
    const auto nodeRows = [tree] {
        QStringList rows;
        for (int position = 0; position < tree->RowCount(); ++position) {
            const int row = tree->RowAt(position);
            if (tree->RowData(row).startsWith(QStringLiteral("Node-"))) rows << tree->CellCaption(row, 0);
        }
        return rows;
    };
    // This also moves the mark past the start-up lines. The first appearance of a node must not be
    // logged as a return.
    QString lines = newLines().join(u'\n');
    EXPECT_FALSE(lines.contains(QStringLiteral("responding again"))) << "start-up: nothing came back";
    ASSERT_EQ(nodeRows(), (QStringList{"00: Axis A", "01: Axis B"}));

    second->setPoweredOff(true);
    clock.clock.advanceMs(100);
    lines = newLines().join(u'\n');
    // The loss must be reported against the right node, with a count of one left, and must not be
    // mistaken for a return.
    EXPECT_TRUE(lines.contains(QStringLiteral("COM3:  Node 1: "))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Node Count: 1"))) << lines.toStdString();
    EXPECT_FALSE(lines.contains(back)) << lines.toStdString();
    EXPECT_EQ(nodeRows(), (QStringList{"00: Axis A"}));

    second->setPoweredOff(false);
    clock.clock.advanceMs(100);
    const QStringList after = newLines();
    EXPECT_TRUE(after.join(u'\n').contains(QStringLiteral("Node Count: 2"))) << after.join(u'\n').toStdString();
    // Counts whole lines equal to the message, so a return that is logged twice fails too.
    EXPECT_EQ(after.count(back), 1) << after.join(u'\n').toStdString();
    EXPECT_EQ(net->Nodes().Count(), 2);
    EXPECT_EQ(nodeRows(), (QStringList{"00: Axis A", "01: Axis B"}));

    // Later changes of the network that bring no node back write no such line.
    clock.clock.advanceMs(2000);
    // The clock has run for two more seconds since the return, enough for a message repeated on
    // later ticks to show up.
    EXPECT_FALSE(newLines().join(u'\n').contains(QStringLiteral("responding again")));
}

