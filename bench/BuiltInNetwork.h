#pragma once
// The built-in simulated network on a hand-stepped clock, its port open and its
// nodes found: what the window benchmarks open their windows on.

#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"

#include <QtCore/QString>
#include <QtWidgets/QApplication>
#include <memory>

namespace bench {

struct BuiltInNetwork {
    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
    BuiltInNetwork() {
        lib = std::make_unique<netlib::NetLib>(netlib::sim::Scenario::builtIn());
        lib->setPortList(QStringLiteral("3"));
        lib->setPortsOpen(true);
        clock.clock.advanceMs(3000);
    }
    netlib::PhysDriveObj* axisA() const { return lib->Nodes().Item(1); }
};

/// Each iteration opens a new Window on "Axis A" as the program does (made,
/// attached, shown, events processed) and releases it again.
template <class Window, class State> void openOnAxisA(State& state) {
    BuiltInNetwork net;
    for (auto _ : state) {
        Window w;
        w.AttachControl(net.lib.get(), net.axisA(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        w.show();
        QApplication::processEvents();
        w.ReleaseControl();
    }
}

} // namespace bench
