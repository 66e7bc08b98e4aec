#pragma once
// Process-wide failures of the outside libraries, set by tests: object creation
// by class name and driver calls by function name. Faults of nodes and networks
// are set on the network backend's own objects.

#include <QtCore/QString>
#include <cstdint>

namespace netlib {

class OutsideFaults {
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

} // namespace netlib
