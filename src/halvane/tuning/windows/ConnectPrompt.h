#pragma once
// What the two prompts of a motor's connection ("Verify Brixel Tuning" and
// "Modify Brixel Tuning") share: the answer the main window reads (ExitType,
// 0 until the prompt sets it), the poll of the motor's status register
// (parameter 181) every 100 ms from the load until the window closes, which
// closes the prompt with its "motor lost" answer when the motor no longer
// answers, and the close that lets go of the node before the window unloads.

#include "halvane/main/ShellWindows.h"
#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>

namespace netlib {
class CTimerMM;
class ValueObj;
} // namespace netlib

namespace halvane {

class ConnectPrompt : public SetupDialog, public PromptWindow {
    Q_OBJECT
public:
    ~ConnectPrompt() override;

    int ExitType() const override { return m_exitType; }
    /// The poll of the status register, as the timer runs it.
    void Timer1_Timer();

protected:
    /// lostExitType: the answer when the motor stops answering; errorMeansLost: an
    /// error while polling counts as that too (otherwise it only ends that poll).
    ConnectPrompt(const QString& typeName, int lostExitType, bool errorMeansLost, QWidget* parent);

    /// Keeps the network object and the node and takes the status register; without
    /// a node the prompt closes at once (its answer stays 0) and false is returned.
    bool bindPrompt(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode);
    /// Sets the answer and closes.
    void answer(int exitType);
    /// Lets go of the node and unloads.
    void ClosePrompt();

    void ReleaseNodeRefs() override;
    /// The poll starts at every load.
    void resetDesign() override;
    void unloadSteps() override;

private:
    netlib::CTimerMM* Timer1 = nullptr;
    QPointer<netlib::ValueObj> m_statusReg;
    int m_exitType = 0;
    int m_lostExitType;
    bool m_errorMeansLost;
};

} // namespace halvane
