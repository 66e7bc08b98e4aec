/*
 * Registers two factories with the API, one for the program and one for bare application objects.
 * HALVANE_SIM is read when the program factory runs, not at install, so the variable can still be
 * set in between; only that factory attaches the stored motor state.
 */
#include "netlib/sim/BuiltInNetwork.h"

#include "netlib/api/BuiltInNetworks.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimNetwork.h"
#include "netlib/sim/SimStateStore.h"

namespace netlib::sim::BuiltInNetwork {

void install() {
    BuiltInNetworks networks;
    networks.program = [](NetLib& lib) -> std::unique_ptr<NetworkBackend> {
        const Scenario scenario = Scenario::load(qEnvironmentVariable("HALVANE_SIM"));
        auto network = std::make_unique<SimNetwork>(&lib, scenario, true);
        SimStateStore::keepFor(*network); // the motors keep their values across runs
        return network;
    };
    networks.bare = [](NetLib& lib) -> std::unique_ptr<NetworkBackend> {
        return std::make_unique<SimNetwork>(&lib, Scenario::none(), false);
    };
    setBuiltInNetworks(std::move(networks));
}

} // namespace netlib::sim::BuiltInNetwork
