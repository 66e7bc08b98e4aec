#pragma once
// The tuning wizard's state as its controller keeps it and its view shows it:
// - WizardState: where the user is and what happened (the step, the steps to return
//   to, a completed or ESC-stopped run, the directions allowed);
// - WizardChoices: what the user chose on the pages (the view hands it over);
// - WizardScreen: what the window shows (the page, the buttons and what is usable,
//   the set-area bars, the run's progress and state, the texts).

#include "halvane/tuning/wizard/WizardResult.h"
#include "halvane/tuning/wizard/WizardSteps.h"
#include "halvane/tuning/wizard/WizardSupervision.h"

#include <QtCore/QString>

namespace halvane {

struct WizardState {
    int step = -1; ///< the step shown; -1 before the first
    int stepBeforeEnabled = 0;
    int stepBeforeShutdown = 0; ///< 0: the shutdown page starts again, else it resumes there
    bool enableBeforeShutdown = false;
    bool tuneComplete = false; ///< the tuner reported a completed run
    bool eStopped = false;     ///< the ESC button stopped the run
    int setAreaMode = -1;      ///< -1 none chosen, 0 by hand, 1 under power
    bool posDirAllowed = true; ///< the + (CCW) way, and below the - (CW) way
    bool negDirAllowed = true;
    bool alertChanged = false; ///< the alert register changed since the supervision looked
    bool attaching = false;    ///< while the node is bound (ESC does nothing then)
    bool wasPowered = false;   ///< the motor was enabled at the last look on the powered page
};

struct WizardChoices {
    bool warningRead = false;   ///< step 0's box
    bool unlimited = false;     ///< "Unlimited Rotation" (else limited)
    int direction = 0;          ///< 0 both ways, 1 CW only, 2 CCW only
    int setArea = -1;           ///< -1 none, 0 by hand, 1 under power
    bool motorIdWanted = false; ///< step 7's box
    bool torqueRefused = false; ///< the torque-limit entry shown was refused
    int maxSpeedRpm = 50;
};

struct WizardScreen {
    int titleId = 19000;
    int icon = 600;
    int noteId = 0; ///< the shutdown page's text under the reason
    QString nextCaption;
    bool nextEnabled = true, backEnabled = true, backVisible = true, cancelVisible = true;
    bool dirLimEnabled = false;
    bool startEnabled = true, pauseEnabled = false, eStopEnabled = false;
    bool moveEnabled = false; ///< the powered-move buttons
    bool poweredMoves = true; ///< the node can push under power (else the firmware note)
    bool jogEnabled[4] = {};
    bool disableEnabled = false;
    bool handVisible = false, handEnabled = false;
    WizardSupervision::SetAreaBar bars[2];
    int progress = 0;
    QString tuneState;
    bool tuneStateError = false;
    bool tuneStateShown = false;
    QString alertText;
    bool motorDisabled = true;
    QString tickError; ///< a failure of the supervision other than a lost connection
    QString summary;
    QString peakTorque;
    /// The last page's result of the run, and its revision (raised whenever it is set).
    WizardResult result;
    int resultRevision = 0;
};

} // namespace halvane
