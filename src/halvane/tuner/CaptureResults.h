#pragma once
// The last capture and what the analyses found in it: the values the phases judge
// by, the tuning log writes on every line and the result rows post. The
// measurement work (the capture's BufferComplete handling running
// StepResponseAnalysis and ResonanceAnalysis, see AnalysisTraces.h for the order)
// fills them; until it does they hold the analyses' starting values.

#include "halvane/analysis/AnalysisTraces.h"
#include "halvane/analysis/CaptureSetup.h"
#include "halvane/analysis/ResonanceAnalysis.h"
#include "halvane/analysis/StepResponseAnalysis.h"
#include "netlib/api/AcqSampleRec.h"

#include <vector>

namespace halvane {

struct CaptureResults {
    /// The captured buffer of trace 1, its upper bound (0 when the trace held no data),
    /// and the monitored variable it was taken through.
    std::vector<netlib::AcqSampleRec> samples;
    int sampleUB = 0;
    MonitorReading monitor;

    // What to do with the next buffer.
    bool analyzeStep = false;
    bool resonCheckPending = false;
    bool stopStimAfterCapture = false;
    /// The next buffer is a move's, not a step's: its resonance check searches from the plain
    /// lower limit, whatever mode the stimulus generator was left in by the last step.
    bool moveCapture = false;

    /// The step-response analysis's fields, the resonance check's, and the plot traces.
    StepResponseResult step;
    ResonanceResult resonance;
    AnalysisTraces traces;
    /// Peak-to-peak motion of the last step over the commanded step.
    double motion = 0;
};

} // namespace halvane
