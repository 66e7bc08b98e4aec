#pragma once
// The last capture and what the analyses found in it: the values the phases judge
// by, the tuning log writes on every line and the result rows post. The
// measurement work (the capture's BufferComplete handling, the sample statistics,
// the step-response and resonance analyses) fills them; until it does they hold
// their starting values.

#include "netlib/api/AcqSampleRec.h"

#include <QtCore/QString>
#include <vector>

namespace halvane {

struct CaptureResults {
    // The captured buffer of trace 1 and the monitor it was taken through.
    std::vector<netlib::AcqSampleRec> samples;
    int sampleUB = 0;
    QString monVarName, monUnitText;
    double monGain = 0;

    // What to do with the next buffer.
    bool analyzeStep = false;
    bool resonCheckPending = false;
    bool stopStimAfterCapture = false;

    // Step response.
    double refPosn = 0;
    double settlingTime = 0;
    double refCrossTime = 0;
    double crossTime1 = 0, crossTime2 = 0, crossTime3 = 0;
    double os1Ampl = 0, os2Ampl = 0, prevOS1Ampl = 0;
    int numOS = 0;
    bool ringing = false;
    bool trqSatAtStart = false, trqSatAtRef = false;
    /// Peak-to-peak motion of the last step over the commanded step.
    double motion = 0;

    // Resonance.
    bool resonating = false;
    double resonLvl = 0, resonLowLvl = 0, resonFreq = 0, resonAmpl = 0, resonFIR = 0;

    // Spectra and filtered traces for the plots, and whether they hold new data.
    std::vector<double> fftMag, filtered1, filtered2;
    bool fftReady = false, filtered1Ready = false, filtered2Ready = false;
};

} // namespace halvane
