#pragma once
// The main scope as a user sets it up, for the tests that check a procedure gives it back:
// every setting a procedure takes over for its captures.

#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QString>
#include <string>

namespace testsupport {

/// What the main scope shows.
struct ScopeView {
    double variable = 0, gain = 0, filter = 0;
    int mode = 0;
    bool running = false;
    int source = 0;
    double level = 0, timeBase = 0, location = 0;

    static ScopeView of(netlib::PhysDriveObj* node) {
        const netlib::MonitorPortObj* port = node->MonitorPort(0);
        const netlib::DataAcq* acq = node->Scope()->LiveAcq();
        return {port->VariableValue()->Value()->DblValue(), port->GainValue()->Value()->DblValue(),
                port->FilterValue()->Value()->DblValue(), acq->AcquireMode(), acq->AcqRunning(),
                acq->TriggerSource(), acq->TriggerLevel(), acq->TimeBaseMs(), acq->TriggerLocation()};
    }
    bool operator==(const ScopeView&) const = default;
    std::string text() const {
        return QStringLiteral("variable %1 range %2 filter %3, mode %4 %5, trigger source %6 level %7, "
                              "%8 ms/div, trigger at %9")
            .arg(variable).arg(gain).arg(filter).arg(mode)
            .arg(running ? QStringLiteral("running") : QStringLiteral("stopped"))
            .arg(source).arg(level).arg(timeBase).arg(location)
            .toStdString();
    }
};

/// The scope as a user sets it up before a procedure: none of it as a procedure wants it.
inline ScopeView setUpUsersScope(netlib::PhysDriveObj* node) {
    node->MonitorPort(0)->Configure(2, 500, 3);
    netlib::DataAcq* acq = node->Scope()->LiveAcq();
    acq->setTriggerSource(5);
    acq->setTriggerLevel(0.25);
    acq->setTimeBaseMs(5);
    acq->setTriggerLocation(0.3);
    acq->setAcquireMode(1);
    return ScopeView::of(node);
}

} // namespace testsupport
