#pragma once
// Shared fixtures of the hot-key, settings-dialog and About tests: a settings
// store in a temporary folder and the scenario of the online network they run on.

#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"

#include <QtCore/QTemporaryDir>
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

/// The built-in network with its two motors given the serial numbers 1234 and
/// 5678, for the shared test host (support/PanelTestHost.h).
inline netlib::sim::Scenario twoMotors() {
    netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
    if (!s.hubs.isEmpty() && s.hubs[0].nodes.size() >= 2) {
        s.hubs[0].nodes[0].serial = 1234;
        s.hubs[0].nodes[1].serial = 5678;
    }
    return s;
}

} // namespace hotkeystest
