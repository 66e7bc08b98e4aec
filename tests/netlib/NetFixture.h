#pragma once
// A network library over a scenario on the manual clock, with helpers to open
// ports and record network-state transitions.

#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"

#include <gtest/gtest.h>
#include <functional>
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

    /// One Single capture of variable / gain on node n: arms it, lets the pre-trigger part of
    /// the sweep fill, runs start() and waits for the buffer.
    std::vector<netlib::AcqSampleRec> singleCapture(netlib::PhysDriveObj* n, netlib::DataAcq* acq, int variable,
                                                    double gain, int source, double location, double timeBaseMs,
                                                    const std::function<void()>& start) {
        n->MonitorPort(0)->Configure(variable, gain, 0);
        acq->setTriggerSource(source);
        acq->setTriggerLocation(location);
        acq->setTimeBaseMs(timeBaseMs);
        bool done = false;
        const auto c = QObject::connect(acq, &netlib::DataAcq::BufferComplete, [&] { done = true; });
        acq->setAcquireMode(3);
        advance(5 + 10 * timeBaseMs * location);
        start();
        for (int i = 0; i < 400 && !done; ++i)
            advance(5);
        QObject::disconnect(c);
        EXPECT_TRUE(done);
        std::vector<netlib::AcqSampleRec> recs;
        acq->GetSamples(recs, 1, acq->DataStart(), acq->DataEnd());
        acq->setAcquireMode(0);
        return recs;
    }

    netlib::PhysDriveObj* node(int i) const { return lib->Nodes().Item(i); }
    netlib::sim::SimNode* simNode(int i) const { return netlib::sim::SimControl::node(node(i)); }

    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
    std::vector<std::pair<int, int>> transitions; // (port, state)
};
