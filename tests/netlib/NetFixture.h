#pragma once
// A network library over a scenario on the manual clock, with helpers to open
// ports and record network-state transitions.

#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

class NetFixture : public ::testing::Test {
protected:
    void SetUp() override { start(netlib::sim::Scenario::builtIn()); }
    void TearDown() override {
        lib.reset();
        netlib::sim::FaultInjection::reset();
        platform::DeviceList::setScripted(false);
        platform::DeviceList::clearScripted();
    }

    void start(const netlib::sim::Scenario& scenario) {
        lib.reset();
        transitions.clear();
        lib = std::make_unique<netlib::NetLib>(scenario);
        QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::NetworkChanged,
                         [this](netlib::NetAdapter* a, int state) {
                             transitions.push_back({a ? a->PortNumber() : 0, state});
                         });
    }

    void open(const QString& ports) {
        lib->setPortsOpen(false);
        lib->setPortList(ports);
        lib->setPortsOpen(true);
        transitions.clear();
    }

    /// Opens ports and runs the clock until their networks settled (one second).
    void openOnline(const QString& ports) {
        open(ports);
        advance(1000);
    }

    void advance(double ms) { clock.clock.advanceMs(ms); }

    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    netlib::sim::SimNode* simNode(int i) const { return netlib::sim::SimControl::node(node(i)); }

    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
    std::vector<std::pair<int, int>> transitions; // (port, state)
};
