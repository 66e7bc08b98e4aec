/*
 * Runs a prompt tied to one node: resetDesign() starts the poll, bindPrompt() supplies the
 * register it reads, and an answer is stored before the window closes, so it can still be read
 * afterwards.
 */
#include "halvane/tuning/windows/ConnectPrompt.h"

#include "netlib/api/CTimerMM.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <exception>

namespace halvane {

namespace {
constexpr int kPollMs = 100;
constexpr int kStatusRegister = 181;
} // namespace

ConnectPrompt::ConnectPrompt(const QString& typeName, int lostExitType, bool errorMeansLost, QWidget* parent)
    : SetupDialog(typeName, parent), m_lostExitType(lostExitType), m_errorMeansLost(errorMeansLost) {
    Timer1 = new netlib::CTimerMM(this);
    Timer1->setInterval(kPollMs);
    connect(Timer1, &netlib::CTimerMM::Timer, this, [this] { Timer1_Timer(); });
}

ConnectPrompt::~ConnectPrompt() = default;

void ConnectPrompt::resetDesign() {
    Timer1->setEnabled(true);
}

bool ConnectPrompt::bindPrompt(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    m_net = theNet;
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    if (!theNode) {
        ClosePrompt();
        return false;
    }
    // A failed fetch still returns true; while no register is held, the poll returns at once.
    netlib::skipFailure([&] { m_statusReg = theNode->Param(kStatusRegister); });
    return true;
}

void ConnectPrompt::Timer1_Timer() {
    if (!m_statusReg) return;
    bool answers = false;
    try {
        m_statusReg->Refresh();
        answers = m_statusReg->BoolValue();
    } catch (const std::exception&) {
        // If a throwing read is not ignored here, answers is still false, so it ends like a status
        // of 0: with the lost answer.
        if (!m_errorMeansLost) return;
    }
    if (!answers) answer(m_lostExitType);
}

void ConnectPrompt::answer(int exitType) {
    m_exitType = exitType;
    ClosePrompt();
}

// The timer stops first, so no tick polls during the release. unloadSteps() repeats the stop for
// closes that do not come through here.
void ConnectPrompt::ClosePrompt() {
    Timer1->setEnabled(false);
    ReleaseControl();
    unload();
}

void ConnectPrompt::ReleaseNodeRefs() {
    dropNetwork();
    m_node = nullptr;
    m_statusReg = nullptr;
}

void ConnectPrompt::unloadSteps() {
    Timer1->setEnabled(false);
    ReleaseNodeRefs();
}

} // namespace halvane
