#pragma once
// The blower kit dialog: "Blower" raises the RMS limit (447) to 15 and sets
// "Using Blower" of parameter 170; "No Blower" puts the node class's default RMS
// limit back (through a localParameters copy) and clears the flag. Writes go to
// the node's own parameters on OK; models whose output a blower does not raise
// get a notice first.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>

namespace controls {
class SSOption;
}

namespace halvane {

class frmBlowerSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmBlowerSetup(QWidget* parent = nullptr);

    static constexpr double kBlowerRmsLimit = 15;
    /// The notice is due for this model number text (also when it cannot be read).
    static bool modelNeedsNotice(const QString& modelText);
    static QString noticeText();

    /// Sets 447 back to the class default (the user's write); true when the default
    /// was loaded and the node took it.
    bool RestoreRMSLim(const netlib::UserEdit& user);
    /// The class default RMS limit without changing the node; -1 for another class.
    double GetDefaultRMS();

protected:
    void BindNode(netlib::PhysDriveObj* node) override;
    bool commit() override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;

private:
    /// The node when its class has the default RMS limit, else null.
    netlib::PhysDriveObj* classNode() const;
    /// Checks the option of "Using Blower" as the motor has it.
    void ShowMotorChoice();
    /// refuseHeld, and a refused choice gives way to the motor's.
    bool refuseChoice(const std::vector<Write>& writes);

    QList<controls::SSOption*> m_options;
    bool m_foundBlower = false; ///< "Using Blower" as the dialog found it
    QPointer<netlib::PhysDriveObj> m_brixelNode;
    QPointer<netlib::PhysDriveObj> m_zorbNode;
};

} // namespace halvane
