// What the running program's message log shows when a hub is unplugged and when a
// node loses and regains power.

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/PROJECT.h"
#include "halvane/main/MsgForm.h"
#include "halvane/main/frmHalvaneMain.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"
#include "support/ScriptedDialogs.h"

#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

namespace {

class NetworkEventsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(PROJECT::Main(QString()));
        clock.clock.advanceMs(3000);
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<frmHalvaneMain*>(w)) window = m;
        ASSERT_NE(window, nullptr);
        ASSERT_EQ(PROJECT::NetworkObject()->Nodes().Count(), 2);
    }
    void TearDown() override {
        if (window) {
            window->close();
            delete window;
        }
        PROJECT::Shutdown();
        DebuggingFlags::resetTraceState();
    }
    /// The log lines written since the last call, without their time stamps.
    QStringList newLines() {
        const QString log = window->messageLog()->LogText();
        QStringList lines;
        for (const QString& line : log.mid(m_seen).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            lines << line.section(QStringLiteral(": "), 1);
        m_seen = log.size();
        return lines;
    }

    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    frmHalvaneMain* window = nullptr;
    qsizetype m_seen = 0;
};

} // namespace

TEST_F(NetworkEventsWindow, AnUnpluggedHubIsLoggedWithItsPortName) {
    newLines();
    platform::DeviceList::unplugVirtual(3);
    clock.clock.advanceMs(100);
    const QStringList lines = newLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("COM3 port error"))) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains(QStringLiteral("COMCOM"))) << lines.join(u'\n').toStdString();
}

TEST_F(NetworkEventsWindow, ANodeThatLosesPowerIsLoggedAndReturnsToTheNetwork) {
    netlib::NetLib* net = PROJECT::NetworkObject();
    netlib::sim::SimNode* second = netlib::sim::SimControl::node(net->Nodes().Item(2));
    newLines();
    second->setPoweredOff(true);
    clock.clock.advanceMs(100);
    QString lines = newLines().join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("COM3:  Node 1: "))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Node Count: 1"))) << lines.toStdString();

    second->setPoweredOff(false);
    clock.clock.advanceMs(100);
    lines = newLines().join(u'\n');
    EXPECT_TRUE(lines.contains(QStringLiteral("Node Count: 2"))) << lines.toStdString();
    EXPECT_EQ(net->Nodes().Count(), 2);
}
