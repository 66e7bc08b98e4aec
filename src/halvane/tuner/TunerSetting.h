#pragma once
// The tuner's twelve persisted settings, in the order of its public members.

namespace halvane {

enum class TunerSetting : int {
    FFTFiltLen,
    ResTrackingThreshDb,
    ResonLowThreshDb,
    KvDetuneMargin,
    StrokeMax,
    ResonHighFreqAmplAdj,
    StepResonStartRefCrossPct,
    ResonMinTrackAmplThresh,
    ResonMinAmplThresh,
    ResonLowMinAmplThresh,
    ResonThreshDb,
    StrokeMin,
};

inline constexpr int kTunerSettingCount = 12;

} // namespace halvane
