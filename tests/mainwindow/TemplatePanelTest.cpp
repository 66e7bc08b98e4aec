// The template panel: message versus name and description, the samples, the
// alignment and the attach protocol's deferred binding.

#include "panels/template/DalOwzTemplateCtl.h"

#include "common/StringTable.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

namespace {

// Walks the panel from message to name and description and back; each setter shows its own part
// and hides the other.
TEST(TemplatePanel, MessageAndNameDescriptionExcludeEachOther) {
    panels::DalOwzTemplateCtl panel;
    EXPECT_EQ(panel.DisplayMsg(), common::LoadResString(17039));
    EXPECT_TRUE(panel.messageShown());
    EXPECT_FALSE(panel.nameDescShown());
    EXPECT_FALSE(panel.TemplateItemsShow());

    panel.setDisplayMsg(QStringLiteral("Searching..."));
    panel.UpdateNameDesc(QStringLiteral("Axis A"), QStringLiteral("too new"));
    EXPECT_FALSE(panel.messageShown());
    EXPECT_TRUE(panel.nameDescShown());
    EXPECT_EQ(panel.nameText(), QStringLiteral("Axis A"));
    EXPECT_EQ(panel.descText(), QStringLiteral("too new"));
    // Hiding the message does not clear it: DisplayMsg still returns the text set before
    // UpdateNameDesc.
    EXPECT_EQ(panel.DisplayMsg(), QStringLiteral("Searching...")) << "the last message is kept";

    panel.setDisplayMsg(QStringLiteral("again"));
    EXPECT_TRUE(panel.messageShown());
    EXPECT_FALSE(panel.nameDescShown());
}

TEST(TemplatePanel, AlignmentAndSamples) {
    panels::DalOwzTemplateCtl panel;
    panel.setDisplayMsgAlignment(2);
    EXPECT_TRUE(panel.messageAlignment() & Qt::AlignHCenter);
    EXPECT_EQ(panel.DisplayMsgAlignment(), 2);
    // A rejected value must leave the earlier one in place: after 40000 throws, the alignment
    // still reads 2.
    EXPECT_THROW(panel.setDisplayMsgAlignment(40000), netlib::OutsideError);
    EXPECT_EQ(panel.DisplayMsgAlignment(), 2);
    panel.setTemplateItemsShow(true);
    EXPECT_TRUE(panel.TemplateItemsShow());
    panel.setTemplateItemsShow(false);
    EXPECT_FALSE(panel.TemplateItemsShow());
}

TEST(TemplatePanel, AttachBindsOnTheNextTick) {
    // Declared before the network so that it outlives it; the 3000 ms below then pass by advancing
    // this clock instead of waiting.
    platform::ScopedManualClock clock;
    netlib::NetLib net(netlib::sim::Scenario::builtIn());
    net.setPortList(QStringLiteral("3"));
    net.setPortsOpen(true);
    clock.clock.advanceMs(3000);
    // Item counts from 1, so an empty node list has to stop the test before Item(1) is used.
    ASSERT_GE(net.Nodes().Count(), 1);
    netlib::PhysDriveObj* node = net.Nodes().Item(1);

    panels::DalOwzTemplateCtl panel;
    panel.AttachControl(nullptr, node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    EXPECT_FALSE(panel.isAttached()) << "without a network object nothing happens";

    // Attaching takes effect at once but binding waits: until the tick, bindPending is true and
    // value(0) falls back to null.
    panel.AttachControl(&net, node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    EXPECT_TRUE(panel.isAttached());
    EXPECT_TRUE(panel.bindPending());
    EXPECT_EQ(panel.boundValues().value(0), nullptr);
    // Emitting the signal by hand delivers one tick without moving the clock; the binding then
    // points at the node's own Param(171).
    emit net.AppEvents()->TimerTick();
    EXPECT_FALSE(panel.bindPending());
    EXPECT_EQ(panel.boundValues().value(0), node->Param(171));

    panel.ReleaseControl();
    EXPECT_FALSE(panel.isAttached());
    // Enabling after the release checks that the panel's enabled state alone does not open the
    // inputs; they also need an attached node.
    panel.setEnabledState(true);
    EXPECT_FALSE(panel.findChild<QWidget*>(QStringLiteral("ParamItems_0"))->isEnabled())
        << "inputs stay disabled without a node";

    panel.setDisplayMsg(common::LoadResString(17069));
    // grab renders the panel though it was never shown, so a picture can be saved without opening
    // a window.
    panel.grab().save(testsupport::screenPath(QStringLiteral("DalOwzTemplateCtl")));
}

} // namespace
