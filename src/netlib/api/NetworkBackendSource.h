#pragma once
// A description of networks that can make the backend of an application object
// (NetLib(source) calls createBackend once, with the object under construction).

#include <memory>

namespace netlib {

class NetLib;
class NetworkBackend;

class NetworkBackendSource {
public:
    virtual ~NetworkBackendSource() = default;
    virtual std::unique_ptr<NetworkBackend> createBackend(NetLib& lib) const = 0;
};

} // namespace netlib
