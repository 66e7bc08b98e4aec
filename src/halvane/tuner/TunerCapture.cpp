#include "halvane/tuner/TunerCapture.h"

#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

TunerCapture::TunerCapture(TunerBinding& binding, TunerWatchdog& watchdog, TunerTimers& timers,
                           QObject* parent)
    : QObject(parent), m_binding(binding), m_watchdog(watchdog), m_timers(timers) {
}

void TunerCapture::bindAcquisition() {
    disconnect(m_triggered);
    if (netlib::DataAcq* acq = m_binding.dataAcq())
        m_triggered = connect(acq, &netlib::DataAcq::Triggered, this, [this] { awaitTrigger = false; });
}

void TunerCapture::SetMonitorPort(int variable, double gain, double filter) {
    netlib::PhysDriveObj* node = m_binding.node();
    if (!node) return;
    netlib::MonitorPortObj* port = node->MonitorPort(0);
    port->Configure(variable, gain, filter);
    m_results.monitor.gain = gain;
    m_results.monitor.unitText = port->GainValue()->Value()->UnitText(0);
    m_results.monitor.varName = port->VariableName();
}

void TunerCapture::SetupScopeCapture(int trigSource, double trigLocation, int acqMode) {
    netlib::DataAcq* acq = m_binding.dataAcq();
    if (!acq || !m_binding.net() || !m_binding.statusReg()) return;
    acq->setTriggerSource(trigSource);
    acq->setTriggerLocation(trigLocation);
    acq->setAcquireMode(acqMode);
    m_binding.net()->NetNotify(2);
    m_binding.statusReg()->Refresh();
}

void TunerCapture::SetCaptureSweep(double sweepMs, bool roundPow2) {
    netlib::DataAcq* acq = m_binding.dataAcq();
    if (!acq) return;
    acq->setTimeBaseMs(CaptureSetup::SweepTimeBaseMs(sweepMs, roundPow2, acq->SamplePeriodMs()));
}

void TunerCapture::expectArmed() {
    m_watchdog.expect(TunerWatchdog::Wait::Arming, TunerWatchdog::kArmingSec, m_timers.runTime());
}

void TunerCapture::expectCapture() {
    double sweepSec = 0;
    if (netlib::DataAcq* acq = m_binding.dataAcq()) sweepSec = acq->TimeBaseMs() * 10.0 / 1000.0;
    m_watchdog.expect(TunerWatchdog::Wait::Capture, sweepSec + TunerWatchdog::kMarginSec, m_timers.runTime());
}

} // namespace halvane
