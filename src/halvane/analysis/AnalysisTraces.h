#pragma once
// The traces the analyses of a captured buffer leave for the auto-tune monitor:
// the spectrum, the short-filtered response and the smoothed spectrum (or the
// long-filtered response of a ringing step), each with a flag that says it holds
// new data to plot.
//
// A completed buffer goes through the analyses in this order: a failed capture
// (CaptureSetup::IsFailedCapture) stops here and the phase keeps waiting; else
// StepResponseAnalysis::run, the captured-trace plot (AnalysisPlots), with
// ForceFFT or a pending check ResonanceAnalysis::run, then settleForPlots and the
// spectrum and the two filtered plots, then the twelve results rows
// (StepResultRows).

#include <cstdint>
#include <vector>

namespace halvane {

struct AnalysisTraces {
    /// Magnitude spectrum: of the whole capture (resonance check) or of the second
    /// half of a step that still rings.
    std::vector<double> fftMag;
    /// Short trailing moving average of the samples; element k belongs to sample
    /// filtered1First + k.
    std::vector<double> filtered1;
    std::int32_t filtered1First = 0;
    /// Smoothed spectrum, first half (resonance check); the long moving average of a
    /// ringing step otherwise (scratch, not flagged).
    std::vector<double> filtered2;
    bool fftReady = false;
    bool filtered1Ready = false;
    bool filtered2Ready = false;

    /// The last step of a completed buffer before its three plots go out: a trace
    /// without new data becomes the single element 0 (the monitor shows it empty),
    /// and every flag is cleared.
    void settleForPlots() {
        const auto settle = [](std::vector<double>& v, bool& ready) {
            if (!ready) v.assign(1, 0.0);
            ready = false;
        };
        settle(fftMag, fftReady);
        if (!filtered1Ready) filtered1First = 0;
        settle(filtered1, filtered1Ready);
        settle(filtered2, filtered2Ready);
    }
};

} // namespace halvane
