/*
 * Turns each completed acquisition buffer into samples, analysis results and plot signals, then
 * ends the wait of the phase that asked for the capture. The phases choose the monitor port,
 * sweep, trigger and mode and start the watchdog waits; completion arrives by signal. Raw samples
 * pass through the step analysis, then the resonance analysis when one is due, and on to the plots
 * and result rows, all through one results object that the next capture reuses. Buffers are
 * ignored until a context is set and while the acquisition is not the tuner's own.
 */
#include "halvane/tuner/TunerCapture.h"

#include "halvane/analysis/AnalysisPlots.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/analysis/StepResultRows.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <cmath>

namespace halvane {

TunerCapture::TunerCapture(TunerBinding& binding, TunerWatchdog& watchdog, TunerTimers& timers,
                           QObject* parent)
    : QObject(parent), m_binding(binding), m_watchdog(watchdog), m_timers(timers) {
}

void TunerCapture::bindAcquisition() {
    // Cutting the old connections first keeps one handler per signal when this is called again for
    // another acquisition; otherwise a buffer could be taken in twice. With no acquisition bound,
    // both signals stay disconnected.
    disconnect(m_triggered);
    disconnect(m_complete);
    if (netlib::DataAcq* acq = m_binding.dataAcq()) {
        m_triggered = connect(acq, &netlib::DataAcq::Triggered, this, [this] { awaitTrigger = false; });
        m_complete =
            connect(acq, &netlib::DataAcq::BufferComplete, this, &TunerCapture::m_dataAcq_BufferComplete);
    }
}

ResonanceSettings TunerCapture::resonanceSettings() const {
    ResonanceSettings r;
    if (!m_ctx) return r;
    const TunerSettings& st = m_ctx->settings();
    // A setting without an object keeps the default of ResonanceSettings. Reading it through
    // value() would give 0 instead and turn the threshold into zero.
    auto take = [&](TunerSetting which, double& into) {
        if (st.object(which)) into = st.value(which);
    };
    take(TunerSetting::ResonMinAmplThresh, r.ResonMinAmplThresh);
    take(TunerSetting::ResonThreshDb, r.ResonThreshDb);
    take(TunerSetting::ResonLowMinAmplThresh, r.ResonLowMinAmplThresh);
    take(TunerSetting::ResonLowThreshDb, r.ResonLowThreshDb);
    take(TunerSetting::ResonMinTrackAmplThresh, r.ResonMinTrackAmplThresh);
    take(TunerSetting::ResTrackingThreshDb, r.ResTrackingThreshDb);
    take(TunerSetting::FFTFiltLen, r.FFTFiltLen);
    take(TunerSetting::ResonHighFreqAmplAdj, r.ResonHighFreqAmplAdj);
    return r;
}

void TunerCapture::m_dataAcq_BufferComplete() {
    netlib::DataAcq* acq = m_binding.dataAcq();
    netlib::PhysDriveObj* node = m_binding.node();
    // A buffer turned away here leaves waitForScope, the results and the watchdog as they were, so
    // a wait in progress goes on.
    if (!acq || !node || !m_ctx || !m_ownAcquisition) return;
    awaitTrigger = false;
    CaptureResults& r = m_results;

    // A buffer without data is a failed capture: the old samples stay, nothing is analysed,
    // posted or logged, and the waiting phase goes on waiting (its watchdog decides).
    const bool traceValid = acq->TraceValid(1);
    // The samples are viewed only when trace 1 is valid; an invalid trace passes an empty span.
    if (CaptureSetup::IsFailedCapture(traceValid, traceValid ? acq->SamplesView(acq->BufferStart(),
                                                                                acq->BufferEnd())
                                                             : std::span<const netlib::AcqSampleRec>{}))
        return;
    acq->GetSamples(r.samples, 1, acq->BufferStart(), acq->BufferEnd());
    ++m_captureNumber;
    // Index of the last sample, not the count: 1000 samples give 999, and an empty buffer gives
    // -1.
    r.sampleUB = static_cast<int>(r.samples.size()) - 1;

    // The monitored variable as the port now reports it.
    netlib::MonitorPortObj* port = node->MonitorPort(0);
    // The port's own gain replaces the requested one that SetMonitorPort stored, so the analyses
    // scale the samples by what the port reports.
    r.monitor.gain = port->GainValue()->Value()->DblValue();
    // The gain turns a sample into the monitored variable: its unit is the graphs' Y axis.
    r.monitor.unitText = port->GainValue()->DisplayValue()->UnitText(0);
    r.monitor.varName = port->VariableName();
    // Rounded before the cast because the number is compared exactly below: a reading of 26.9998
    // becomes 27, where a plain cast would give 26.
    const int variable = static_cast<int>(std::nearbyint(port->VariableValue()->Value()->DblValue()));

    const TunerOptions& options = m_ctx->options();
    TuneWorkingValues& work = m_ctx->work();
    // Must come before the step analysis, which writes analyzeStep back. A step capture asks for a
    // check, an earlier request stays pending, and switching the option off drops both.
    r.resonCheckPending = (r.analyzeStep || r.resonCheckPending) && options.EnableResonanceTest;

    netlib::StimGenObj* stim = node->StimGen();
    const double period = acq->SamplePeriodMs();
    StepCapture step;
    step.samples = r.samples;
    step.monGain = r.monitor.gain;
    step.samplePeriodMs = period;
    step.timeBaseMs = acq->TimeBaseMs();
    step.analyzeStep = r.analyzeStep;
    step.forceSettleCalc = options.ForceSettleCalc;
    step.stepSize = work.stepSize;
    step.stimValue1 = stim ? stim->StimValue1()->Value()->DblValue() : 0.0;
    step.os2Floor = work.os2Floor;
    // The step size and analyzeStep go in from the stored state and come back below, possibly
    // changed, so the next capture starts from what this one left.
    StepResponseAnalysis::run(step, r.step, r.traces);
    work.stepSize = r.step.stepSize;
    r.analyzeStep = r.step.analyzeStep;
    if (m_signals) {
        const VariableScopePlot p = AnalysisPlots::variableScope(r.monitor, r.samples, r.step, period);
        Q_EMIT m_signals->UpdateVariableScope(p.varName, p.unitText, p.gain, r.samples, p.sampleUB,
                                              p.settlingTime, p.crossTime1, p.crossTime2, p.crossTime3,
                                              p.samplePeriodMs);
    }

    // ForceFFT runs the analysis without a request, but only a pending check is logged and
    // cleared. When neither applies, r.resonance is not rewritten here and the rows show the
    // values it already held.
    if (options.ForceFFT || r.resonCheckPending) {
        // Counts as a step check only if the capture was not of a move and the stimulus generator
        // exists in mode 3. The result goes to the analysis and also picks the log label.
        const bool stepResonance =
            !r.moveCapture && stim && stim->ModeValue()->Value()->DblValue() == 3;
        ResonanceCapture check;
        check.samples = r.samples;
        check.monGain = r.monitor.gain;
        check.samplePeriodMs = period;
        check.monitoredVariable = variable;
        // Looked up only for variable 27, since nodeParam raises when the node has no such
        // parameter; captures of other variables then do not depend on it.
        if (variable == 27)
            check.countsPerRev = m_binding.nodeParam(TuningParam::CountsPerRev)->Value()->DblValue();
        check.trqGainAdjustable = m_ctx->torque().adjustable();
        check.stepResonance = stepResonance;
        check.settings = resonanceSettings();
        r.resonance = ResonanceAnalysis::run(check, r.traces);
        if (r.resonCheckPending) {
            m_ctx->log().WriteLogLine(stepResonance ? QStringLiteral("StepResonChk") : QStringLiteral("ResonChk"));
            r.resonCheckPending = false;
        }
    }
    // Cleared only after the resonance branch has read it, so the mark describes this one capture
    // and a phase has to set it again for the next.
    r.moveCapture = false;
    if (r.stopStimAfterCapture) {
        if (stim) stim->Stop();
        r.stopStimAfterCapture = false;
    }
    // Plots and rows go out before waitForScope falls, so a phase that sees the flag cleared finds
    // this capture's results complete and posted.
    postPlotsAndRows();
    waitForScope = false;
    m_watchdog.satisfied(TunerWatchdog::Wait::Capture);
}

// Relies on the caller having checked m_ctx, which is used here without a test. The acquisition
// may be null, and the plots then get a sample period of 0.
void TunerCapture::postPlotsAndRows() {
    CaptureResults& r = m_results;
    netlib::DataAcq* acq = m_binding.dataAcq();
    const double period = acq ? acq->SamplePeriodMs() : 0.0;
    // Comes before the three plot builders because they read the traces it works on.
    r.traces.settleForPlots();
    if (m_signals) {
        const ScopeFftPlot fft = AnalysisPlots::scopeFft(r.traces, period, r.resonance);
        Q_EMIT m_signals->UpdateScopeFFT(r.traces.fftMag, fft.sampleRateHz, fft.markerHz);
        const FilteredScope1Plot f1 = AnalysisPlots::filteredScope1(r.monitor, r.traces, period);
        Q_EMIT m_signals->UpdateFilteredScope1(f1.caption, f1.unitText, f1.gain, r.traces.filtered1, f1.count,
                                               f1.samplePeriodMs);
        const FilteredScope2Plot f2 = AnalysisPlots::filteredScope2(r.monitor, r.traces, period);
        Q_EMIT m_signals->UpdateFilteredScope2(f2.caption, f2.unitText, f2.gain, r.traces.filtered2, f2.count,
                                               f2.startHz, f2.nyquistHz, f2.binWidthHz);
    }
    // The rows mix this capture's figures with the best torque selection and settling time kept in
    // the working values. A threshold whose setting has no object is shown as 0.
    StepResultValues v;
    const TuneWorkingValues& work = m_ctx->work();
    v.trqSel = m_ctx->torque().trqSel();
    v.settlingTime = r.step.settlingTime;
    v.bestTrqSel = work.bestTrqSel;
    v.bestSettle = work.bestSettle;
    v.numOS = r.step.numOS;
    v.os1Ampl = r.step.os1Ampl;
    v.os2Ampl = r.step.os2Ampl;
    v.resonLvl = r.resonance.resonLvl;
    v.resonThreshDb = m_ctx->settings().value(TunerSetting::ResonThreshDb);
    v.resonLowLvl = r.resonance.resonLowLvl;
    v.resonLowThreshDb = m_ctx->settings().value(TunerSetting::ResonLowThreshDb);
    v.resonFreq = r.resonance.resonFreq;
    if (m_signals)
        for (const StepResultRow& row : StepResultRows::rows(v))
            Q_EMIT m_signals->PostATData(row.index, row.label, row.value);
}

// Configures the port first and then asks it for unit text and name, since both depend on the
// variable just chosen. The gain kept is the requested one until the next good buffer reads the
// port's. Without a node the stored values stay.
void TunerCapture::SetMonitorPort(int variable, double gain, double filter) {
    netlib::PhysDriveObj* node = m_binding.node();
    if (!node) return;
    netlib::MonitorPortObj* port = node->MonitorPort(0);
    port->Configure(variable, gain, filter);
    m_results.monitor.gain = gain;
    m_results.monitor.unitText = port->GainValue()->DisplayValue()->UnitText(0);
    m_results.monitor.varName = port->VariableName();
}

// All three objects are needed; if one is null, nothing is set and the ownership of the
// acquisition stays as it was. The settings are written before the network notification, and the
// status register is read last so that it reflects the new set-up.
void TunerCapture::SetupScopeCapture(int trigSource, double trigLocation, int acqMode) {
    netlib::DataAcq* acq = m_binding.dataAcq();
    if (!acq || !m_binding.net() || !m_binding.statusReg()) return;
    m_ownAcquisition = true;
    // A capture of the set-up before (the scope's Auto capture still filling, or a completed
    // single one) would leave this capture unarmed: a capture mode starts a fresh, armed one.
    if (acqMode != 0 && !acq->IsArmed()) acq->StopAcq();
    acq->setTriggerSource(trigSource);
    acq->setTriggerLocation(trigLocation);
    acq->setAcquireMode(acqMode);
    m_binding.net()->NetNotify(2);
    m_binding.statusReg()->Refresh();
}

// Call this before expectCapture, which works out its time limit from the time base set here. The
// sample period is the one in force at the call.
void TunerCapture::SetCaptureSweep(double sweepMs, bool roundPow2) {
    netlib::DataAcq* acq = m_binding.dataAcq();
    if (!acq) return;
    acq->setTimeBaseMs(CaptureSetup::SweepTimeBaseMs(sweepMs, roundPow2, acq->SamplePeriodMs()));
}

// The buffer handler satisfies only the Capture wait, so this one has to be ended by the code that
// sees the acquisition armed.
void TunerCapture::expectArmed() {
    m_watchdog.expect(TunerWatchdog::Wait::Arming, TunerWatchdog::kArmingSec);
}

void TunerCapture::expectCapture() {
    double sweepSec = 0;
    // A sweep lasts ten time bases: 50 ms gives 50 * 10 / 1000 = 0.5 s, to which the margin is
    // added. Without an acquisition only the margin remains.
    if (netlib::DataAcq* acq = m_binding.dataAcq()) sweepSec = acq->TimeBaseMs() * 10.0 / 1000.0;
    m_watchdog.expect(TunerWatchdog::Wait::Capture, sweepSec + TunerWatchdog::kMarginSec);
}

} // namespace halvane
