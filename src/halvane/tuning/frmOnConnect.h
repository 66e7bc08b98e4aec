#pragma once
// "Verify Brixel Tuning": the prompt the main window shows once after it has
// attached a motor whose tuning is to be confirmed. It shows the motor (part
// number and user name) and the mechanical system its tuning was made for, asks
// whether that is still the mechanics it drives, and hands the answer back in
// ExitType: 1 Yes; 0 No, the close box, or attached without a node; 2 the
// motor stopped answering while the prompt was open (its status register,
// parameter 181, is read every 100 ms).
//
// Its check box records in the motor (field "Don't Ask About Load Change" of
// parameter 168) that the question is not to be asked again; a user's click
// writes it at once, whatever the answer. Nothing else is written.

#include "halvane/setup/SetupDialog.h"

#include <QtCore/QPointer>

class QCheckBox;
class QLabel;
class QPushButton;

namespace controls {
class RichTextBox;
}
namespace netlib {
class CTimerMM;
class FieldObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class frmOnConnect : public SetupDialog {
    Q_OBJECT
public:
    explicit frmOnConnect(QWidget* parent = nullptr);
    ~frmOnConnect() override;

    int ExitType() const override { return m_exitType; }

    /// The question of the rich-text box.
    static QString questionRtf();

    // The buttons and the poll, as the user and the timer reach them.
    void yesCmd_Click();
    void noCmd_Click();
    void Timer1_Timer();

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;
    void unloadSteps() override;

private:
    void ClosePrompt();
    void dontOptimizeChk_Click(bool checked);

    QLabel* nameLbl = nullptr;
    QLabel* descLbl = nullptr;
    controls::RichTextBox* textBox = nullptr;
    QPushButton* yesCmd = nullptr;
    QPushButton* noCmd = nullptr;
    QCheckBox* dontOptimizeChk = nullptr;
    netlib::CTimerMM* Timer1 = nullptr;

    QPointer<netlib::ValueObj> m_statusReg;
    QPointer<netlib::FieldObj> m_dontAskFld;
    bool m_suppressClick = false;
    int m_exitType = 0;
};

} // namespace halvane
