#pragma once
// A network library over a scenario on the manual clock, ports opened and settled.

#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <memory>

class SimFixture : public ::testing::Test {
protected:
    void TearDown() override {
        lib.reset();
        netlib::sim::FaultInjection::reset();
    }

    void start(const netlib::sim::Scenario& scenario, const QString& ports = QStringLiteral("3")) {
        lib.reset();
        lib = online(scenario, ports);
    }

    /// Another network object over scenario, its ports open and settled.
    std::unique_ptr<netlib::NetLib> online(const netlib::sim::Scenario& scenario,
                                           const QString& ports = QStringLiteral("3")) {
        auto net = std::make_unique<netlib::NetLib>(scenario);
        net->setPortsOpen(false);
        net->setPortList(ports);
        net->setPortsOpen(true);
        advance(1000);
        return net;
    }

    /// A scenario from JSON text.
    static netlib::sim::Scenario scenario(const char* json) {
        return netlib::sim::Scenario::fromJson(QByteArray(json), QStringLiteral("test"));
    }

    void advance(double ms) { clock.clock.advanceMs(ms); }
    double nowMs() const { return clock.clock.nowMs(); }
    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    netlib::sim::SimNode* sim(int i) const { return netlib::sim::SimControl::node(node(i)); }

    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
};
