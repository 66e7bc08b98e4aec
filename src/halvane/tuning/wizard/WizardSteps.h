#pragma once
// The tuning wizard's steps as data: where Next and Back lead from each step,
// how each step shows the buttons below the pages, which icon and title it
// carries, and on which steps closing asks first. The window carries out what
// these rules decide (and the work a step does on leaving).

#include <QtCore/QString>

namespace halvane::WizardSteps {

enum Step : int {
    Safety = 0,
    TorqueLimit = 1,
    MechanicalLimits = 2,
    SetArea = 3,
    Summary = 4,
    AboutToBegin = 5,
    Run = 6,
    Finish = 7,
    Shutdown = 8,
    Enabled = 9,
    UsbLost = 10,
    AreaByHand = 11,
    AreaUnderPower = 12,
    Disable = 13,
};
inline constexpr int kStepCount = 14;

/// What the rules look at.
struct State {
    bool tuneComplete = false;   ///< the tuner reported a completed run
    bool eStopped = false;       ///< the ESC button stopped the run
    bool unlimited = false;      ///< "Unlimited Rotation" is chosen (step 2)
    bool byHand = false;         ///< "by hand" is chosen (step 3)
    bool underPower = false;     ///< "under power" is chosen (step 3)
    bool runActive = false;      ///< a run is active: running (the ESC button is usable) or paused
    bool motorIdChecked = false; ///< "I want to change the Motor Identity settings."
    int stepBeforeShutdown = 0;  ///< 0: the shutdown page offers "Re-start", else "Resume"
    int stepBeforeEnabled = 0;
};

/// What a button does.
struct Target {
    enum Kind {
        Nothing,       ///< the button does nothing
        Show,          ///< show step
        Close,         ///< close the wizard with exitCode
        ClearShutdown, ///< clear the shutdown, then show stepBeforeShutdown when none remains
    };
    Kind kind = Nothing;
    int step = -1;
    int exitCode = -1;
    bool stopTuning = false; ///< stop the tuner first
};

/// The exit code of a close that no button chose: 1 after a completed run, else 0.
int closeExitCode(bool tuneComplete);

Target next(int step, const State& s);
Target back(int step, const State& s);
/// Cancel (and Continue on step 10): close with closeExitCode.
Target cancel(const State& s);

/// How a step shows the window around its page.
struct Look {
    int titleId = 0;
    int icon = 600;          ///< the window's icon resource
    QString nextCaption;     ///< "&Next", "&Finish", "Re-start", "Resume", "Continue"
    bool nextEnabled = true; ///< as the step is entered (the supervision keeps it current)
    bool backEnabled = true;
    bool backVisible = true;
    bool cancelVisible = true;
    int noteId = 0; ///< step 8: the text under the reason (19072 or 19073)
};
Look look(int step, const State& s);

/// Closing the wizard on this step asks the user first.
bool asksBeforeClosing(int step);

} // namespace halvane::WizardSteps
