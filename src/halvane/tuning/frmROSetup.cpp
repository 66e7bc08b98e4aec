/*
 * Runs a calibration procedure on one node from a small window, advancing it by the network's
 * timer ticks instead of a loop of its own. Attaching creates the ROSetupObj and subscribes to the
 * ticks; each tick calls Update and then refreshes the status line. The buttons only start or
 * abort that object. The handlers share m_roSetup, which is null before the first attach and after
 * a release, so each of them checks it first.
 */
#include "halvane/tuning/frmROSetup.h"

#include "controls/ParamEditor.h"
#include "halvane/setup/LiveWindowLink.h"
#include "halvane/tuning/CalibrationSteps.h"
#include "halvane/tuning/ROSetupObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmROSetup::frmROSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmROSetup"), parent) {
    construct([this] {
        build();
        m_live = new LiveWindowLink(this, this);
        connect(m_live, &LiveWindowLink::ticked, this, &frmROSetup::m_zuqAppEvts_TimerTick);
    });
}

// Ends a procedure that is still held, for the case where the window is destroyed without a
// release before it.
frmROSetup::~frmROSetup() {
    dropProcedure();
}

void frmROSetup::build() {
    setWindowTitle(QStringLiteral("RO Setup Utility"));
    setWindowFlag(Qt::Tool, false);
    cmdConfigure = new QPushButton(QStringLiteral("Configure"), this);
    cmdConfigure->setObjectName(QStringLiteral("cmdConfigure"));
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    connect(cmdConfigure, &QPushButton::clicked, this, [this] { cmdConfigure_Click(); });
    connect(cmdAbort, &QPushButton::clicked, this, [this] { cmdAbort_Click(); });
    // The node's own description of P214 is its short key.
    ParamItem0 =
        makeEditor(this, QStringLiteral("ParamItem0"), 214, 0, 795, QStringLiteral("Jog Acceleration"));
    ParamItem0->setParamKey(QStringLiteral("JogAccel"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    lblStatus->setMinimumWidth(300);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdConfigure);
    buttons->addWidget(cmdAbort);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(ParamItem0);
    layout->addWidget(lblStatus);
    layout->addStretch(1);
    localizeCaptions();
}

// ---------------------------------------------------------------------------
// Attach and release
// ---------------------------------------------------------------------------

void frmROSetup::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    dropProcedure();
    m_net = theNet;
    m_live->unsubscribe();
    if (theNet) skip([&] { m_live->subscribe(theNet, LiveWindowLink::TimerTicks); });
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    m_roSetup = std::make_unique<ROSetupObj>();
    // A fresh status line keeps the outcome of the previous attach from showing for the new node.
    m_status = calib::StatusLine();
    skip([&] { m_roSetup->setNodeRef(theNode); });
    BindEditors();
    showStatus();
}

// Binds the editor to its own parameter number, here 214. If the node has no P214, the editor gets
// a null value and is disabled; without a node it is left as it was.
void frmROSetup::BindEditors() {
    if (!m_node) return;
    netlib::PhysDriveObj* node = m_node;
    skip([&] {
        const int n = ParamItem0->Parameter();
        ParamItem0->setValueObjRef(n != 0 && node->ParamExists(n) ? node->Param(n) : nullptr);
        ParamItem0->setEditorEnabled(ParamItem0->ValueObjRef() != nullptr);
    });
}

// Ticks are cut off before the procedure is dropped. Afterwards the buttons do nothing until the
// next attach creates a new procedure.
void frmROSetup::ReleaseNodeRefs() {
    SetupDialog::ReleaseNodeRefs();
    m_live->unsubscribe();
    dropProcedure();
}

// Can be called repeatedly, since the pointer is null after the first call. The abort is requested
// whether or not a run is active, and must precede the reset that destroys the object.
void frmROSetup::dropProcedure() {
    if (!m_roSetup) return;
    // Closing the window never leaves the motor in the test set-up.
    skip([&] { m_roSetup->AbortSetup(); });
    m_roSetup.reset();
}

// ---------------------------------------------------------------------------
// Buttons and the tick
// ---------------------------------------------------------------------------

void frmROSetup::cmdConfigure_Click() {
    if (!m_roSetup) return;
    m_status.configured();
    skip([&] { m_roSetup->StartSetup(); });
    showStatus();
}

void frmROSetup::cmdAbort_Click() {
    if (!m_roSetup) return;
    skip([&] { m_roSetup->AbortSetup(); });
    showStatus();
}

// Update is called on every tick while a node and a procedure exist, even when no run was started.
void frmROSetup::m_zuqAppEvts_TimerTick() {
    if (!m_node || !m_roSetup) return;
    skip([&] { m_roSetup->Update(); });
    showStatus();
}

void frmROSetup::showStatus() {
    const QString text =
        m_roSetup ? m_status.text(m_roSetup->Running(), m_roSetup->SetupResult(), m_roSetup->LastErrStr())
                  : QString();
    // This runs on each tick, so the label is touched only when its text has changed.
    if (lblStatus->text() != text) lblStatus->setText(text);
}

} // namespace halvane
