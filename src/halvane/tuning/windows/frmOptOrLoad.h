#pragma once
// "Modify Brixel Tuning": the chooser the main window shows after the user said
// that a motor's tuning no longer fits its mechanics. It offers the tuning
// wizard ("Run Auto-Tune...") or a motor file ("Load File...") and reports the
// choice in ExitType: 0 Cancel or the close box (also attached without a node,
// which closes it at once), 1 load a file, 2 run the wizard, 3 closed by itself
// because the motor stopped answering (its status register, parameter 181, is
// read every 100 ms). The chooser acts on nothing itself. The keyboard starts on
// Cancel (the default button): the chooser opens right after the question, which
// an Esc answers "No", so a stray key next starts neither the wizard nor a load.

#include "halvane/tuning/windows/ConnectPrompt.h"

class QPushButton;

namespace halvane {

class frmOptOrLoad : public ConnectPrompt {
    Q_OBJECT
public:
    explicit frmOptOrLoad(QWidget* parent = nullptr);
    ~frmOptOrLoad() override;

    // The buttons, as the user reaches them.
    void optCmd_Click();
    void loadCmd_Click();
    void CancelCmd_Click();

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void resetDesign() override;

private:
    QPushButton* optCmd = nullptr;
    QPushButton* loadCmd = nullptr;
    QPushButton* cancelCmd = nullptr;
};

} // namespace halvane
