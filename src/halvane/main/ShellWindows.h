#pragma once
// What the shell's own procedures ask of some windows beyond the attach, each a
// contract of the windows that answer it: the on-connect prompts' answer, the
// tuning wizard's close, the firmware window's attach, the legends the scope
// panel asks for, and the windows that show the supported motor's view. A window
// without the contract raises the late-bound error (windowAs).

class QObject;
class QString;
class QWidget;

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace halvane {

/// A prompt shown on a node's connect: how it was left (the prompt's own codes).
class PromptWindow {
public:
    virtual ~PromptWindow() = default;
    virtual int ExitType() const = 0;
};

/// The tuning wizard, closed when a node change ends what it tunes.
class WizardWindow {
public:
    virtual ~WizardWindow() = default;
    virtual void CloseWizard() = 0;
};

/// The firmware-update window: the network object, the node (which the window may
/// hand back replaced), the main window and an extra object; let go after the write.
class FirmwareWindow {
public:
    virtual ~FirmwareWindow() = default;
    virtual void AttachFrame(netlib::NetLib* net, netlib::PhysDriveObj*& node, QWidget* app,
                             QObject* extra) = 0;
    virtual void ReleaseFrame() = 0;
};

/// A window with a view of its own for the supported motor (the motor identity
/// dialog, the scope legend).
class SupportedMotorWindow {
public:
    virtual ~SupportedMotorWindow() = default;
    virtual void setIsForVyq(bool on) = 0;
};

/// The scope legend: whether it shows the step rows.
class ScopeLegendWindow {
public:
    virtual ~ScopeLegendWindow() = default;
    virtual void setShowSteps(bool on) = 0;
};

/// The status legend: the scope panel's transient-exception text.
class StatusLegendWindow {
public:
    virtual ~StatusLegendWindow() = default;
    virtual void UpdateTransientExceptions(const QString& newMsg) = 0;
};

} // namespace halvane
