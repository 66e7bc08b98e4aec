/*
 * Copies the settings of the monitor port and of the live acquisition and writes them back later,
 * as two independent halves. A half's optional copy marks it as still owed, and its hold in
 * ScopeHolds lasts as long. keep() has to run before the first change; putBack() clears each half
 * whose writes all succeeded, so it can be called again until it returns true.
 */
#include "halvane/tuner/ScopeSettings.h"

#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "panels/scope/osc/ScopeHolds.h"

namespace halvane {

using panels::osc::ScopeHolds;

// Ends the holds without writing to the node, so putBack() has to come first.
ScopeSettings::~ScopeSettings() {
    if (m_port) ScopeHolds::release(m_portObj.data());
    if (m_acq) ScopeHolds::release(m_acqObj.data());
}

void ScopeSettings::keep(netlib::PhysDriveObj* node) {
    // One kept half is enough to return: a second reading during a procedure would take its test
    // settings for the user's.
    if (kept() || !node) return;
    netlib::skipFailure([&] {
        netlib::MonitorPortObj* port = node->MonitorPort(0);
        if (!port) return;
        m_port = Port{port->VariableValue()->Value()->DblValue(), port->GainValue()->Value()->DblValue(),
                      port->FilterValue()->Value()->DblValue()};
        m_portObj = port;
        ScopeHolds::hold(port);
    });
    // Guarded apart from the port, so a port that fails to read does not cost the acquisition its
    // copy.
    netlib::skipFailure([&] {
        netlib::ScopeObj* scope = node->Scope();
        netlib::DataAcq* acq = scope ? scope->LiveAcq() : nullptr;
        if (!acq) return;
        m_acq = Acquisition{acq->AcquireMode(), acq->AcqRunning(), acq->TriggerSource(), acq->TriggerLevel(),
                            acq->TimeBaseMs(), acq->TriggerLocation()};
        m_acqObj = acq;
        ScopeHolds::hold(acq);
    });
}

bool ScopeSettings::putBack() {
    bool ok = true;
    // An object the node has dropped takes its settings with it: nothing is left to put back.
    if (m_port && !m_portObj) m_port.reset();
    if (m_acq && !m_acqObj) m_acq.reset();
    if (m_port) {
        const Port p = *m_port;
        if (netlib::skipFailure([&] { m_portObj->Configure(static_cast<int>(p.variable), p.gain, p.filter); })) {
            m_port.reset();
            ScopeHolds::release(m_portObj.data());
        } else {
            ok = false;
        }
    }
    if (m_acq) {
        const Acquisition a = *m_acq;
        netlib::DataAcq* acq = m_acqObj;
        // A failure at any of these writes leaves m_acq set, and the next call repeats the whole
        // sequence.
        const bool done = netlib::skipFailure([&] {
            acq->setTriggerSource(a.source);
            acq->setTriggerLevel(a.level);
            acq->setTimeBaseMs(a.timeBaseMs);
            acq->setTriggerLocation(a.location);
            // The mode last: a running mode re-arms the capture with the settings above.
            if (!a.running) acq->StopAcq();
            acq->setAcquireMode(a.mode);
            // Setting the mode may change whether the capture runs, so the kept running state is
            // enforced after it.
            if (a.running && !acq->AcqRunning()) acq->StartAcq();
            if (!a.running && acq->AcqRunning()) acq->StopAcq();
        });
        if (done) {
            // Released after the writes: the profile keeps what it held before the procedure, the
            // set-up now back.
            m_acq.reset();
            ScopeHolds::release(acq);
        } else {
            ok = false;
        }
    }
    return ok;
}

} // namespace halvane
