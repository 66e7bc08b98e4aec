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

#include "halvane/tuning/windows/ConnectPrompt.h"

#include <QtCore/QPointer>

class QCheckBox;
class QLabel;
class QPushButton;

namespace controls {
class RichTextBox;
}
namespace netlib {
class FieldObj;
}

namespace halvane {

class frmOnConnect : public ConnectPrompt {
    Q_OBJECT
public:
    explicit frmOnConnect(QWidget* parent = nullptr);
    ~frmOnConnect() override;

    /// The question of the rich-text box.
    static QString questionRtf();

    // The buttons, as the user reaches them.
    void yesCmd_Click();
    void noCmd_Click();

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;

private:
    void dontOptimizeChk_Click(bool checked);

    QLabel* nameLbl = nullptr;
    QLabel* descLbl = nullptr;
    controls::RichTextBox* textBox = nullptr;
    QPushButton* yesCmd = nullptr;
    QPushButton* noCmd = nullptr;
    QCheckBox* dontOptimizeChk = nullptr;

    QPointer<netlib::FieldObj> m_dontAskFld;
    bool m_suppressClick = false;
};

} // namespace halvane
