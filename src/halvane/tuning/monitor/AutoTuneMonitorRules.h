#pragma once
// What the auto-tune monitor shows and sets, without a window: its option boxes with
// their defaults and the two presets, its editors' parameters and settings, the
// run-state look, the tune-state and time texts, the result rows, where the scope
// graph's first cursor sits, the spectrum's scan, its log range and the colour of its
// resonance marker. The controller (AutoTuneMonitorController) and its plots apply
// them; the tests drive them as tables.

#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuner/TuningParam.h"

#include <QtCore/QString>
#include <QtGui/QColor>
#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace halvane::AutoTuneMonitorRules {

// ---------------------------------------------------------------------------
// Option boxes
// ---------------------------------------------------------------------------

/// What a preset does with a box.
enum class PresetMark { Unchanged, Clear, Tick };

/// One option box: its name, caption, the tuner option it writes (null for the two
/// unidirectional boxes, which write Unidirectional and StepDirPositive together), its
/// state at load and under the "Kv/Kp Test" and "Full Test" presets.
struct OptionBox {
    const char* name;
    const char* caption;
    bool TunerOptions::*option;
    bool loadDefault;
    PresetMark kvKpTest;
    PresetMark fullTest;
    /// What the box does, for its tool tip.
    const char* help;
};

/// The boxes: one for each tuning phase with an option, in the order of the phase list
/// and as its descriptor gives it (ticked at load and by "Full Test"), then the boxes of
/// the options that belong to no phase.
const std::vector<OptionBox>& optionBoxes();
/// The box of that name, or null.
const OptionBox* optionBox(const QString& name);
inline constexpr const char* kUniPositive = "chkUnidirectionalPos";
inline constexpr const char* kUniNegative = "chkUnidirectionalNeg";

/// The two unidirectional boxes after one of them was clicked: a box that is now
/// ticked clears the other.
struct Unidirectional {
    bool positive;
    bool negative;
};
Unidirectional clickUnidirectional(Unidirectional boxes, bool positiveClicked);
/// The tuner options the two boxes stand for.
void writeUnidirectional(Unidirectional boxes, TunerOptions& options);

// ---------------------------------------------------------------------------
// Editors and the window
// ---------------------------------------------------------------------------

/// The window's caption (also the title of its messages).
QString caption();

/// One gain editor: the node parameter it is bound to, its name and what it does.
struct GainEditor {
    int number;
    const char* name;
    const char* help;
};
inline constexpr std::size_t kGains = 8;
/// Kv, Kp-out, Ki-out, Knv, Kfv, Kfa, Kip, Kii (parameters 1, 296, 298, 10, 4, 5, 7, 8).
const std::array<GainEditor, kGains>& gainEditors();
/// The node parameter and field of the "Scope Sampling" editor.
inline constexpr int kScopeSamplingParam = TuningParam::HwCfg;

/// One threshold editor and the tuner setting it is bound to.
struct SettingEditor {
    const char* name;
    TunerSetting setting;
};
inline constexpr std::size_t kSettingEditors = 12;
const std::array<SettingEditor, kSettingEditors>& settingEditors();

/// The message of a "Save Tuning To XML" that failed, with the failure's description.
QString saveFailedText(const QString& why);
/// The message of a "Save Tuning To XML" that worked: the document's file (path; none known: no name).
QString savedText(const QString& path);

// ---------------------------------------------------------------------------
// Run state, tune state, time
// ---------------------------------------------------------------------------

/// How a run state shows: the state label's caption and background (the button face
/// when buttonFace is set) and the start button's caption.
struct RunStateLook {
    QString caption;
    bool buttonFace;
    QColor background;
    QString startCaption;
};
/// The look of a run state; nullopt for a state the monitor does not know (nothing changes).
std::optional<RunStateLook> runStateLook(int state);
/// The tuner's state text as the tune-state label shows it at binding: empty for a tuner
/// that names no state yet (": ").
QString tuneStateName(const QString& enumStr);
/// The tune-state label: the state text, then "(<percent>%) "; empty while the tuner
/// names no state.
QString tuneStateText(const QString& enumStr, int progressPct);
/// The tune-state label after the user's Stop ended a run: that it was the user's stop, and
/// where the run was (its last tune-state label; empty: none shown).
QString stoppedByUserText(const QString& lastRunState);
/// The elapsed time as a time of day, "HH:MM:SS" (starting again after a full day).
QString elapsedText(double elapsedSec);

