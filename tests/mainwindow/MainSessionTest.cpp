// The main window's session: change signals only on a real change, and the
// network object's views taken from the object itself.

#include "halvane/main/MainSession.h"

#include "netlib/api/NetLib.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

TEST(MainSession, SignalsOnlyRealChanges) {
    MainSession s;
    QSignalSpy busy(&s, &MainSession::busyChanged);
    QSignalSpy levels(&s, &MainSession::accessLevelsChanged);
    QSignalSpy flash(&s, &MainSession::flashModeChanged);
    QSignalSpy modes(&s, &MainSession::modesChanged);
    QSignalSpy pending(&s, &MainSession::pendingNodeChanged);

    s.setBusy(false);
    s.setAccessLevels(false, false);
    s.setFlashMode(false);
    s.setDevMode(false);
    s.setTechSupport(false);
    s.setPendingNode(-1);
    EXPECT_EQ(busy.count() + levels.count() + flash.count() + modes.count() + pending.count(), 0)
        << "setting what is already there says nothing";

    s.setBusy(true);
    s.setAccessLevels(true, false);
    s.setAccessLevels(true, true);
    s.setFlashMode(true);
    s.setTechSupport(true);
    s.setDevMode(true);
    s.setPendingNode(2);
    s.setPendingNode(2);
    EXPECT_EQ(busy.count(), 1);
    EXPECT_EQ(levels.count(), 2);
    EXPECT_EQ(levels.last(), (QList<QVariant>{true, true}));
    EXPECT_EQ(flash.count(), 1);
    ASSERT_EQ(modes.count(), 2);
    EXPECT_EQ(modes.last(), (QList<QVariant>{true, true}));
    EXPECT_EQ(pending.count(), 1);
    EXPECT_EQ(s.pendingNode(), 2);
}

TEST(MainSession, NetworkViewsComeFromTheObject) {
    platform::ScopedManualClock clock;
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
    s.setNetwork(&net);
    EXPECT_EQ(changed.count(), 1);

    s.dropNetwork();
    EXPECT_EQ(s.network(), nullptr);
    EXPECT_EQ(s.appView(), nullptr);
    EXPECT_EQ(s.supervisor(), nullptr);
    EXPECT_EQ(s.driverEvents(), nullptr);
}

} // namespace
