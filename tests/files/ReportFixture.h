#pragma once
// A network library on a scenario and the manual clock, online on port 3.

#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <memory>

class ReportNetFixture : public ::testing::Test {
protected:
    void TearDown() override {
        lib.reset();
        netlib::sim::FaultInjection::reset();
    }
    void start(const QString& scenario) {
        lib = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::load(scenario));
        lib->setPortList(QStringLiteral("3"));
        lib->setPortsOpen(true);
        clock.clock.advanceMs(1000);
        ASSERT_GE(lib->Nodes().Count(), 1);
    }
    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    netlib::sim::SimNode* simNode(int i) const { return netlib::sim::SimControl::node(node(i)); }

    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
};
