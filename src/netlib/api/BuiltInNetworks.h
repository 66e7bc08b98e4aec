#pragma once
// The networks an application object runs on when the caller names none: what
// createNetLib() gives the program, and what a bare NetLib() (the start-up
// library check's new object) gets. The library that provides the networks
// registers them once; the API itself knows no particular backend.

#include <functional>
#include <memory>

namespace netlib {

class NetLib;
class NetworkBackend;

using NetworkBackendFactory = std::function<std::unique_ptr<NetworkBackend>(NetLib& lib)>;

struct BuiltInNetworks {
    /// The program's networks; raises OutsideError when they cannot be set up.
    NetworkBackendFactory program;
    /// Ports without any networks behind them (they open as unavailable or without communication).
    NetworkBackendFactory bare;
};

void setBuiltInNetworks(BuiltInNetworks networks);
/// Empty factories until a backend library registered its networks.
const BuiltInNetworks& builtInNetworks();

} // namespace netlib
