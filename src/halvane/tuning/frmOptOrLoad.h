#pragma once
// "Modify Brixel Tuning": the chooser the main window shows after the user said
// that a motor's tuning no longer fits its mechanics. It offers the tuning
// wizard ("Run Auto-Tune...") or a motor file ("Load File...") and reports the
// choice in ExitType: 0 Cancel or the close box (also attached without a node,
// which closes it at once), 1 load a file, 2 run the wizard, 3 closed by itself
// because the motor stopped answering (its status register, parameter 181, is
// read every 100 ms). The chooser acts on nothing itself.

#include "halvane/setup/SetupDialog.h"

#include <QtCore/QPointer>

class QPushButton;

namespace netlib {
class CTimerMM;
class ValueObj;
} // namespace netlib

namespace halvane {

class frmOptOrLoad : public SetupDialog {
    Q_OBJECT
public:
    explicit frmOptOrLoad(QWidget* parent = nullptr);
    ~frmOptOrLoad() override;

    int ExitType() const override { return m_exitType; }

    // The buttons and the poll, as the user and the timer reach them.
    void optCmd_Click();
    void loadCmd_Click();
    void CancelCmd_Click();
    void Timer1_Timer();

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;
    void unloadSteps() override;

private:
    void CloseDialog();

    QPushButton* optCmd = nullptr;
    QPushButton* loadCmd = nullptr;
    QPushButton* cancelCmd = nullptr;
    netlib::CTimerMM* Timer1 = nullptr;
    QPointer<netlib::ValueObj> m_statusReg;
    int m_exitType = 0;
};

} // namespace halvane
