#pragma once
// The rules of the homing windows that need no window and no node: the offset
// direction, the small-offset threshold and warning, the warning icons of the two
// inputs, the switch option a node's home-target sources select, the enabling in
// step-and-direction mode, the signed offset, the settings summary and the
// enabling of the homing panel's buttons. The windows feed them what they read
// from the node and show what comes back; the tests drive them by table.

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>
#include <optional>

namespace halvane::homing {

// ---- homing setup -----------------------------------------------------------

/// The offset move runs clockwise ("CW (-)") rather than counter-clockwise: R is an offset
/// direction of 0 or a hard-stop target; the result is (Homing Direction is 1) xor R.
bool offsetRunsCw(std::int64_t homingDirection, std::int64_t offsetDirection, bool hardStop);
/// "CW (-)" or "CCW (+)" from the string table.
QString offsetDirectionText(bool cw);

/// A quarter of the counts per revolution: rounded to the nearest whole number (halves to
/// the even neighbour), then divided by 4 with the remainder dropped.
std::int64_t smallOffsetThreshold(double countsPerRev);
/// The small-offset warning: a hard-stop target and an offset below the threshold (signed).
bool smallOffsetWarning(bool hardStop, double offset, std::int64_t threshold);

/// The functions of one input in the input-function register.
struct InputUses {
    bool homeSensor = false;
    bool enable = false;
    bool timerReset = false;
    bool attention = false;
    bool limit = false;
    bool nodeStop = false;
    bool trigger = false;
    bool torqueLimiter = false;
};
/// The input is the home sensor and has another function as well.
bool inputWarning(const InputUses& uses);

/// The sources of the home target, as the node's fields give them.
struct HomeSources {
    bool inputA = false;
    bool notInputA = false;
    bool inputB = false;
    bool notInputB = false;
};
/// The switch option (0 A on, 1 A off, 2 B on, 3 B off) the sources select, first match
/// Not Input B, Input B, Not Input A, Input A; -1 for none.
int switchOptionFromSources(const HomeSources& s);
/// The sources the switch option stands for (all off for -1).
HomeSources sourcesOfSwitchOption(int option);
/// The home-sensor flags of the input-function register for a target and switch option:
/// both off for a hard stop, otherwise the input of the option (1, never -1).
QPair<int, int> homeSensorFlags(bool hardStop, int switchOption);

/// Enabling of the target and switch options.
struct TargetEnabling {
    bool changeOfInput = false;  ///< target option 0 and its label
    bool hardStop = false;       ///< target option 1 and its label
    bool switches = false;       ///< the four switch options
    bool stepAndDirVisible = false;
    bool stepAndDirEnabled = false;
};
/// Step and direction (operational mode 11) takes inputs A and B: change of input is not
/// offered; the switches follow a selected and offered change-of-input target.
TargetEnabling targetEnabling(std::int64_t operationalMode, bool editAllowed, bool changeOfInputSelected);
/// The target the dialog opens with: hard stop for homing type 1 or step and direction.
bool opensWithHardStop(std::int64_t homingType, std::int64_t operationalMode);

// ---- homing panel -----------------------------------------------------------

/// The signed offset of the offset move (positive is "CCW (+)"): the offset rounded to a
/// whole number, negated for Homing Direction 0, negated again for a change-of-input target
/// with Homing Offset Direction not 0.
std::int64_t computeHomeOffset(double offset, std::int64_t homingDirection, std::int64_t homingType,
                               std::int64_t offsetDirection);

/// "A Input turns on" for "Input A", "B Input turns off" for "Not Input B", ...
QString inputConditionText(const QString& fieldName);

/// One line of a parameter: description, value text and unit text.
struct ValueLineData {
    QString description;
    QString text;
    QString unit;
};

/// What the summary shows.
struct SummaryInput {
    std::int64_t homingType = 0;
    double hardStopTorque = 0;          ///< display value of 366
    bool hasSources = true;             ///< the node has parameter 400
    QList<QPair<QString, std::int64_t>> sources; ///< 400's fields in dictionary order
    QString homingDirectionText;        ///< value text of "Homing Direction"
    std::int64_t homingDirection = 0;
    std::int64_t offsetDirection = 0;
    std::optional<ValueLineData> velocity;      ///< 246
    std::optional<ValueLineData> acceleration;  ///< 344
    double offset = 0;                  ///< display value of 258
    bool editAllowed = false;
};
struct Summary {
    QString rtf;
    bool configured = true;
};
Summary buildSummary(const SummaryInput& in);

/// The bullet paragraph that starts each summary line.
QString summaryBulletPrefix();
/// A whole number with thousands separators ("#,##0"), rounded half away from zero.
QString formatGrouped(double v);

/// What the buttons of the panel show.
struct ButtonStates {
    bool cancel = false;
    bool start = false;
    bool simulate = false;
    bool goHome = false;
    bool setThisAsHome = false;
    bool setup = false;
};
struct ButtonInputs {
    bool active = false;
    std::int64_t homing = 0;     ///< 181 "Homing"
    std::int64_t homingWas = 0;  ///< 181 "Homing was..."
    bool edit = false;
    bool configured = false;
    bool ready = false;          ///< a node attached and its state 3
};
ButtonStates buttonStates(const ButtonInputs& in);

/// The home target is already true before homing: the warning of the panel.
bool targetWarning(std::int64_t atHome, std::int64_t homing, std::int64_t homingWas);

/// How a homing run ended, as the panel saw it.
struct HomingEnd {
    bool homed = false;           ///< 181 "Homing was..." after the run
    bool cancelled = false;       ///< the user pressed Cancel Homing during the run
    bool enabled = true;          ///< the drive is still enabled
    QStringList alertsLatched;    ///< alerts of 175 the node latched during the run
};
/// The line the panel shows after a run that found no home ("Homing failed: " and why, or
/// that it was cancelled); empty after a completed run.
QString homingEndText(const HomingEnd& end);

} // namespace halvane::homing
