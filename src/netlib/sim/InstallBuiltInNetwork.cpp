// Linked into every program and test that links halvane_netlib (as an object
// file, so the linker never drops it): installs the simulated network as the
// API's built-in networks before main() runs.

#include "netlib/sim/BuiltInNetwork.h"

namespace {

const bool installed = [] {
    netlib::sim::BuiltInNetwork::install();
    return true;
}();

} // namespace
