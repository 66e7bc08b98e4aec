#pragma once
// Captures of the node's live acquisition as the tuner makes them: the monitor
// port, the trigger and mode, the sweep, the wait flags of a capture and the last
// capture's results.
//
// This is where the measurement work plugs in: the handler of the acquisition's
// BufferComplete (copy the samples, run StepResponseAnalysis and, when asked,
// ResonanceAnalysis in the order AnalysisTraces.h gives, post the results rows and
// plots through the tuner's signals, clear waitForScope) belongs here beside the
// Triggered handler, filling results(); the phases then arm a capture with
// expectArmed and expectCapture so the watchdog covers the wait.

#include "halvane/tuner/CaptureResults.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

namespace halvane {

class TunerBinding;
class TunerTimers;
class TunerWatchdog;

class TunerCapture : public QObject {
    Q_OBJECT
public:
    TunerCapture(TunerBinding& binding, TunerWatchdog& watchdog, TunerTimers& timers,
                 QObject* parent = nullptr);

    /// Follows the acquisition the binding holds (its Triggered event clears awaitTrigger).
    void bindAcquisition();

    /// Configures monitor port 0 and keeps its gain, unit text and variable name.
    void SetMonitorPort(int variable, double gain, double filter);
    /// Trigger source, trigger location (fraction of the sweep before the trigger) and
    /// acquisition mode of the next capture (the library's mode numbers: 0 Stop, 1 Auto,
    /// 3 Single, 4 Normal); then re-arms and re-reads the status register.
    void SetupScopeCapture(int trigSource, double trigLocation, int acqMode);
    /// Length of the next capture (CaptureSetup::SweepTimeBaseMs).
    void SetCaptureSweep(double sweepMs, bool roundPow2);

    /// Watchdog over the arming of a capture (1 s) and over its completion (the sweep plus 2 s).
    void expectArmed();
    void expectCapture();

    /// A capture is pending (the phase waits for BufferComplete).
    bool waitForScope = false;
    /// An armed capture has not triggered yet.
    bool awaitTrigger = false;

    CaptureResults& results() { return m_results; }
    const CaptureResults& results() const { return m_results; }

private:
    TunerBinding& m_binding;
    TunerWatchdog& m_watchdog;
    TunerTimers& m_timers;
    CaptureResults m_results;
    QMetaObject::Connection m_triggered;
};

} // namespace halvane
