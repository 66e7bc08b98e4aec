/*
 * Keeps one process-wide pair of network factories in a function-local static; registering again
 * replaces both.
 */
#include "netlib/api/BuiltInNetworks.h"

namespace netlib {

namespace {

BuiltInNetworks& registered() {
    static BuiltInNetworks networks;
    return networks;
}

} // namespace

void setBuiltInNetworks(BuiltInNetworks networks) {
    registered() = std::move(networks);
}

const BuiltInNetworks& builtInNetworks() {
    return registered();
}

} // namespace netlib
