#pragma once
// The shared test host's network over a scenario, ports opened and settled.

#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "support/PanelTestHost.h"

#include <gtest/gtest.h>
#include <memory>

class SimFixture : public ::testing::Test {
protected:
    void TearDown() override {
        lib = nullptr;
        simHost.reset();
        netlib::sim::FaultInjection::reset();
    }

    void start(const netlib::sim::Scenario& scenario, const QString& ports = QStringLiteral("3")) {
        lib = nullptr;
        simHost.reset(); // the old network and its clock go first
        simHost = std::make_unique<testsupport::PanelTestHost>(scenario, ports, kSettleMs);
        lib = &simHost->net();
    }

    /// Another network object over scenario on the same clock, its ports open and settled.
    std::unique_ptr<testsupport::PanelTestHost> online(const netlib::sim::Scenario& scenario,
                                                       const QString& ports = QStringLiteral("3")) {
        return std::make_unique<testsupport::PanelTestHost>(scenario, ports, *simHost, kSettleMs);
    }

    /// A scenario from JSON text.
    static netlib::sim::Scenario scenario(const char* json) {
        return netlib::sim::Scenario::fromJson(QByteArray(json), QStringLiteral("test"));
    }

    void advance(double ms) { simHost->clock().advanceMs(ms); }
    double nowMs() const { return simHost->clock().nowMs(); }
    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    netlib::sim::SimNode* sim(int i) const { return netlib::sim::SimControl::node(node(i)); }

    /// One second after the ports open.
    static constexpr double kSettleMs = 1000;

    std::unique_ptr<testsupport::PanelTestHost> simHost;
    netlib::NetLib* lib = nullptr;
};
