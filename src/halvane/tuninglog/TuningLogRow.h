#pragma once
// The values of one line of the tuning log, as the tuner holds them; the log
// turns them into the line's 56 fields. A node value that could not be read is
// left empty (its field stays empty).

#include <QtCore/QString>
#include <optional>

namespace halvane {

struct TuningLogRow {
    int iteration = 0;
    double elapsedMs = 0;
    QString userId, motorFileName, fwVersion, modelString;
    QString majorState, minorState;
    // Results of the last analyses and tests.
    double settlingTime = 0, refPosn = 0;
    int numOS = 0;
    bool ringing = false, trqSatAtStart = false, trqSatAtRef = false;
    double os1Ampl = 0, os2Ampl = 0;
    double resonFreq = 0, resonLvl = 0, resonLowLvl = 0, resonAmpl = 0, resonFIR = 0, refCrossTime = 0;
    bool kvAtMax = false, resonating = false;
    double motion = 0;
    // Gains and node values.
    std::optional<double> kv, kpOut, kiOut, kpZero, kiZero, knv, kfa, kfv, kfj, kip, kii, kr, trqLim, trqBias,
        posnCmd, rmsLvl;
    // Settings (second views).
    std::optional<double> resonThreshDb, resonMinAmplThresh, resonLowMinAmplThresh, stepResonStartRefCrossPct,
        resonLowThreshDb, fftFiltLen, resonHighFreqAmplAdj, kvDetuneMargin, resTrackingThreshDb,
        resonMinTrackAmplThresh;
};

} // namespace halvane
