#pragma once
// What the tuner tells the main window.

#include <QtCore/QString>

namespace halvane {

class AutoTunerEvents {
public:
    virtual ~AutoTunerEvents() = default;
    /// The tuning wizard closed with exitCode (0 done, 4 back to the prompts,
    /// 5 edit the motor identity; others need nothing).
    virtual void WizardExit(int exitCode) = 0;
    /// The wizard asks for the node's settings as an XML export.
    virtual void ExportXML() = 0;
    /// What the motors' journals tell the user (values put back after the program ended during a
    /// procedure, a journal that could not be used): a line of the message log and a notice,
    /// which opens once the network's tick has returned.
    virtual void JournalNotice(const QString& text) = 0;
};

} // namespace halvane
