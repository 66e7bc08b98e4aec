/*
 * Holds one process-wide record of the failures to simulate, which the code under test queries by
 * class or function name. Settings stay until reset, so one test's faults reach the next without
 * it.
 */
#include "netlib/sim/FaultInjection.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace netlib::sim {

namespace {

struct Faults {
    QSet<QString> creates;
    QHash<QString, std::int32_t> driverCalls;
};

// Built on first use, so it also works for calls made during static initialisation.
Faults& faults() {
    static Faults f;
    return f;
}

} // namespace

void FaultInjection::failCreate(const QString& className) {
    faults().creates.insert(className);
}

bool FaultInjection::createFails(const QString& className) {
    return faults().creates.contains(className);
}

// Code 0 withdraws the fault, matching the 0 that driverCallFault returns for unlisted functions.
void FaultInjection::failDriverCall(const QString& function, std::int32_t code) {
    if (code == 0)
        faults().driverCalls.remove(function);
    else
        faults().driverCalls.insert(function, code);
}

std::int32_t FaultInjection::driverCallFault(const QString& function) {
    return faults().driverCalls.value(function, 0);
}

void FaultInjection::reset() {
    faults().creates.clear();
    faults().driverCalls.clear();
}

} // namespace netlib::sim
