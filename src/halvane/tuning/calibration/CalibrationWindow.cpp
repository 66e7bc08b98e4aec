#include "halvane/tuning/calibration/CalibrationWindow.h"
#include "uitools/DeliberateControl.h"

#include "controls/ParamEditor.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/tuning/calibration/CalibrationProcedure.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>

namespace halvane {

CalibrationWindow::CalibrationWindow(const QString& typeName, const QString& configureCaption,
                                     const QString& abortCaption, QWidget* parent)
    : SetupDialog(typeName, parent) {
    setWindowFlag(Qt::Tool, false);
    cmdConfigure = new QPushButton(configureCaption, this);
    cmdConfigure->setObjectName(QStringLiteral("cmdConfigure"));
    cmdAbort = new QPushButton(abortCaption, this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    connect(cmdConfigure, &QPushButton::clicked, this, [this] { cmdConfigure_Click(); });
    uitools::makeDeliberate(cmdConfigure); // it clears the motor's alerts, enables it and turns it
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setMinimumWidth(260);
    m_live = new LiveWindowLink(this, this);
    connect(m_live, &LiveWindowLink::ticked, this, &CalibrationWindow::m_zuqAppEvts_TimerTick);
}

CalibrationWindow::~CalibrationWindow() {
    // The derived window's controls are gone by now: only the run is ended.
    if (m_procedure) netlib::skipFailure([&] { m_procedure->AbortSetup(); });
}

void CalibrationWindow::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    // Attaching again without a release replaces everything; a run of the old procedure ends first.
    dropProcedure();
    m_net = theNet;
    m_live->unsubscribe();
    if (theNet) netlib::skipFailure([&] { m_live->subscribe(theNet, LiveWindowLink::TimerTicks); });
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    m_procedure = makeProcedure();
    m_procedure->setJournals(m_journals);
    m_status = calib::StatusLine();
    followRefusals();
    netlib::skipFailure([&] { m_procedure->setNodeRef(theNode); });
    bindProcedure();
    showStatus();
}

void CalibrationWindow::setJournals(MotorJournals* journals) {
    m_journals = journals;
    if (m_procedure && !m_procedure->Running()) m_procedure->setJournals(journals);
}

void CalibrationWindow::ReleaseNodeRefs() {
    // The editors let go of their values before the procedure drops its own.
    SetupDialog::ReleaseNodeRefs();
    m_live->unsubscribe();
    dropProcedure();
}

void CalibrationWindow::dropProcedure() {
    if (!m_procedure) return;
    // No way out of the window leaves the motor turning or set up for a test.
    netlib::skipFailure([&] { m_procedure->AbortSetup(); });
    unbindProcedure();
    m_procedure.reset();
}

void CalibrationWindow::followRefusals() {
    for (controls::ParamEditor* e : findChildren<controls::ParamEditor*>())
        connect(e, &controls::ParamEditor::RefusedChanged, this, &CalibrationWindow::updateConfigure,
                Qt::UniqueConnection);
    updateConfigure();
}

void CalibrationWindow::updateConfigure() {
    // An entry the motor does not take stays in view with its reason under the editors; no run
    // starts until it is corrected or dropped (Esc).
    cmdConfigure->setEnabled(refusedEntries().isEmpty());
}

void CalibrationWindow::cmdConfigure_Click() {
    if (!m_procedure || !refusedEntries().isEmpty()) return;
    m_status.configured();
    netlib::skipFailure([&] { m_procedure->StartSetup(); });
    showStatus();
}

void CalibrationWindow::cmdAbort_Click() {
    if (!m_procedure) return;
    netlib::skipFailure([&] { m_procedure->AbortSetup(); });
    showStatus();
}

void CalibrationWindow::m_zuqAppEvts_TimerTick() {
    if (!m_node || !m_procedure) return;
    netlib::skipFailure([&] { m_procedure->Update(); });
    showStatus();
}

void CalibrationWindow::showStatus() {
    const QString text = m_procedure ? m_status.text(m_procedure->Running(), m_procedure->SetupResult(),
                                                     m_procedure->LastErrStr(), m_procedure->ResultText())
                                     : QString();
    if (lblStatus->text() == text) return;
    lblStatus->setText(text);
    fitStatus();
}

void CalibrationWindow::fitStatus() {
    // A longer message wraps onto more lines: the window grows to show all of them.
    QLayout* l = layout();
    if (!l || !l->hasHeightForWidth()) return;
    const int needed = l->totalHeightForWidth(width());
    if (height() < needed) resize(width(), needed);
}

} // namespace halvane
