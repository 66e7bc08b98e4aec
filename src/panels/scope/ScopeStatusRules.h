#pragma once
// The rules behind the scope panel's motor-status displays, apart from any
// widget: online-state colours, the status lights' hold and fade, the shutdown
// text, the input captions and input-function texts, the RMS bar and its peak
// marker, the position readout by operating mode and the cursor difference.
// The panel applies their results to its controls; tests drive them directly.

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>

namespace panels::scopepanel {

// ---- online state ------------------------------------------------------------

struct LabelColours {
    QColor back;
    QColor fore;
    bool operator==(const LabelColours&) const = default;
};

/// The system colours of button faces and button texts (the application palette).
QColor faceColour();
QColor buttonTextColour();

/// Back and text colour of the online label for a node state code.
LabelColours onlineColours(int nodeState);

/// What the online label shows without a node to ask: "Starting" while the
/// network starts, "No Comm" when a port was found, else "Unconnected".
struct OfflineDisplay {
    QString text;
    LabelColours colours;
};
OfflineDisplay offlineDisplay(bool initializing, bool foundExar);

// ---- status lights -----------------------------------------------------------

/// One status light: shown while its condition holds, then held HoldTicks more
/// ticks in the face colour before it hides.
struct HeldLight {
    static constexpr int HoldTicks = 50;
    enum class Paint { Unchanged, Active, Fading };

    bool changed = false; ///< the field reported a change since the last tick
    std::int16_t hold = 0;

    /// The part of a tick before the countdown: returns how to paint the label and
    /// whether it is to be shown; anyActive is set when the light counts as active.
    Paint beforeCountdown(bool on, bool& show, bool& anyActive);
    /// The countdown: false when the label is to be hidden now.
    bool countdown(bool& anyActive);
};

// ---- shutdown text -------------------------------------------------------------

struct AlertField {
    QString name;
    std::int64_t value = 0;
    QString description;
};

/// The shutdown label's text for the alert register's fields in register order:
/// the active fields other than the move-only ones, each by its description
/// without the explanation after the last " - " (the field's name when the
/// description is empty), joined by ", ". Empty when nothing is shown.
QString shutdownText(const QList<AlertField>& fields);

// ---- input captions ------------------------------------------------------------

struct InputCaptions {
    QString inA, inB, chartA, chartB;
    bool operator==(const InputCaptions&) const = default;
};
/// The captions of inputs A and B and of their strip-chart rows. Operating mode
/// 11 is the pulse input: step and direction (stepFormat 0) or quadrature.
InputCaptions inputCaptions(std::int64_t opMode, std::int64_t stepFormat, std::int64_t invertDir, std::int64_t inA);

// ---- input-function texts ------------------------------------------------------

/// The fields "Input A"/"Not Input A" (or B) of one of the registers 400 to 404.
struct InputSense {
    std::int64_t on = 0;  ///< the function acts when the input turns on
    std::int64_t off = 0; ///< the function acts when the input turns off
};

struct InputFunctionRegisters {
    std::optional<InputSense> atHome;      ///< parameter 400
    std::optional<InputSense> trqLimPos;   ///< parameter 401
    std::optional<InputSense> trqLimNeg;   ///< parameter 402
    std::optional<InputSense> inLimPos;    ///< parameter 403
    std::optional<InputSense> inLimNeg;    ///< parameter 404
};

/// The text of a string id, or none when the table has no text for it.
using TextLookup = std::function<std::optional<QString>(int id)>;

/// The tool tip of an input's "?" mark: the texts of its function bits (string
/// 7250 + bit) joined by "; ", with "#pol#" and "#dir#" filled in from the
/// registers. A bit whose text is missing, or whose limit registers the node
/// lacks, is left out; the other bits keep their texts.
QString buildInputWarningText(std::uint16_t functionBits, const InputFunctionRegisters& regs,
                              const TextLookup& text);

// ---- RMS -----------------------------------------------------------------------

struct RmsBar {
    std::int64_t percent = 0; ///< the level rounded down: the caption's number
    int barValue = 0;         ///< the same held inside the bar's 0..100
    QString caption;          ///< e.g. "57%"
    QColor colour;
};
/// The RMS bar for the fast and (when the node has it) slow level in percent.
RmsBar rmsBar(double fast, double slow);

/// The peak marker's inset from each end of the bar, in twips, for a line
/// borderWidth pixels wide.
int rmsMarkerInset(int borderWidthPixels, double twipsPerPixel);
/// The marker's x in twips: bar left + inset + (width − 2 inset) × peak / 100.
double rmsMarkerX(double barLeft, double barWidth, int inset, double peak);

// ---- position readout ----------------------------------------------------------

struct PositionRule {
    bool shown = false;
    bool zeroable = false;
    bool operator==(const PositionRule&) const = default;
};
/// Whether the position readout shows, and may be zeroed, in an operating mode (by its text).
PositionRule positionRule(const QString& modeText);

// ---- cursor difference --------------------------------------------------------

/// The difference of the values at the two cursors, written only when one of
/// them changed; "[n/a]" while either cursor has no value.
struct CursorDifference {
    // None yet: the first pair is always written, also 0 and 0 (the label starts
    // empty or "[n/a]" and would otherwise keep that over two zero values).
    double lastX1 = std::numeric_limits<double>::quiet_NaN();
    double lastX2 = std::numeric_limits<double>::quiet_NaN();
    /// The caption to write this tick, or none when the label keeps its text.
    /// format is the acquisition's number format (empty: general format).
    std::optional<QString> step(std::optional<double> x1, std::optional<double> x2, const QString& format);
};

// ---- helpers -------------------------------------------------------------------

/// Rounds to the nearest whole number, halves to the even one.
std::int64_t roundHalfEven(double v);
/// The unit text of a velocity as the panel shows it: every "/sec" written "/s".
QString velocityUnit(QString unit);

} // namespace panels::scopepanel
