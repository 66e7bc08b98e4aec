/*
 * Keeps the failures that callers have asked for in one process-wide store, which the query
 * methods read without changing it. An entry stays in force until it is cleared.
 */
#include "netlib/api/OutsideFaults.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

namespace netlib {

namespace {

struct Faults {
    QSet<QString> creates;
    QHash<QString, std::int32_t> driverCalls;
};

// Built on first use, so it is ready even during static initialisation.
Faults& faults() {
    static Faults f;
    return f;
}

} // namespace

void OutsideFaults::failCreate(const QString& className) {
    faults().creates.insert(className);
}

bool OutsideFaults::createFails(const QString& className) {
    return faults().creates.contains(className);
}

void OutsideFaults::failDriverCall(const QString& function, std::int32_t code) {
    // Removing the entry makes driverCallFault return its default of 0 again.
    if (code == 0)
        faults().driverCalls.remove(function);
    else
        faults().driverCalls.insert(function, code);
}

std::int32_t OutsideFaults::driverCallFault(const QString& function) {
    return faults().driverCalls.value(function, 0);
}

void OutsideFaults::reset() {
    faults().creates.clear();
    faults().driverCalls.clear();
}

} // namespace netlib
