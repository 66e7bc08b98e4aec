// The main window's session: change signals only on a real change, and the
// network object's views taken from the object itself.

#include "halvane/main/MainSession.h"

#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

TEST(MainSession, SignalsOnlyRealChangesOfTheModes) {
    MainSession s;
    QSignalSpy modes(&s, &MainSession::modesChanged);

    // A new session starts with both modes off, so these two calls write values it already holds.
    s.setDevMode(false);
    s.setTechSupport(false);
    EXPECT_EQ(modes.count(), 0) << "setting what is already there says nothing";

    s.setBusy(true);
    s.setAccessLevels(true, true);
    s.setFlashMode(true);
    s.setPendingNode(2);
    EXPECT_TRUE(s.busy());
    EXPECT_TRUE(s.level1() && s.level2());
    EXPECT_TRUE(s.flashMode());
    EXPECT_EQ(s.pendingNode(), 2);
    // Busy, access levels, flash mode and the pending node are session state too, but changing
    // them is not announced through this signal.
    EXPECT_EQ(modes.count(), 0);

    s.setTechSupport(true);
    s.setDevMode(true);
    s.setDevMode(true);
    // The third call repeats the second, so three calls give two signals. Each carries both modes,
    // and the last was sent when both were on.
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.last(), (QList<QVariant>{true, true}));
}

TEST(MainSession, NetworkViewsComeFromTheObject) {
    platform::ScopedManualClock clock;
    // Destruction runs in reverse order of declaration: the session goes while the network it
    // points to still exists, and the clock outlives both.
    netlib::NetLib net(netlib::sim::Scenario::builtIn());
    MainSession s;
    QSignalSpy changed(&s, &MainSession::networkChanged);
    s.setNetwork(&net);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(s.network(), &net);
    EXPECT_EQ(s.appView(), &net) << "the library's application object is its own application view";
    EXPECT_EQ(s.supervisor(), net.NetSupervisor());
    EXPECT_EQ(s.driverEvents(), net.DrvEvents());
    EXPECT_EQ(s.appEvents(), net.AppEvents());
    // What the main loop reads of it.
    EXPECT_TRUE(s.hasNetwork());
    EXPECT_EQ(s.nodeCount(), net.Nodes().Count());
    EXPECT_EQ(s.supervisorPortText(), net.NetSupervisor()->PortText());
    s.setNetwork(&net);
    EXPECT_EQ(changed.count(), 1);

    s.dropNetwork();
    ASSERT_EQ(changed.count(), 2) << "dropping the network is a change its followers hear of";
    EXPECT_EQ(changed.last().at(0).value<netlib::NetLib*>(), nullptr);
    // With no network left, a second drop is no change. The views below then answer null, false,
    // zero or an empty text instead of reaching through the missing object.
    s.dropNetwork();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(s.network(), nullptr);
    EXPECT_EQ(s.appView(), nullptr);
    EXPECT_EQ(s.supervisor(), nullptr);
    EXPECT_EQ(s.driverEvents(), nullptr);
    EXPECT_FALSE(s.hasNetwork());
    EXPECT_EQ(s.nodeCount(), 0);
    EXPECT_EQ(s.supervisorPortText(), QString());
    s.resetCurrentNode(); // no node: nothing to reset
}

} // namespace
