#pragma once
// Process-wide failures for tests: object creation by class name and driver
// calls by function name. Node and network faults are set on the simulated
// objects themselves (see SimControl.h).

#include <QtCore/QString>
#include <cstdint>

namespace netlib::sim {

class FaultInjection {
public:
    /// CreateObject(className) raises from now on.
    static void failCreate(const QString& className);
    static bool createFails(const QString& className);
    /// The driver function of that name returns code (0 clears).
    static void failDriverCall(const QString& function, std::int32_t code);
    static std::int32_t driverCallFault(const QString& function);
    /// Clears every process-wide failure.
    static void reset();
};

} // namespace netlib::sim
