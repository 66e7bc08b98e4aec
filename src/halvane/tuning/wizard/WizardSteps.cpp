/*
 * Maps a step number and a State to the wizard's next move and to how a page starts out. next,
 * back and cancel return a Target that the caller has to carry out; nothing here changes a page, a
 * run or a motor. look gives the title, icon and button states on entry to a step, and its
 * disabled buttons match the moves that next and back offer. No function keeps anything between
 * calls, so the answers are only as current as the State passed in.
 */
#include "halvane/tuning/wizard/WizardSteps.h"

namespace halvane::WizardSteps {

namespace {

Target show(int step) {
    Target t;
    t.kind = Target::Show;
    t.step = step;
    return t;
}

Target close(int exitCode) {
    Target t;
    t.kind = Target::Close;
    t.exitCode = exitCode;
    return t;
}

// Indexed by step number, so the order has to follow the step values. A step added without its
// title here would silently get 0.
constexpr int kTitles[kStepCount] = {19000, 19010, 19020, 19090, 19040, 19050, 19110,
                                     19080, 19070, 19060, 19130, 19101, 19102, 19140};

} // namespace

int closeExitCode(bool tuneComplete) {
    return tuneComplete ? 1 : 0;
}

Target next(int step, const State& s) {
    switch (step) {
    case Safety:
        return show(TorqueLimit);
    case TorqueLimit:
        return show(MechanicalLimits);
    case MechanicalLimits:
        // Unlimited rotation has no area to set, so the step is skipped; back from Summary makes
        // the same choice.
        return show(s.unlimited ? Summary : SetArea);
    case SetArea:
        if (s.byHand) return show(AreaByHand);
        if (s.underPower) return show(AreaUnderPower);
        return {};
    case Summary:
        return show(AboutToBegin);
    case AboutToBegin:
        return show(Run);
    case Run:
        // After an ESC stop the user starts over from the first page instead of going on to
        // Disable.
        return show(s.eStopped ? Safety : Disable);
    case Finish:
        return close(s.motorIdChecked ? 5 : 1);
    case Shutdown: {
        // The step goes along with the request to clear the shutdown: 0 starts again, another
        // value resumes there.
        Target t;
        t.kind = Target::ClearShutdown;
        t.step = s.stepBeforeShutdown;
        return t;
    }
    case Enabled:
        return show(s.stepBeforeEnabled);
    case UsbLost:
        return cancel(s);
    case AreaByHand:
    case AreaUnderPower:
        return show(Summary);
    case Disable:
        return show(Finish);
    default:
        return show(step + 1);
    }
}

Target back(int step, const State& s) {
    switch (step) {
    case Safety:
        return close(4);
    case TorqueLimit:
    case MechanicalLimits:
    case SetArea:
        return show(step - 1);
    case Summary:
        return show(s.unlimited ? MechanicalLimits : SetArea);
    case AboutToBegin:
        return show(Summary);
    case Run: {
        Target t = show(AboutToBegin);
        // Leaving the run page asks for a stop only while a run is active.
        t.stopTuning = s.runActive;
        return t;
    }
    case Finish:
        return show(Disable);
    case AreaByHand:
    case AreaUnderPower:
        return show(SetArea);
    case Disable:
        return show(Run);
    default:
        return show(step - 1);
    }
}

Target cancel(const State& s) {
    return close(closeExitCode(s.tuneComplete));
}

Look look(int step, const State& s) {
    Look l;
    // A step outside the table keeps the default title instead of reading past the array.
    if (step >= 0 && step < kStepCount) l.titleId = kTitles[step];
    l.nextCaption = step == Finish ? QStringLiteral("&Finish") : QStringLiteral("&Next");
    switch (step) {
    case Safety:
        l.nextEnabled = false;
        l.icon = 602;
        break;
    case SetArea:
        l.nextEnabled = false;
        break;
    case Summary:
    case AboutToBegin:
    case Finish:
        l.icon = 601;
        break;
    case Run:
        // Once ESC has stopped the run, Back is off and Next leads to Safety.
        l.nextEnabled = s.tuneComplete || s.eStopped;
        l.backEnabled = !s.eStopped;
        break;
    case Shutdown:
        l.nextCaption = s.stepBeforeShutdown == 0 ? QStringLiteral("Re-start") : QStringLiteral("Resume");
        l.noteId = s.stepBeforeShutdown == 0 ? 19072 : 19073;
        l.backVisible = false;
        l.icon = 603;
        break;
    case Enabled:
        l.nextEnabled = false;
        l.nextCaption = QStringLiteral("Continue");
        l.backVisible = false;
        l.icon = 603;
        break;
    case UsbLost:
        l.nextCaption = QStringLiteral("Continue");
        l.backVisible = false;
        l.cancelVisible = false;
        l.icon = 603;
        break;
    case AreaByHand:
    case AreaUnderPower:
    case Disable:
        // The supervision enables Next once the step's condition holds (a stroke of more
        // than 45 degrees; the motor disabled).
        l.nextEnabled = false;
        break;
    default:
        break;
    }
    return l;
}

// Steps not listed, such as Summary and Finish, close without a question.
bool asksBeforeClosing(int step) {
    switch (step) {
    case TorqueLimit:
    case MechanicalLimits:
    case SetArea:
    case AboutToBegin:
    case Run:
    case Enabled:
    case AreaByHand:
    case AreaUnderPower:
    case Disable:
        return true;
    default:
        return false;
    }
}

} // namespace halvane::WizardSteps
