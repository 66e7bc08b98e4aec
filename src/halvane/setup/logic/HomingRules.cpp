/*
 * Holds the decisions and texts of homing as plain functions on values, so dialogs can ask them
 * without a node or a widget. They share no state and need no order of calls, but some must agree
 * with each other: offsetRunsCw with computeHomeOffset on the direction, and
 * switchOptionFromSources with sourcesOfSwitchOption on the option numbers. buildSummary draws on
 * several of them to put together the rich text and also reports whether a home is configured.
 */
#include "halvane/setup/logic/HomingRules.h"

#include "common/StringTable.h"

#include <QtCore/QStringList>
#include <cmath>

namespace halvane::homing {

namespace {

constexpr int kTextCcw = 18204;
constexpr int kTextCw = 18205;

/// The nearest whole number, halves to the even neighbour (the default rounding mode).
std::int64_t roundEven(double v) {
    // Halves go to the even side, so 2.5 gives 2 and 3.5 gives 4. The value must be finite, which
    // the callers test first.
    return static_cast<std::int64_t>(std::nearbyint(v));
}

const QString kLineEnd = QStringLiteral("\r\n");

} // namespace

bool offsetRunsCw(std::int64_t homingDirection, std::int64_t offsetDirection, bool hardStop) {
    // A hard stop always turns the offset back from the homing direction; for a switch,
    // offsetDirection 0 does the same. Homing direction 1 with offset direction 1 gives true for a
    // switch and false for a hard stop.
    const bool reversed = offsetDirection == 0 || hardStop;
    return (homingDirection == 1) != reversed;
}

QString offsetDirectionText(bool cw) {
    return common::LoadResString(cw ? kTextCw : kTextCcw);
}

std::int64_t smallOffsetThreshold(double countsPerRev) {
    if (!std::isfinite(countsPerRev)) return 0;
    // A quarter of a revolution, rounded first and then cut to a whole number: 4096 counts give
    // 1024, and 4002.5 gives 4002 and then 1000.
    return roundEven(countsPerRev) / 4;
}

bool smallOffsetWarning(bool hardStop, double offset, std::int64_t threshold) {
    // An offset equal to the threshold does not warn. With the threshold 0 that stands for an
    // unusable resolution, only negative offsets do.
    return hardStop && offset < static_cast<double>(threshold);
}

bool inputWarning(const InputUses& u) {
    // The warning is about sharing, so an input that is no home sensor never warns, however many
    // other uses it has.
    if (!u.homeSensor) return false;
    return u.attention || u.enable || u.limit || u.nodeStop || u.timerReset || u.trigger || u.torqueLimiter;
}

int switchOptionFromSources(const HomeSources& s) {
    // The order decides when several sources are set: B wins over A, and the inverted form over
    // the plain one. inputA together with notInputB gives 3.
    if (s.notInputB) return 3;
    if (s.inputB) return 2;
    if (s.notInputA) return 1;
    if (s.inputA) return 0;
    return -1;
}

HomeSources sourcesOfSwitchOption(int option) {
    HomeSources s;
    // Options 0 to 3 set exactly one source; any other number, such as -1, sets none and so
    // converts back to -1.
    s.inputA = option == 0;
    s.notInputA = option == 1;
    s.inputB = option == 2;
    s.notInputB = option == 3;
    return s;
}

QPair<int, int> homeSensorFlags(bool hardStop, int switchOption) {
    if (hardStop) return {0, 0};
    // The pair is input A, then input B, and both polarities of an input count alike: option 3
    // gives {0, 1}. Without a valid option both are 0.
    return {(switchOption == 0 || switchOption == 1) ? 1 : 0, (switchOption == 2 || switchOption == 3) ? 1 : 0};
}

TargetEnabling targetEnabling(std::int64_t operationalMode, bool editAllowed, bool changeOfInputSelected) {
    const bool stepDir = operationalMode == 11;
    TargetEnabling e;
    e.changeOfInput = !stepDir && editAllowed;
    e.hardStop = editAllowed;
    // The switches need the change-of-input target to be both selected and available; a selection
    // left over in mode 11 does not open them.
    e.switches = !stepDir && changeOfInputSelected && e.changeOfInput;
    e.stepAndDirVisible = stepDir;
    e.stepAndDirEnabled = editAllowed;
    return e;
}

bool opensWithHardStop(std::int64_t homingType, std::int64_t operationalMode) {
    // Mode 11 forces the hard stop choice, since targetEnabling offers no change of input there.
    return homingType == 1 || operationalMode == 11;
}

std::int64_t computeHomeOffset(double offset, std::int64_t homingDirection, std::int64_t homingType,
                               std::int64_t offsetDirection) {
    std::int64_t signedOffset = std::isfinite(offset) ? roundEven(offset) : 0;
    // The two sign changes can cancel out: 100 with homing direction 0, type 0 and offset
    // direction 1 becomes -100 and then 100. For types 0 and 1 a positive offset ends up negative
    // exactly when offsetRunsCw says clockwise, so a change to one rule needs the same change in
    // the other.
    if (homingDirection == 0) signedOffset = -signedOffset;
    if (homingType == 0 && offsetDirection != 0) signedOffset = -signedOffset;
    return signedOffset;
}

QString inputConditionText(const QString& fieldName) {
    // "Not Input B" becomes "Input B turns off" and then "B Input turns off"; "Input A" becomes "A
    // Input turns on". The name is copied first because remove changes the string it works on.
    QString text = fieldName.contains(QStringLiteral("Not"))
                       ? QString(fieldName).remove(QStringLiteral("Not ")) + QStringLiteral(" turns off")
                       : fieldName + QStringLiteral(" turns on");
    if (fieldName.contains(QStringLiteral("Input B")))
        text.replace(QStringLiteral("Input B"), QStringLiteral("B Input"));
    else
        text.replace(QStringLiteral("Input A"), QStringLiteral("A Input"));
    return text;
}

QString summaryBulletPrefix() {
    return QStringLiteral("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                          "\\sa90\\fi-220\\li220\\f0\\fs16 ");
}

QString formatGrouped(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    const std::int64_t whole = static_cast<std::int64_t>(std::round(v));
    QString digits = QString::number(whole < 0 ? -whole : whole);
    // Commas go in from the right, so earlier insertions do not shift later positions: 1234567
    // becomes 1234,567 and then 1,234,567. Stopping at 0 avoids a leading comma, and the sign is
    // added afterwards so that it is not counted as a digit.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, QLatin1Char(','));
    return whole < 0 ? QStringLiteral("-") + digits : digits;
}

Summary buildSummary(const SummaryInput& in) {
    Summary out;
    const QString bullet = summaryBulletPrefix();
    const QString lineEnd = QStringLiteral("\\par") + kLineEnd;
    QString rtf = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 "
                                 "Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}") +
                  kLineEnd + QStringLiteral("\\viewkind4\\pard\\slmult1") + QStringLiteral("\\ql\\fs18");

    // Target.
    QString target;
    if (in.homingType == 1) {
        target = QStringLiteral("Hardstop (%1% of max trq)")
                     .arg(std::isfinite(in.hardStopTorque) ? QString::number(std::round(in.hardStopTorque), 'f', 0)
                                                           : QStringLiteral("0"));
    } else if (in.hasSources) {
        QStringList conditions;
        for (const auto& source : in.sources)
            if (source.second == 1) conditions << inputConditionText(source.first);
        // No active source means there is no target. The text then depends on whether the user
        // could set one, and configured turns false, which buttonStates takes as a condition for
        // the start button.
        if (conditions.isEmpty()) {
            target = in.editAllowed ? QStringLiteral("Set Target using Homing Setup")
                                    : QStringLiteral("*** Error: No Home Configured ***");
            out.configured = false;
        } else {
            target = conditions.join(QStringLiteral(" or "));
        }
    } else {
        target = QStringLiteral("Switch");
    }
    rtf += bullet + QStringLiteral("Homing Target: ") + target + lineEnd;
    rtf += bullet + QStringLiteral("Homing Direction: ") + in.homingDirectionText + lineEnd;
    for (const auto& line : {in.velocity, in.acceleration}) {
        // Velocity and acceleration are optional, and a missing one leaves out its whole bullet.
        if (!line) continue;
        rtf += bullet + line->description + QStringLiteral(": ") + line->text;
        if (!line->unit.isEmpty()) rtf += QLatin1Char(' ') + line->unit;
        rtf += lineEnd;
    }
    rtf += bullet + QStringLiteral("Offset from Homing Target: ") + formatGrouped(in.offset) +
           QStringLiteral(" counts ") +
           offsetDirectionText(offsetRunsCw(in.homingDirection, in.offsetDirection, in.homingType == 1)) + lineEnd;
    rtf += QStringLiteral("}") + kLineEnd;
    out.rtf = rtf;
    return out;
}

ButtonStates buttonStates(const ButtonInputs& in) {
    // Any homing value other than 0 or 1 counts as neither running nor idle, which leaves only
    // goHome possible, because that one looks at homingWas instead.
    const bool running = in.homing == 1;
    const bool idle = in.homing == 0;
    const bool done = in.homingWas == 1;
    ButtonStates b;
    b.cancel = in.active && running && in.edit;
    b.start = in.active && idle && in.edit && in.configured && in.ready;
    b.simulate = in.active && running && in.edit;
    b.goHome = in.active && done && in.edit && in.ready;
    b.setThisAsHome = in.active && idle && in.edit;
    b.setup = in.active && idle;
    return b;
}

bool targetWarning(std::int64_t atHome, std::int64_t homing, std::int64_t homingWas) {
    return atHome == 1 && homing == 0 && homingWas == 0;
}

QString homingEndText(const HomingEnd& end) {
    if (end.homed) return {};
    // The alerts that stop a homing move, the likeliest cause first.
    static const struct {
        const char* alert;
        const char* why;
    } causes[] = {
        {"Soft Limit Exceeded", "the motor reached a software position limit"},
        {"Limit Switch activated", "a limit switch stopped the motor"},
        {"Tracking Error Limit", "the tracking error limit was exceeded and the motor was disabled"},
        {"User Stop", "the motor was stopped"},
    };
    QString why;
    // The first match wins, so with both "Soft Limit Exceeded" and "User Stop" latched the text
    // names the soft limit.
    for (const auto& c : causes) {
        const QString alert = QString::fromLatin1(c.alert);
        if (end.alertsLatched.contains(alert)) {
            why = QString::fromLatin1(c.why) + QStringLiteral(" (") + alert + QLatin1Char(')');
            break;
        }
    }
    // Reached without a known alert. A cancel is reported before the disabled state is looked at,
    // but a latched alert takes precedence over both.
    if (why.isEmpty()) {
        if (end.cancelled) return QStringLiteral("Homing was cancelled; the motor has no home.");
        if (!end.enabled)
            why = QStringLiteral("the motor was disabled");
        else
            why = QStringLiteral("the motor stopped before it found the home target");
    }
    return QStringLiteral("Homing failed: ") + why + QLatin1Char('.');
}

} // namespace halvane::homing
