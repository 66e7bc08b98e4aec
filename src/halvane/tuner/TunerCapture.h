#pragma once
// Captures of the node's live acquisition as the tuner makes them: the monitor
// port, the trigger and mode, the sweep, the wait flags of a capture and the last
// capture's results.
//
// The acquisition's BufferComplete handler takes a completed buffer through the
// analyses in the order AnalysisTraces.h gives (a failed capture stops at once and
// the waiting phase runs on into its watchdog), raises the plots and the twelve
// results rows through the tuner's signals and releases the waiting phase
// (waitForScope). The phases arm a capture with expectArmed and expectCapture so
// the watchdog covers the wait. Once a stop or the end of a run has put the
// user's acquisition back, completed buffers are no longer the tuner's captures
// and are left alone until a phase sets up a capture again.

#include "halvane/tuner/CaptureResults.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

namespace halvane {

class PhaseContext;
class TunerBinding;
class TunerSignals;
class TunerTimers;
class TunerWatchdog;
struct ResonanceSettings;

class TunerCapture : public QObject {
    Q_OBJECT
public:
    TunerCapture(TunerBinding& binding, TunerWatchdog& watchdog, TunerTimers& timers,
                 QObject* parent = nullptr);

    /// What the handler reads and raises through (set once by the tuner).
    void setOwner(PhaseContext* ctx, TunerSignals* tunerSignals) {
        m_ctx = ctx;
        m_signals = tunerSignals;
    }
    /// Follows the acquisition the binding holds: Triggered clears awaitTrigger,
    /// BufferComplete runs m_dataAcq_BufferComplete.
    void bindAcquisition();
    /// A completed buffer (see the header comment).
    void m_dataAcq_BufferComplete();
    /// The resonance thresholds as the settings hold them.
    ResonanceSettings resonanceSettings() const;

    /// Configures monitor port 0 and keeps its gain, unit text and variable name.
    void SetMonitorPort(int variable, double gain, double filter);
    /// Trigger source, trigger location (fraction of the sweep before the trigger) and
    /// acquisition mode of the next capture (the library's mode numbers: 0 Stop, 1 Auto,
    /// 3 Single, 4 Normal); then re-arms and re-reads the status register.
    /// The tuner's own set-up: from here on the completed buffers are its captures again.
    void SetupScopeCapture(int trigSource, double trigLocation, int acqMode);
    /// The user's acquisition is back (a stop or the end of a run): a buffer that
    /// completes from now on, such as the capture that was filling at the stop, is
    /// not the tuner's, and nothing of it is analysed, posted or plotted until the
    /// tuner sets up a capture of its own.
    void acquisitionPutBack() { m_ownAcquisition = false; }
    /// Length of the next capture (CaptureSetup::SweepTimeBaseMs).
    void SetCaptureSweep(double sweepMs, bool roundPow2);

    /// Watchdog over the arming of a capture (1 s) and over its completion (the sweep plus 2 s).
    void expectArmed();
    void expectCapture();

    /// A capture is pending (the phase waits for BufferComplete).
    bool waitForScope = false;
    /// An armed capture has not triggered yet.
    bool awaitTrigger = false;

    /// Buffers taken in since the tuner was made (a phase marks the one it judged).
    unsigned long long captureNumber() const { return m_captureNumber; }

    CaptureResults& results() { return m_results; }
    const CaptureResults& results() const { return m_results; }

private:
    TunerBinding& m_binding;
    TunerWatchdog& m_watchdog;
    TunerTimers& m_timers;
    void postPlotsAndRows();

    CaptureResults m_results;
    unsigned long long m_captureNumber = 0;
    /// The acquisition runs the tuner's set-up (false once the user's is put back).
    bool m_ownAcquisition = true;
    PhaseContext* m_ctx = nullptr;
    TunerSignals* m_signals = nullptr;
    QMetaObject::Connection m_triggered;
    QMetaObject::Connection m_complete;
};

} // namespace halvane
