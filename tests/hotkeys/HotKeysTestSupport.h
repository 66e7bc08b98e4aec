#pragma once
// Shared fixtures of the hot-key, settings-dialog and About tests: a settings
// store in a temporary folder, the manual clock and a simulated network whose
// nodes are online.

#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"

#include <QtCore/QTemporaryDir>
#include <memory>
#include <ostream>

/// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace hotkeystest {

/// A settings store of its own for one test.
class TempSettings {
public:
    TempSettings() {
        m_store.Open(QStringLiteral("HalvaneTest"), m_dir.path());
        halvane::XmlRegShimware::SetSettingsStore(&m_store);
    }
    ~TempSettings() { halvane::XmlRegShimware::SetSettingsStore(nullptr); }
    netlib::XmlRegStore& store() { return m_store; }

private:
    QTemporaryDir m_dir;
    netlib::XmlRegStore m_store;
};

/// A simulated network on COM3 with two motors (serial numbers 1234 and 5678)
/// brought online on the manual clock.
class OnlineNetwork {
public:
    explicit OnlineNetwork(netlib::sim::Scenario scenario = defaultScenario()) {
        net = std::make_unique<netlib::NetLib>(scenario);
        net->setPortList(QStringLiteral("3"));
        net->setPortsOpen(true);
        for (int i = 0; i < 200 && !online(); ++i)
            clock.clock.advanceMs(50);
    }
    static netlib::sim::Scenario defaultScenario() {
        netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
        if (!s.hubs.isEmpty() && s.hubs[0].nodes.size() >= 2) {
            s.hubs[0].nodes[0].serial = 1234;
            s.hubs[0].nodes[1].serial = 5678;
        }
        return s;
    }
    bool online() const { return net->Nodes().Count() >= 2; }
    netlib::PhysDriveObj* node(int i) const { return net->Nodes().Item(i); }

    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> net;
};

} // namespace hotkeystest
