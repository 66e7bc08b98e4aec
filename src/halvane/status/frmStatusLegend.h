#pragma once
// The "Exceptions" tool window: the alerts latched in the attached node (its
// alert register, followed as it changes), the scope panel's latest move problem
// and a fixed legend of the three exception types. It reads the node only. Its
// Close button and text box are enabled only while it is the active window
// (applied on the next tick). Closing it keeps its node: the host shows the same
// window, still attached, on the next request.

#include "halvane/main/ShellWindows.h"
#include "halvane/windowkit/SetupDialog.h"

#include "netlib/api/ValueObj.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

class QFrame;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;


namespace halvane {

class LiveWindowLink;

class frmStatusLegend : public SetupDialog, public StatusLegendWindow {
    Q_OBJECT
public:
    explicit frmStatusLegend(QWidget* parent = nullptr);
    ~frmStatusLegend() override;

    LiveWindowLink& live() const { return *m_live; }
    /// The scope panel's move problem ("" removes it).
    void UpdateTransientExceptions(const QString& newMsg) override;
    /// Asks the host to clear the node's alerts (no control of the window offers it).
    void requestClearAlerts();

    /// What the text box shows (lines separated by CR LF).
    QString alertText() const;
    netlib::ValueObj* alertRegister() const { return m_alertReg; }

    QGroupBox* Frame2 = nullptr;
    QFrame* AlertTxtBox = nullptr;
    QPlainTextEdit* AlertTxt = nullptr;
    QGroupBox* Frame1 = nullptr;
    QFrame* Picture = nullptr;
    QPushButton* ExitCmd = nullptr;

protected:
    void BindNode(netlib::PhysDriveObj* node) override;
    void BindNetwork(netlib::NetLib* net) override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;
    /// Closing keeps the node and the ticks.
    void unloadSteps() override {}

Q_SIGNALS:
    /// The legend asks to clear the node's alerts.
    void ClearAlerts();

private:
    void build();
    void RebuildAlertText();
    void RefreshTextBox();
    void timerTick();

    LiveWindowLink* m_live = nullptr;
    QPointer<netlib::ValueObj> m_alertReg;
    QMetaObject::Connection m_alertWatch;
    QString m_latched;
    QString m_moveProblem;
    QString m_shown;
};

} // namespace halvane
