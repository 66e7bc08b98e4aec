/*
 * Decides from plain inputs which controls are live and what the panel shows, touching no widget
 * or node and keeping no state between calls. enableRules settles the stimulus permission first
 * and passes it to motionButtons; called alone, motionButtons relies on the permission the caller
 * kept from the last pass.
 */
#include "panels/motor/MotorPanelRules.h"

#include "common/StringTable.h"

#include <cmath>

namespace panels::motor {

bool knownStimType(int type) {
    return type >= 0 && type <= 11 && type != 4;
}

EnableOutputs enableRules(const EnableInputs& in) {
    EnableOutputs out;
    // Carried over so that a detached panel or a node without a generator keeps the last
    // permission.
    out.stimAllowed = in.previousStimAllowed;
    if (!in.attached) return out; // every input control disabled
    if (in.generator) out.stimAllowed = in.S && knownStimType(in.stimType) && in.fullAccess;
    const bool idle = in.runMode == 0;
    const int t = in.stimType;
    // These types lock their editors during a run: type 6 with runMode 1 gets no amplitude, period
    // or limits, while type 0 keeps amplitude and period.
    const bool moveType = t == 5 || t == 6 || t == 7 || t == 9 || t == 10 || t == 11;

    out.commands = in.S && in.fullAccess;
    out.sculptChoices = in.S && in.someAccess;
    out.sculptEditors = in.sculptTypeBound ? (in.S && in.sculptType != 0) : in.S;
    const MotionButtons buttons = motionButtons(in, out.stimAllowed);
    out.jog = buttons.jog;
    out.jogEditors = in.motion && in.S && in.generator && out.stimAllowed;
    if (in.generator) {
        if (t == 4)
            out.amplitude = false;
        else if (moveType)
            out.amplitude = idle && out.stimAllowed;
        else
            out.amplitude = out.stimAllowed;

        if (t == 4 || t == 5 || t == 9)
            out.period = false;
        else if (moveType)
            out.period = idle && out.stimAllowed;
        else
            out.period = out.stimAllowed;

        out.limits = moveType && idle && out.stimAllowed;
    }
    out.move = buttons.move;
    out.stop = buttons.stop;
    out.stopBox = buttons.stopBox;
    out.other = in.S;
    return out;
}

MotionButtons motionButtons(const EnableInputs& in, bool stimAllowed) {
    MotionButtons out;
    if (!in.generator) return out;
    const bool motionReady = in.nodeState == 3 && !in.motionBlocked;
    out.jog = in.motion && in.S && stimAllowed && motionReady && in.homing == 0;
    const bool idle = in.runMode == 0;
    const int t = in.stimType;
    const bool ready = in.enableReq && !in.motionBlocked;
    // No test of S here: it comes in through stimAllowed, which the enabling pass computes with S.
    out.move = in.homing == 0 && ready && stimAllowed && in.fullAccess && idle;
    // Types 5 and 9 can be stopped even at runMode 0, type 6 only once runMode is not 0.
    out.stop = in.S && in.homing == 0 && (t == 5 || t == 9 || !idle) && stimAllowed && ready;
    out.stopBox = out.stop && t != 5 && t != 9;
    return out;
}

bool diagWarningShown(int diagPortMode, bool fullAccess) {
    return (diagPortMode == 0 && !fullAccess) || (diagPortMode == 1 && fullAccess);
}

bool torqueOverride(const OverrideInputs& in) {
    if (in.ampDisabled != 0) return false;
    bool on = in.foldbackPos == 1 || in.foldbackNeg == 1;
    const bool differ = in.trqLim != in.hardStopTrqLim;
    return on || (in.homing == 1 && differ);
}

bool warnTriangleShown(long long limitSwitchMode, long long wasHomed) {
    // Only the bit of value 4 counts: mode 6 has it, mode 3 does not.
    return (limitSwitchMode & 4) != 0 && wasHomed == 0;
}

QString internalJerkModeText(double internalTime) {
    // One decimal, halves to the even digit (2.25 -> 2.2, 2.35 -> 2.4); the
    // decimal text of the value decides, not its binary neighbour.
    const double scaled = internalTime * 10.0;
    double r = std::nearbyint(scaled); // default rounding mode: to nearest, ties to even
    const double frac = scaled - std::floor(scaled);
    // A product just beside the half still counts as one: 23.4999999999 has the odd floor 23 and
    // becomes 24, so the text ends in 2.4.
    if (std::fabs(frac - 0.5) < 1e-9) {
        const double down = std::floor(scaled);
        r = std::fmod(down, 2.0) == 0 ? down : down + 1;
    }
    return common::LoadResString(4084) + QStringLiteral(" ") + QString::number(r / 10.0, 'g', 15);
}

} // namespace panels::motor
