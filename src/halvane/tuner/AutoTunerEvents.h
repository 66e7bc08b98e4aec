#pragma once
// What the tuner tells the main window.

namespace halvane {

class AutoTunerEvents {
public:
    virtual ~AutoTunerEvents() = default;
    /// The tuning wizard closed with exitCode (0 done, 4 back to the prompts,
    /// 5 edit the motor identity; others need nothing).
    virtual void WizardExit(int exitCode) = 0;
    /// The wizard asks for the node's settings as an XML export.
    virtual void ExportXML() = 0;
};

} // namespace halvane
