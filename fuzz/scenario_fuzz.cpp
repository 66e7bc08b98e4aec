// libFuzzer target: scenario files through the scenario reader. A file is
// either refused with the reader's own error or gives a scenario that keeps
// the limits the reader promises.

#include "netlib/api/OutsideError.h"
#include "netlib/sim/Scenario.h"

#include <QtCore/QSet>
#include <cstdint>
#include <cstdlib>

using netlib::sim::Scenario;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray json =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    Scenario s;
    try {
        s = Scenario::fromJson(json, QStringLiteral("fuzz.json"));
    } catch (const netlib::OutsideError& e) {
        if (!e.description().startsWith(QStringLiteral("Scenario fuzz.json: "))) std::abort();
        return 0;
    }
    QSet<int> ports;
    for (const auto& hub : s.hubs) {
        if (hub.port < 1 || hub.port > 255 || ports.contains(hub.port)) std::abort();
        ports.insert(hub.port);
        if (hub.nodes.size() > 16) std::abort();
        for (const auto& node : hub.nodes)
            if (node.plant.hardStopNeg >= node.plant.hardStopPos) std::abort();
    }
    return 0;
}
