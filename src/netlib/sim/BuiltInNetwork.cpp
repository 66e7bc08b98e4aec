#include "netlib/sim/BuiltInNetwork.h"

#include "netlib/api/BuiltInNetworks.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimNetwork.h"

namespace netlib::sim::BuiltInNetwork {

void install() {
    BuiltInNetworks networks;
    networks.program = [](NetLib& lib) -> std::unique_ptr<NetworkBackend> {
        return Scenario::load(qEnvironmentVariable("HALVANE_SIM")).createBackend(lib);
    };
    networks.bare = [](NetLib& lib) -> std::unique_ptr<NetworkBackend> {
        return std::make_unique<SimNetwork>(&lib, Scenario::none(), false);
    };
    setBuiltInNetworks(std::move(networks));
}

} // namespace netlib::sim::BuiltInNetwork
