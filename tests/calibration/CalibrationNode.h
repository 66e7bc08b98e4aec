#pragma once
// "Axis A" of a simulated network on the manual clock, with a calibration
// procedure driven from the network's TimerTick as its window drives it, and the
// node's log read by kind: what the procedure tests run on.
#include "PanelTestHost.h"
#include "halvane/journal/MotorJournals.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QObject>
#include <cmath>
#include <functional>

namespace calibtest {

using Entry = netlib::sim::SimNode::LogEntry;

/// The built-in network with "Axis A" at a stiffer position gain (KpOut, P296) of 5000 than its
/// factory gains, as after a tuning run.
inline netlib::sim::Scenario tunedAxisA() {
    netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
    s.hubs[0].nodes[0].params.insert(296, 5000);
    return s;
}

/// "Axis A" as a motor that cannot follow the calibrations' moves: a tracking limit of a
/// few counts trips on the first move, as on a motor that needs tuning first.
inline netlib::sim::Scenario needsTuning() {
    netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
    s.hubs[0].nodes[0].params.insert(23, 8);
    return s;
}

/// The tuned "Axis A" with its plant (or more) changed by plant.
inline netlib::sim::Scenario plantedScenario(const std::function<void(netlib::sim::NodeSpec&)>& plant) {
    netlib::sim::Scenario s = tunedAxisA();
    plant(s.hubs[0].nodes[0]);
    return s;
}

/// The parameter's value as the node has it now.
inline double readValue(netlib::PhysDriveObj* node, int number) {
    node->Param(number)->Refresh();
    return node->Param(number)->Value()->DblValue();
}

/// The node's log entries that change it (writes, commits and motion commands) since index from.
inline int changesSince(const netlib::sim::SimNode* sim, int from) {
    int n = 0;
    const auto& log = sim->log();
    for (int i = from; i < log.size(); ++i)
        if (log[i].kind == Entry::Write || log[i].kind == Entry::Motion || log[i].kind == Entry::Commit) ++n;
    return n;
}

/// A procedure P on "Axis A": Update runs on every TimerTick.
template <class P> struct CalibrationNode {
    explicit CalibrationNode(const netlib::sim::Scenario& scenario = tunedAxisA()) : host(scenario) {
        node = host.node(1);
        sim = host.simNode(1);
        proc.setJournals(&journals);
        proc.setNodeRef(node);
        QObject::connect(host.net().AppEvents(), &netlib::AppEvents::TimerTick, &proc, [this] {
            if (driving) proc.Update();
        });
    }
    /// Ticks until the procedure is idle (true) or maxTicks have passed (false).
    bool runToEnd(int maxTicks) {
        for (int i = 0; i < maxTicks; ++i) {
            host.ticks(1);
            if (!proc.Running()) return true;
        }
        return false;
    }
    /// Ticks until pred holds (true) or maxTicks have passed.
    bool runUntil(const std::function<bool()>& pred, int maxTicks) {
        for (int i = 0; i < maxTicks; ++i) {
            if (pred()) return true;
            host.ticks(1);
        }
        return pred();
    }
    double value(int number) { return readValue(node, number); }
    int changesSince(int from) const { return calibtest::changesSince(sim, from); }
    int logSize() const { return static_cast<int>(sim->log().size()); }
    void pullCable(bool pulled = true) { sim->hub()->setCablePulled(pulled); }

    testsupport::PanelTestHost host;
    netlib::PhysDriveObj* node = nullptr;
    netlib::sim::SimNode* sim = nullptr;
    /// The motors' journals the procedure holds its changes in, kept in no file (a test of a
    /// killed program gives the procedure journals of its own).
    halvane::MotorJournals journals{QString()};
    P proc;
    bool driving = true;
};

} // namespace calibtest
