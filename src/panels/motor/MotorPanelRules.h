#pragma once
// The motor panel's decisions as plain functions of their inputs, so each rule
// can be checked on its own: which controls the enabling rules allow, the
// diagnostic-port warning, the torque-limit override, the software-limit
// triangles and the text of a jerk mode that the node does not offer.

#include <QtCore/QString>

namespace panels::motor {

struct EnableInputs {
    bool S = false;            ///< the state the host gave (Enabled)
    bool attached = false;     ///< a network object and a node are attached
    bool fullAccess = false;   ///< lock level >= 2
    bool someAccess = false;   ///< lock level >= 1
    bool generator = false;    ///< the node has a move generator
    bool motion = false;       ///< the node has a motion interface
    int stimType = 0;
    double runMode = 0;        ///< the generator's RunMode value (0 idle)
    int nodeState = 0;
    bool motionBlocked = false;
    bool enableReq = false;
    long long homing = 0;      ///< "Homing" of parameter 181
    bool sculptTypeBound = false;
    long long sculptType = 0;  ///< "Type" of parameter 207
    bool previousStimAllowed = false; ///< kept when there is no generator
};

struct EnableOutputs {
    bool stimAllowed = false;
    bool commands = false;       ///< enableCmd, clearAlertsCmd, trqLimitTxt
    bool sculptChoices = false;  ///< sculptModeCombo, sculptTypeOpt
    bool sculptEditors = false;  ///< sculptAttackTxt, sculptLunfarTxt
    bool jog = false;            ///< jogCmd (0..3)
    bool jogEditors = false;     ///< jogVelocityTxt, jogAccelTxt
    bool amplitude = false;
    bool period = false;
    bool limits = false;         ///< stimVelLimitTxt, stimAccLimitTxt
    bool move = false;           ///< moveCmd (0, 1)
    bool stop = false;           ///< stopCmd (0)
    bool stopBox = false;
    bool other = false;          ///< any other input control
};

/// The motion buttons: jogging and the move generator's Move and Stop.
struct MotionButtons {
    bool jog = false;     ///< jogCmd (0..3)
    bool move = false;    ///< moveCmd (0, 1)
    bool stop = false;    ///< stopCmd (0)
    bool stopBox = false; ///< the box around Stop is shown
};

/// The generator's type is one the panel knows (0 to 11 except 4).
bool knownStimType(int type);
/// Every rule of the panel's enabling pass for one set of inputs.
EnableOutputs enableRules(const EnableInputs& in);
/// The motion buttons' rule, with the stimulus permission as the enabling pass
/// last decided it (the panel applies it between passes too: a generator that
/// starts or ends, a homing, an enable request).
MotionButtons motionButtons(const EnableInputs& in, bool stimAllowed);

/// The yellow diagnostic-port warning is shown.
bool diagWarningShown(int diagPortMode, bool fullAccess);

struct OverrideInputs {
    long long ampDisabled = 0;
    long long foldbackPos = 0;
    long long foldbackNeg = 0;
    long long homing = 0;
    double trqLim = 0;        ///< parameter 13
    double hardStopTrqLim = 0; ///< parameter 366
};
/// The torque-limit override LED is lit.
bool torqueOverride(const OverrideInputs& in);

/// A software-limits triangle is shown (both fields bound).
bool warnTriangleShown(long long limitSwitchMode, long long wasHomed);

/// The entry for a jerk mode that is not offered: "Internal mode: " and the
/// internal time rounded to one decimal, halves to the even digit.
QString internalJerkModeText(double internalTime);

} // namespace panels::motor
