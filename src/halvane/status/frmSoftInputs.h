#pragma once
// The "Input Overrides" tool window: hands the node's inputs A and B to the PC
// and sets their values from two check boxes. It works live: every click is
// written to the node at once; OK and Cancel only close the window. Closing it
// (OK, Cancel or the close box), releasing it or attaching it to another node
// clears both software values and hands the inputs back to the hardware before it
// lets go of the node. The input-source switching
// and the look of the LEDs and check boxes come from the window's one
// jogAndSwInputs.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

class QCheckBox;
class QLabel;

namespace controls {
class DalFieldLED;
class SSCheck;
} // namespace controls
namespace netlib {
class FieldObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class jogAndSwInputs;

class frmSoftInputs : public SetupDialog {
    Q_OBJECT
public:
    explicit frmSoftInputs(QWidget* parent = nullptr);
    ~frmSoftInputs() override;

    jogAndSwInputs& io() const { return *m_io; }
    /// Shows the input mode (true: hardware inputs) and writes it through the class.
    void ShowInputMode(bool extMode);

    QLabel* Label13 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* inputOptChk = nullptr;
    controls::SSCheck* inCheck[3] = {};           ///< 1: Input A, 2: Input B
    controls::DalFieldLED* swLED[3] = {};         ///< software values
    controls::DalFieldLED* fldStatusLED[3] = {};  ///< input states
    QLabel* warnTriangle = nullptr;

protected:
    void attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) override;
    void BindNode(netlib::PhysDriveObj* node) override;
    void BindNetwork(netlib::NetLib* net) override;
    void ReleaseNodeRefs() override;
    bool commit() override { return true; }
    void unloadSteps() override;

private:
    void build();
    void sourceChanged(double newVal);
    void optClicked();
    void inCheckClicked(int index, int value);
    void overrideViewChanged(int index);
    void enableReqChanged(bool newState);
    void backgroundTick();
    void setCheckPicture(int index);
    void dropRefs();
    /// Clears both software values and hands the inputs back to the hardware.
    void handBack();

    jogAndSwInputs* m_io = nullptr;
    QPointer<netlib::ValueObj> m_zorbInSrcReg, m_hwInReg;
    QPointer<netlib::FieldObj> m_inAOrFld, m_inBOrFld, m_hwInAFld, m_hwInBFld;
    QMetaObject::Connection m_srcConn, m_inAConn, m_inBConn, m_tickConn;
};

} // namespace halvane