// ---------------------------------------------------------------------------
// Result rows
// ---------------------------------------------------------------------------

inline constexpr int kResultRows = 12;
bool isResultRow(int index);
/// The trace line of a row index outside the table.
QString resultRowOutOfBounds();
/// What each row means (the rows' tool tips; the row names are the tuner's).
const std::array<const char*, kResultRows>& resultRowHelp();

// ---------------------------------------------------------------------------
// Scope data
// ---------------------------------------------------------------------------

/// Where the captured samples go on the scope graph.
struct ScopePlan {
    /// Samples 0 to lastShown are drawn (nothing when drawn is false: the ranges stay).
    bool drawn = false;
    int lastShown = -1;
    /// X of sample i is i * period - start.
    double start = 0;
    double xTo = 0;
    double yFrom = 0;
    double yTo = 0;
    /// Cursor 0, the point marker: shown when mark0 >= 0; the sample it sits on (none
    /// when no drawn sample reaches the mark).
    bool cursor0Shown = false;
    std::optional<int> cursor0Sample;
};
/// sampleCount records (indexes 0 to sampleCount - 1), the last one to show, the first
/// mark in ms, the sample period in ms and the scale.
ScopePlan planScope(std::size_t sampleCount, int lastIndex, double mark0, double samplePeriodMs,
                    double yScale);

// ---------------------------------------------------------------------------
// Spectrum
// ---------------------------------------------------------------------------

/// The spectrum as the graph draws it: bins 1 to N / 2 at k * binHz; the smallest
/// positive magnitude, the largest above 30 Hz, and the magnitude at the marked
/// frequency (its bin's frequency equal to markerHz).
struct SpectrumScan {
    double binHz = 0;
    std::size_t lastBin = 0;
    double lowest = 1e99;
    double highest = 1e-99;
    std::optional<double> markerAmplitude;
};
SpectrumScan scanSpectrum(const std::vector<double>& spectrum, double sampleRateHz, double markerHz);

/// The exponent an exponent box holds; nullopt for automatic ("0", or not a finite number).
std::optional<double> exponentOf(const QString& text);

/// The spectrum's Y range in decades and its number of grid divisions.
struct SpectrumRange {
    double yFrom;
    double yTo;
    long divisions;
    /// The data gave no range (no positive magnitude): the stored span was used.
    bool fellBack;
};
/// The exponent boxes' stored texts and span.
inline constexpr const char* kMinExpStored = "-4";
inline constexpr const char* kMaxExpStored = "-1";
SpectrumRange spectrumRange(double lowest, double highest, const QString& minExpText,
                            const QString& maxExpText);

/// The resonance marker's colour for the marked bin's amplitude: red above the minimum
/// resonance amplitude, green above the low-level minimum, blue below.
QColor markerColour(double amplitude, double minAmplThresh, double lowMinAmplThresh);

/// The colours of the graphs.
inline const QColor kTraceColour{0, 100, 240};
inline const QColor kFilteredSpectrumColour{240, 100, 0};
inline const QColor kMarkerRed{239, 0, 0};
inline const QColor kMarkerGreen{0, 239, 0};
inline const QColor kMarkerBlue{0, 0, 239};
/// The four cursors of the scope graph.
inline const std::array<QColor, 4> kScopeCursorColours{QColor(0, 239, 0), QColor(255, 0, 255),
                                                       QColor(0, 192, 255), QColor(40, 127, 40)};

} // namespace halvane::AutoTuneMonitorRules
