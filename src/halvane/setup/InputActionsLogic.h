#pragma once
// The rules of the input actions dialog and the three dialogs it opens (limit
// switches, node stop, conditional torque limiting), as plain functions that
// tests drive without a window: which flags attaching brings into line, what is
// enabled, the warnings, the limit-switch choices and summary, the form-shrink
// arithmetic, the stop-style choice, the torque-limit rows and their bits.

#include <QtCore/QString>
#include <array>
#include <cstdint>
#include <vector>

namespace halvane::inputactions {

/// The four source fields of parameters 401 to 404 ("Input A", "Not Input A",
/// "Input B", "Not Input B"), each 0 or 1.
struct Sources {
    bool inA = false;
    bool notA = false;
    bool inB = false;
    bool notB = false;
    bool forInput(char input) const { return input == 'A' ? (inA || notA) : (inB || notB); }
    bool any() const { return inA || notA || inB || notB; }
};

// ---------------------------------------------------------------------------
// Input actions dialog
// ---------------------------------------------------------------------------

/// The rows of the dialog.
enum Row { RowNodeStop = 0, RowTorque = 1, RowTrigger = 2, RowLimit = 3 };

/// The node's state that attaching brings the 413 flags in line with.
struct AlignState {
    std::int64_t limitSwitchMode = 0;
    bool inPositiveLimit = false, inNegativeLimit = false;
    Sources pos403, neg404;
    bool advanced = false;
    bool plusFoldback = false, minusFoldback = false;
    Sources pos401, neg402;
    bool aIsTrqLim = false, bIsTrqLim = false;
};

/// One field write of parameter 413: its name and the value.
struct FlagWrite {
    QString field;
    int value = 0;
    bool operator==(const FlagWrite& o) const { return field == o.field && value == o.value; }
};

/// The writes attaching makes to the 413 flags, in their order.
std::vector<FlagWrite> alignmentWrites(const AlignState& s);

/// The four 413 flags a tick writes for one input, in the order Limit, Torque,
/// Trigger, Node Stop, from the input's four boxes (indexed by Row).
std::vector<FlagWrite> tickWrites(char input, const std::array<bool, 4>& ticked);

/// What decides the enabling of the action check boxes.
struct EnablingState {
    std::int64_t operationalMode = 0;
    bool advanced = false;
    bool canEdit = false;
    std::array<bool, 4> tickedA{}, tickedB{};
};
/// The step-and-direction mode: the inputs are unavailable for other actions.
constexpr std::int64_t kStepAndDirMode = 11;

/// Whether the box of row for input ('A' or 'B') is enabled: nothing in
/// step-and-direction mode; rows 0 and 2 are exclusive between the inputs;
/// rows 1 and 2 only on an advanced model.
bool checkBoxEnabled(const EnablingState& s, char input, int row);

/// The warning icon of one input: it has a function shown here and one that is not.
bool inputWarning(bool shownFunction, bool otherFunction);

/// The warning icon's tool tip for an input: text 18815 with "XX" replaced.
QString warningTip(char input);

// ---------------------------------------------------------------------------
// Limit switch dialog
// ---------------------------------------------------------------------------

/// The polarity list index of an input: 0 nothing chosen, 1 "Turns on", 2 "Turns off".
int limitPolarityIndex(char input, const Sources& pos403, const Sources& neg404, bool inPos, bool inNeg);
/// The direction option of an input: -1 none, 0 CCW (+), 1 CW (-); an input that
/// is a source of both limits shows CCW (+).
int limitDirectionOption(char input, const Sources& pos403, const Sources& neg404, bool inPos, bool inNeg);
/// The summary sentence of an input (empty for another name or nothing chosen).
QString limitSummary(const QString& name, int directionOption, int polarityIndex);
/// Both inputs are limit sensors and stop the same direction.
bool sameDirectionWarning(bool aIsLimit, bool bIsLimit, int dirA, int dirB);

/// The layout taken when the limit switch form loads (twips).
struct SummaryLayout {
    int formHeight = 0;
    int frameHeight = 0;
    int bLabelTop = 0;
    int okTop = 0;
    int aLabelTop = 0;
    int bLabelHeight = 0;
};
/// Where the summary controls go for the inputs that have a sentence.
struct SummaryPlacement {
    bool frameVisible = true, aVisible = true, bVisible = true;
    int formHeight = 0, frameHeight = 0, bLabelTop = 0, okTop = 0;
    bool operator==(const SummaryPlacement&) const = default;
};
SummaryPlacement summaryPlacement(const SummaryLayout& l, bool showA, bool showB);

/// The fields the limit switch dialog's OK sets (after clearing all ten).
struct LimitChoice {
    bool isLimit = false;
    int direction = -1; ///< 0 CCW (+), 1 CW (-)
    int polarity = 0;   ///< 1 "Turns on", 2 "Turns off"
};
/// The first message of the OK check, empty when the choices are complete.
QString limitChoiceComplaint(const LimitChoice& a, const LimitChoice& b);
/// The (parameter, field) pairs OK sets to 1 for one input, in order.
std::vector<std::pair<int, QString>> limitSetFields(char input, const LimitChoice& c);
/// "Limit Switch Mode" after OK.
std::int64_t limitSwitchModeAfterOk(std::int64_t mode, bool anyLimit);

// ---------------------------------------------------------------------------
// Node stop dialog
// ---------------------------------------------------------------------------

/// The option a "Stop Style" value selects: 0, 1 or 4, or -1 for none.
int stopStyleOption(std::int64_t stopStyle);
/// A list index as the value OK writes (0 or 1); -1 (an unknown stored value) gives -1: not written.
int comboWriteValue(int listIndex);

// ---------------------------------------------------------------------------
// Conditional torque limiting
// ---------------------------------------------------------------------------

enum TrqDirection { DirNone = -1, DirCcw = 0, DirCw = 1, DirBoth = 2 };
/// One condition row as the dialog shows it.
struct TrqRow {
    int limit = -1;     ///< -1 nothing shown, 0 "Limit", 1 "Don't Limit"
    int direction = -1; ///< TrqDirection
    int input = -1;     ///< rows 4, 5: -1 none, 0 "Turns On", 1 "Turns Off"
    bool operator==(const TrqRow&) const = default;
};
struct TrqRows {
    std::array<TrqRow, 6> rows{};
    int atPos = 0; ///< 0 ">", 1 "<="
    bool operator==(const TrqRows&) const = default;
};
constexpr int kTrqRows = 6;
/// The row's bit; rows 4 and 5 by their input state (0 for another row).
std::uint32_t conditionMask(int row, int inputState = 0);
/// The name of a row in the complaints.
QString conditionName(int row);
/// The rows from the node values 564, 565, 550 and the two torque-limiter flags.
TrqRows rowsFromBits(std::uint32_t ccw564, std::uint32_t cw565, std::uint32_t v550, bool aIsTrqLim,
                     bool bIsTrqLim);
/// The complaints of OK, joined by CR LF (empty: none).
QString trqComplaints(const TrqRows& r);
/// One bit operation of OK (a read and a write of a node value).
struct BitOp {
    int number = 0;
    std::uint32_t mask = 0;
    bool on = false;
    bool operator==(const BitOp&) const = default;
};
/// OK's bit operations after 564 and 565 are zeroed, in order (550 and 545 included).
std::vector<BitOp> trqBitOps(const TrqRows& r);
/// The whole-number reading of a node value (halves to even); throws on overflow.
std::uint32_t wholeValue(double v);

/// The row layout in twips.
struct TrqLayoutIn {
    bool shortForm = false;
    bool stepAndDir = false;
    int rowHeight = 0;
    int labelHeight = 0;
    int limitsFrameHeight = 0;
};
struct TrqLayout {
    std::array<int, 6> rowTop{};
    std::array<bool, 6> rowVisible{};
    bool labelVisible = false;
    int labelTop = 0;
    int limitsFrameTop = 0;
    int outerFrameHeight = 0;
    int buttonTop = 0; ///< in the window; the outer frame starts at outerFrameTop
    int windowHeight = 0;
    bool operator==(const TrqLayout&) const = default;
};
TrqLayout trqLayout(const TrqLayoutIn& in, int outerFrameTop);

} // namespace halvane::inputactions
