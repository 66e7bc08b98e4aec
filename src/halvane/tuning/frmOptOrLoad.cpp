/*
 * Builds a three-button chooser and turns the user's click, or a status register that reads zero,
 * into an exit code. Each way out sets m_exitType first and then goes through CloseDialog, which
 * stops the poll, releases the control and unloads the window. The poll shares m_statusReg with
 * attach and release, and it does nothing while that pointer is null.
 */
#include "halvane/tuning/frmOptOrLoad.h"

#include "netlib/api/CTimerMM.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <exception>

namespace halvane {

namespace {
// This is also roughly how long the chooser can stay open after the register has turned to zero.
constexpr int kPollMs = 100;
} // namespace

frmOptOrLoad::frmOptOrLoad(QWidget* parent) : SetupDialog(QStringLiteral("frmOptOrLoad"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":17800:Modify Tuning"));
        auto* top = new QVBoxLayout(this);
        // The window follows the layout's size hint, so the user cannot resize it.
        top->setSizeConstraint(QLayout::SetFixedSize);
        top->setSpacing(12);
        auto* descrLbl = makeLabel(QStringLiteral("descrLbl"), QStringLiteral(":17801:Do you want to run ..."));
        descrLbl->setFixedWidth(360);
        top->addWidget(descrLbl);
        auto* row = new QHBoxLayout;
        optCmd = new QPushButton(QStringLiteral("Run Auto-Tune..."), this);
        optCmd->setObjectName(QStringLiteral("optCmd"));
        optCmd->setDefault(true);
        loadCmd = new QPushButton(QStringLiteral("Load File..."), this);
        loadCmd->setObjectName(QStringLiteral("loadCmd"));
        cancelCmd = new QPushButton(QStringLiteral("Cancel"), this);
        cancelCmd->setObjectName(QStringLiteral("CancelCmd"));
        row->addWidget(optCmd);
        row->addWidget(loadCmd);
        row->addStretch(1);
        row->addWidget(cancelCmd);
        top->addLayout(row);

        Timer1 = new netlib::CTimerMM(this);
        Timer1->setInterval(kPollMs);
        connect(optCmd, &QPushButton::clicked, this, [this] { optCmd_Click(); });
        connect(loadCmd, &QPushButton::clicked, this, [this] { loadCmd_Click(); });
        connect(cancelCmd, &QPushButton::clicked, this, [this] { CancelCmd_Click(); });
        connect(Timer1, &netlib::CTimerMM::Timer, this, [this] { Timer1_Timer(); });
        localizeCaptions();
    });
}

frmOptOrLoad::~frmOptOrLoad() = default;

void frmOptOrLoad::resetDesign() {
    Timer1->setEnabled(true);
}

// Without a node the dialog closes here before any register is fetched, and m_exitType keeps its
// value, initially 0.
void frmOptOrLoad::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    m_net = theNet;
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    if (!theNode) {
        CloseDialog();
        return;
    }
    skip([&] { m_statusReg = theNode->Param(181); });
}

void frmOptOrLoad::CancelCmd_Click() {
    m_exitType = 0;
    CloseDialog();
}

void frmOptOrLoad::loadCmd_Click() {
    m_exitType = 1;
    CloseDialog();
}

void frmOptOrLoad::optCmd_Click() {
    m_exitType = 2;
    CloseDialog();
}

// Closes the chooser with code 3 only when a refreshed register reads false. A null register or an
// exception leaves it open, and the next tick tries again.
void frmOptOrLoad::Timer1_Timer() {
    // An error inside the tick ends the tick.
    try {
        if (!m_statusReg) return;
        m_statusReg->Refresh();
        if (m_statusReg->BoolValue()) return;
    } catch (const std::exception&) {
        return;
    }
    m_exitType = 3;
    CloseDialog();
}

// The timer stops first, so no later tick can replace the chosen code with 3.
void frmOptOrLoad::CloseDialog() {
    Timer1->setEnabled(false);
    ReleaseControl();
    unload();
}

// Clearing m_statusReg makes a late tick return at its first check instead of reading a released
// node.
void frmOptOrLoad::ReleaseNodeRefs() {
    dropNetwork();
    m_node = nullptr;
    m_statusReg = nullptr;
}

// Stops the timer itself, so unloading does not depend on CloseDialog having run before.
void frmOptOrLoad::unloadSteps() {
    Timer1->setEnabled(false);
    ReleaseNodeRefs();
}

} // namespace halvane
