#pragma once
// A reference the procedures need where the network library hands a pointer: a
// missing object (a parameter, field, motion interface or stimulus generator the
// node lacks) raises as an unset object reference does (error 91, "Object variable
// not set", source toolAutoTune), which the procedures' error handling reports.

#include "netlib/api/OutsideError.h"

#include <QtCore/QString>

namespace halvane {

/// Raises error 91, "Object variable not set".
[[noreturn]] inline void objectNotSet() {
    throw netlib::OutsideError(91, QStringLiteral("toolAutoTune"), QStringLiteral("Object variable not set"));
}

/// *p; raises as objectNotSet when p is null.
template <class T> T& need(T* p) {
    if (!p) objectNotSet();
    return *p;
}

} // namespace halvane
