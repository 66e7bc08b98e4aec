#pragma once
// Runs one step of a procedure whose failures are passed over, so that one failing
// call (a missing setting store, a node that went away) does not skip the rest.

#include <exception>

namespace halvane {

template <class F> void passOver(F&& step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

} // namespace halvane
