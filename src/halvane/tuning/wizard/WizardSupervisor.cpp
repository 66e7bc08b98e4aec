#include "halvane/tuning/wizard/WizardSupervisor.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/main/mainwin.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TuningParam.h"
#include "halvane/tuning/wizard/WizardMotion.h"
#include "halvane/tuning/wizard/WizardRefs.h"
#include "halvane/tuning/wizard/WizardScreen.h"
#include "halvane/tuning/wizard/WizardSupervision.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/HandTurnObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <cmath>
#include <stdexcept>

namespace halvane {

namespace Steps = WizardSteps;

WizardSupervisor::WizardSupervisor(WizardSupervisorHost& host, WizardState& state, WizardScreen& screen,
                                   const WizardChoices& choices, WizardRefs& refs, WizardMotion& motion)
    : m_host(host), m_s(state), m_screen(screen), m_choices(choices), m_refs(refs), m_motion(motion) {
}

void WizardSupervisor::tick() {
    try {
        supervise();
        if (!m_screen.tickError.isEmpty()) showTickError(QString());
    } catch (const netlib::OutsideError& e) {
        if (e.number() == netlib::NetErrors::NodeNotResponding)
            netlib::skipFailure([&] { m_host.ShowStep(Steps::UsbLost, false); });
        else
            showTickError(e.description());
    } catch (const std::exception& e) {
        showTickError(netlib::failureDescription(e));
    }
    m_host.screenChanged();
}

void WizardSupervisor::showTickError(const QString& text) {
    if (text == m_screen.tickError) return;
    m_screen.tickError = text;
    if (!text.isEmpty())
        DebuggingFlags::DebugTrace(QStringLiteral("frmAutotuneWizard.Timer1_Timer err=") + text,
                                   mainwin::kAllBits);
}

void WizardSupervisor::supervise() {
    netlib::PhysDriveObj* node = m_host.node();
    if (!node) {
        // The node object went away under the wizard: its connection is gone.
        m_host.ShowStep(Steps::UsbLost, false);
        return;
    }
    const int step = m_s.step;
    // The powered-move buttons: on the area page under power while the motor is enabled.
    const bool enabled = node->EnableReq();
    m_screen.moveEnabled = step == Steps::AreaUnderPower && enabled;
    // The disable page: Next, the jogs and Disable.
    if (step == Steps::Disable) {
        const auto b = WizardSupervision::disableButtons(
            enabled, m_s.negDirAllowed, m_s.posDirAllowed,
            node->Param(TuningParam::VelMax)->Value()->DblValue(), m_refs.jogSpeed());
        m_screen.nextEnabled = b.next;
        m_screen.jogEnabled[0] = b.minus;
        m_screen.jogEnabled[1] = b.plus;
        m_screen.jogEnabled[2] = b.minus5;
        m_screen.jogEnabled[3] = b.plus5;
        m_screen.disableEnabled = b.disable;
    }
    // The Enable input reports its changes through this poll.
    if (m_refs.enableReqVal) m_refs.enableReqVal->Refresh();
    // The run page.
    if (step == Steps::Run) {
        const auto b = WizardSupervision::runButtons(m_screen.startEnabled, m_s.tuneComplete, m_s.eStopped,
                                                     m_host.runPaused());
        m_screen.nextEnabled = b.next;
        m_screen.backEnabled = b.back;
        m_screen.eStopEnabled = b.eStop;
        m_screen.pauseEnabled = b.pause;
    } else {
        m_screen.eStopEnabled = false;
        m_screen.pauseEnabled = false;
    }
    // The connection.
    if (m_refs.statusReg) {
        m_refs.statusReg->Refresh();
        if (!m_refs.statusReg->BoolValue()) {
            m_host.ShowStep(Steps::UsbLost, false);
            return;
        }
    }
    // The alerts.
    if (m_s.alertChanged) {
        m_host.showAlertText();
        m_s.alertChanged = false;
        if (m_refs.isShutdownPresent(node)) {
            if (step == Steps::Shutdown) {
                // Already shown: the page keeps the step it returns to and its button.
            } else if (step == Steps::Finish || step == Steps::Disable ||
                       (step == Steps::Run && m_s.tuneComplete)) {
                m_s.enableBeforeShutdown = node->EnableReq();
                m_s.stepBeforeShutdown = step;
            } else {
                m_s.enableBeforeShutdown = false;
                m_s.stepBeforeShutdown = 0;
            }
            m_host.ShowStep(Steps::Shutdown, false);
            return;
        }
    }
    // The page's own rules.
    switch (step) {
    case Steps::Safety:
        m_screen.nextEnabled = m_choices.warningRead;
        break;
    case Steps::TorqueLimit:
        m_screen.nextEnabled = !m_choices.torqueRefused;
        break;
    case Steps::MechanicalLimits:
        m_screen.dirLimEnabled = m_choices.unlimited;
        break;
    case Steps::SetArea:
        m_screen.nextEnabled = m_choices.setArea >= 0;
        break;
    case Steps::AreaUnderPower:
        // The dead-man key must really be down while the motor is enabled here: a release
        // that never reached the wizard counts as released.
        if (enabled && !m_host.ctrlHeld()) m_host.deadmanUp();
        m_motion.rampTick();
        setArea(node->IsEnabled());
        break;
    case Steps::AreaByHand:
        m_screen.handVisible = netlib::HandTurnObj::of(node) != nullptr;
        m_screen.handEnabled = m_screen.handVisible && !enabled;
        setArea(false);
        break;
    default:
        break;
    }
}

void WizardSupervisor::setArea(bool powered) {
    netlib::ValueObj* posn = m_refs.posnVal;
    if (!posn) return;
    posn->Refresh();
    if (!posn->BoolValue()) return; // the stroke, Next and the bar keep their last state
    AutoTuner* t = m_host.tuner();
    netlib::ValueObj* minSetting = t ? t->setting(TunerSetting::StrokeMin) : nullptr;
    netlib::ValueObj* maxSetting = t ? t->setting(TunerSetting::StrokeMax) : nullptr;
    if (!minSetting || !maxSetting) return;
    netlib::NumberObj* minVal = minSetting->Value();
    netlib::NumberObj* maxVal = maxSetting->Value();
    const double p = posn->Value()->DblValue();
    double strokeMin = minVal->DblValue();
    double strokeMax = maxVal->DblValue();
    if (m_s.step == Steps::AreaUnderPower) {
        // Only travel made under power is explored: a shaft that moves while the motor
        // is disabled (a falling load) shows nothing about where the axis is free.
        const bool segmentStarts = powered && !m_s.wasPowered;
        m_s.wasPowered = powered;
        if (!powered) return;
        if (segmentStarts && (p < strokeMin - m_refs.minStroke || p > strokeMax + m_refs.minStroke)) {
            // It moved far without power: the run starts where the shaft is, so the area
            // starts again there.
            strokeMin = strokeMax = p;
        }
    }
    strokeMin = std::min(strokeMin, p);
    strokeMax = std::max(strokeMax, p);
    minVal->setDblValue(strokeMin);
    maxVal->setDblValue(strokeMax);
    const double stroke = strokeMax - strokeMin;
    m_screen.nextEnabled = std::fabs(stroke) > m_refs.minStroke;
    // The first steps of the run go towards the larger part of the stroke.
    t->options().StepDirPositive = (strokeMin + strokeMax) / 2 > p;
    if (m_refs.fourRevs == 0 || m_s.setAreaMode < 0 || m_s.setAreaMode > 1) return;
    const double cpr = m_refs.countsPerRevVal ? m_refs.countsPerRevVal->Value()->DblValue() : 0;
    m_screen.bars[m_s.setAreaMode] = WizardSupervision::setAreaBar(stroke, cpr);
}

} // namespace halvane
