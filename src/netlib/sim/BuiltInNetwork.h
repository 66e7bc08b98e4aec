#pragma once
// The simulated network as the built-in networks of the API (BuiltInNetworks.h):
// the program's application object runs on the scenario that HALVANE_SIM names
// (unset or empty = the built-in scenario, a scenario name or file, or "off"),
// and a bare application object on ports without networks behind them.
// Linking halvane_netlib installs it before main(); install() may be called again.

namespace netlib::sim::BuiltInNetwork {

void install();

} // namespace netlib::sim::BuiltInNetwork
