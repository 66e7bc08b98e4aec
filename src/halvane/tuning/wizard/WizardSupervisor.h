#pragma once
// The tuning wizard's 100 ms supervision: which buttons of the page are usable,
// the Enable input, the connection and the alerts (the shutdown and lost-connection
// pages), the dead-man key really held on the powered set-area page, the ramp of a
// powered push, and the stroke the user shows on the two set-area pages (on the
// powered page only travel while the motor is enabled counts).

#include <QtCore/QString>

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class AutoTuner;
class WizardMotion;
struct WizardChoices;
struct WizardRefs;
struct WizardScreen;
struct WizardState;

/// What the supervision asks of the controller it works for.
class WizardSupervisorHost {
public:
    virtual ~WizardSupervisorHost() = default;
    virtual netlib::PhysDriveObj* node() const = 0;
    virtual AutoTuner* tuner() const = 0;
    virtual void ShowStep(int newStep, bool goingBack) = 0;
    /// The dead-man key counts as released.
    virtual void deadmanUp() = 0;
    /// Ctrl is down now.
    virtual bool ctrlHeld() const = 0;
    /// A run is paused (it still holds the motor enabled).
    virtual bool runPaused() const = 0;
    virtual void showAlertText() = 0;
    virtual void screenChanged() = 0;
};

class WizardSupervisor {
public:
    WizardSupervisor(WizardSupervisorHost& host, WizardState& state, WizardScreen& screen,
                     const WizardChoices& choices, WizardRefs& refs, WizardMotion& motion);
    /// One tick: does nothing until a node is attached.
    void tick();

private:
    void supervise();
    void setArea(bool powered);
    void showTickError(const QString& text);

    WizardSupervisorHost& m_host;
    WizardState& m_s;
    WizardScreen& m_screen;
    const WizardChoices& m_choices;
    WizardRefs& m_refs;
    WizardMotion& m_motion;
};

} // namespace halvane
