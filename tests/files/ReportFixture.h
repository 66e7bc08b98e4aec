#pragma once
// The shared test host's network on a scenario, online on port 3.

#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "support/PanelTestHost.h"

#include <gtest/gtest.h>
#include <memory>

class ReportNetFixture : public ::testing::Test {
protected:
    void TearDown() override {
        lib = nullptr;
        online.reset();
        netlib::sim::FaultInjection::reset();
    }
    void start(const QString& scenario) {
        lib = nullptr;
        online.reset(); // the old network and its clock go first
        // One second online: the golden reports show the node's live values at that moment.
        online = std::make_unique<testsupport::PanelTestHost>(netlib::sim::Scenario::load(scenario),
                                                              QStringLiteral("3"), 1000);
        lib = &online->net();
        ASSERT_GE(lib->Nodes().Count(), 1);
    }
    void advance(double ms) { online->clock().advanceMs(ms); }
    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    netlib::sim::SimNode* simNode(int i) const { return netlib::sim::SimControl::node(node(i)); }

    std::unique_ptr<testsupport::PanelTestHost> online;
    netlib::NetLib* lib = nullptr;
};
