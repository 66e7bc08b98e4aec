#include "halvane/tuning/wizard/WizardController.h"

#include "common/StringTable.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/main/mainwin.h"
#include "halvane/windowkit/jogAndSwInputs.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TuningParam.h"
#include "halvane/tuning/wizard/WizardTexts.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/HandTurnObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "uitools/HotKeyObj.h"

#include <QtGui/QGuiApplication>
#include <cmath>
#include <utility>

namespace halvane {

using netlib::skipFailure;
namespace Steps = WizardSteps;
using uitools::HotKeyObj;

namespace {

constexpr int kTickMs = 100;
/// The multiplier of each jog button: "-", "+", "-5x", "+5x".
constexpr int kJogMult[4] = {-1, 1, -5, 5};
const QColor kGrey(0xC0, 0xC0, 0xC0);

} // namespace

WizardController::WizardController(QObject* parent)
    : QObject(parent), m_supervisor(*this, m_s, m_screen, m_choices, m_refs, m_motion),
      m_run(m_s, m_screen, m_refs), m_keys(*this) {
    m_ctrlHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
    connect(&m_run, &WizardRun::changed, this, &WizardController::changed);
    // The supervision runs from the moment the wizard exists; it watches nothing until attached.
    m_timerClock = &platform::Clock::instance();
    m_timer = m_timerClock->startTimer(kTickMs, [this] {
        if (!m_attached) return;
        const auto writes = MotorJournal::tunersWrites();
        tick();
    });
}

WizardController::~WizardController() {
    const auto writes = MotorJournal::tunersWrites();
    // Only the clock that runs the supervision stops it (a test's clock may be gone already).
    if (&platform::Clock::instance() == m_timerClock) m_timerClock->stopTimer(m_timer);
    // However the wizard goes (closed, or its window destroyed with a powered-move button held),
    // a push ends as leaving its page ends it: the motor disabled, its command mode and command
    // back; a jog of the disable page stops.
    if (m_s.step == Steps::AreaUnderPower) {
        m_motion.endMove();
        skipFailure([&] { SetEnable(false); });
    }
    m_motion.letGoPush();
    if (m_s.step == Steps::Disable) skipFailure([&] { m_motion.StopJog(); });
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    skipFailure([&] { UnregisterHotKeys(); });
    m_jogSettings.leave();
    if (m_refs.jogIo) skipFailure([&] { m_refs.jogIo->setExternalInputs(true); });
}

netlib::PhysDriveObj* WizardController::node() const {
    return m_node;
}

netlib::NumberObj* WizardController::strokeSetting(TunerSetting which) const {
    AutoTuner* t = tuner();
    netlib::ValueObj* v = t ? t->setting(which) : nullptr;
    return v ? v->Value() : nullptr;
}

bool WizardController::runPaused() const {
    return m_run.runPaused();
}

WizardSteps::State WizardController::stepState() const {
    Steps::State s;
    s.tuneComplete = m_s.tuneComplete;
    s.eStopped = m_s.eStopped;
    s.unlimited = m_choices.unlimited;
    s.byHand = m_choices.setArea == 0;
    s.underPower = m_choices.setArea == 1;
    // A paused run is active too: Back ends it as it ends a running one.
    s.runActive = m_screen.eStopEnabled || runPaused();
    s.motorIdChecked = m_choices.motorIdWanted;
    s.stepBeforeShutdown = m_s.stepBeforeShutdown;
    s.stepBeforeEnabled = m_s.stepBeforeEnabled;
    return s;
}

void WizardController::reset() {
    const auto writes = MotorJournal::tunersWrites();
    m_choices = WizardChoices();
    for (auto& bar : m_screen.bars)
        bar = {0, kGrey};
    for (bool& b : m_screen.jogEnabled)
        b = false;
    m_s.setAreaMode = -1;
    m_s.tuneComplete = m_s.eStopped = false;
    m_screen.tuneStateShown = false;
    m_screen.progress = 0;
    m_s.step = -1;
    ShowStep(Steps::Safety, false);
    setMaxSpeed(50);
}

// ===========================================================================
// Pages and navigation
// ===========================================================================

void WizardController::ShowStep(int newStep, bool goingBack) {
    if (newStep == m_s.step) return;
    const int leaving = m_s.step;
    if (leaving == Steps::SetArea) {
        if (goingBack) skipFailure([&] { SetEnable(false); });
        skipFailure([&] {
            if (m_refs.fldVoltsQ) m_refs.fldVoltsQ->setFieldVal(0);
        });
        m_motion.resetRamp();
    }
    if (leaving == Steps::AreaUnderPower) {
        // However the page is left, a push ends and the motor is disabled.
        m_motion.endMove();
        skipFailure([&] { SetEnable(false); });
        m_motion.letGoPush();
    }
    if (leaving == Steps::Disable) {
        if (goingBack) skipFailure([&] { SetEnable(false); });
        // The motor's own jogs run with the user's settings again.
        m_jogSettings.leave();
    }

    m_s.step = newStep;
    const Steps::Look look = Steps::look(newStep, stepState());
    m_screen.titleId = look.titleId;
    m_screen.icon = look.icon;
    m_screen.nextCaption = look.nextCaption;
    m_screen.nextEnabled = look.nextEnabled;
    m_screen.backEnabled = look.backEnabled;
    m_screen.backVisible = look.backVisible;
    m_screen.cancelVisible = look.cancelVisible;
    stepEntered(newStep, goingBack);
    if (look.noteId) m_screen.noteId = look.noteId;
    emit changed();
    if (const QString refused = std::exchange(m_refusedHold, QString()); !refused.isEmpty()) {
        // Back to the page before, which ends the push and the enable of the page refused.
        if (m_s.step != Steps::SetArea) ShowStep(Steps::SetArea, true);
        DebuggingFlags::DebugTrace(QStringLiteral("frmAutotuneWizard.ShowStep refused: ") + refused,
                                   mainwin::kAllBits);
        // The message opens after the call that entered the page has returned.
        QMetaObject::invokeMethod(
            this,
            [refused] {
                platform::Dialogs::instance().msgBox(refused, int(platform::Msg::OKOnly) | platform::Msg::Exclamation,
                                                     common::LoadResString(19110));
            },
            Qt::QueuedConnection);
    }
}

void WizardController::stepEntered(int newStep, bool goingBack) {
    switch (newStep) {
    case Steps::Safety:
        // The warning is read anew each time the wizard starts from it (after a Re-start too):
        // its box is clear and Next waits for it.
        m_choices.warningRead = false;
        break;
    case Steps::MechanicalLimits:
        m_screen.dirLimEnabled = false;
        break;
    case Steps::SetArea:
        for (auto& bar : m_screen.bars)
            bar = {0, kGrey};
        break;
    case Steps::Summary:
        skipFailure([&] { fillSummary(); });
        break;
    case Steps::Run: {
        const auto b = WizardSupervision::runButtons(m_screen.startEnabled, m_s.tuneComplete, m_s.eStopped,
                                                     runPaused());
        m_screen.eStopEnabled = b.eStop;
        m_screen.pauseEnabled = b.pause;
        break;
    }
    case Steps::Finish:
        for (bool& b : m_screen.jogEnabled)
            b = false;
        m_screen.disableEnabled = false;
        m_screen.result = WizardResult();
        skipFailure([&] {
            if (AutoTuner* t = tuner()) m_screen.result = WizardResult(t->lastResult(), m_node);
        });
        ++m_screen.resultRevision;
        break;
    case Steps::AreaByHand:
    case Steps::AreaUnderPower:
        skipFailure([&] { SetEnable(false); });
        if (newStep == Steps::AreaUnderPower) m_motion.resetRamp();
        m_s.wasPowered = false;
        if (AutoTuner* t = tuner()) {
            try {
                skipFailure([&] { t->SetInitGains(); });
            } catch (const MotorJournal::Refused& refused) {
                // A start gain the journal could not record was not written: the page is not
                // used (ShowStep goes back), and the user hears which setting and why.
                m_refusedHold = refused.text();
                break;
            }
            if (!goingBack) {
                // The stroke starts as one point at the present position and grows as the
                // axis is moved.
                skipFailure([&] {
                    netlib::NumberObj* minVal = strokeSetting(TunerSetting::StrokeMin);
                    netlib::NumberObj* maxVal = strokeSetting(TunerSetting::StrokeMax);
                    if (!m_refs.posnVal || !minVal || !maxVal) return;
                    m_refs.posnVal->Refresh();
                    m_refs.startPosn = m_refs.posnVal->Value()->DblValue();
                    minVal->setDblValue(m_refs.startPosn);
                    maxVal->setDblValue(m_refs.startPosn);
                });
            }
        }
        break;
    case Steps::Disable:
        m_screen.jogEnabled[0] = m_screen.jogEnabled[2] = m_s.negDirAllowed;
        m_screen.jogEnabled[1] = m_screen.jogEnabled[3] = m_s.posDirAllowed;
        m_screen.disableEnabled = true;
        m_jogSettings.enter(m_node);
        break;
    default:
        break;
    }
}

void WizardController::fillSummary() {
    WizardTexts::Summary s;
    if (m_refs.trqLimitVal) s.torqueLimitText = m_refs.trqLimitVal->AltValue()->Text();
    s.limitedRotation = !m_choices.unlimited;
    s.directionOption = m_choices.direction;
    if (netlib::NumberObj* v = strokeSetting(TunerSetting::StrokeMin)) s.strokeMin = v->DblValue();
    if (netlib::NumberObj* v = strokeSetting(TunerSetting::StrokeMax)) s.strokeMax = v->DblValue();
    if (m_refs.countsPerRevVal) s.countsPerRev = m_refs.countsPerRevVal->Value()->DblValue();
    m_screen.summary = WizardTexts::summaryText(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void WizardController::next() {
    const auto writes = MotorJournal::tunersWrites();
    const int from = m_s.step;
    switch (from) {
    case Steps::Safety:
        m_s.tuneComplete = false;
        m_s.eStopped = false;
        break;
    case Steps::TorqueLimit:
        // A refused entry was not written: the user corrects it before going on.
        if (m_choices.torqueRefused) return;
        break;
    case Steps::MechanicalLimits:
        skipFailure([&] {
            if (AutoTuner* t = tuner()) t->SaveTuning();
        });
        skipFailure([&] { mechanicalLimitsDone(); });
        emit changed();
        return;
    case Steps::SetArea:
        if (m_choices.setArea >= 0) m_s.setAreaMode = m_choices.setArea;
        break;
    case Steps::AboutToBegin:
        m_s.eStopped = false;
        m_screen.startEnabled = true;
        break;
    default:
        break;
    }
    const Steps::Target t = Steps::next(from, stepState());
    switch (t.kind) {
    case Steps::Target::Show:
        skipFailure([&] { ShowStep(t.step, false); });
        break;
    case Steps::Target::Close:
        emit closeRequested(t.exitCode);
        break;
    case Steps::Target::ClearShutdown:
        clearShutdown();
        break;
    case Steps::Target::Nothing:
        break;
    }
    emit changed();
}

void WizardController::mechanicalLimitsDone() {
    AutoTuner* t = tuner();
    if (!m_choices.unlimited) {
        if (t) t->options().Unidirectional = false;
        ShowStep(Steps::SetArea, false);
        m_s.posDirAllowed = m_s.negDirAllowed = true;
        return;
    }
    // Unlimited rotation: the whole range of positions is the auto-tune area.
    skipFailure([&] {
        netlib::NumberObj* minVal = strokeSetting(TunerSetting::StrokeMin);
        netlib::NumberObj* maxVal = strokeSetting(TunerSetting::StrokeMax);
        if (!m_node || !minVal || !maxVal) return;
        netlib::NumberObj* range = m_node->Param(31)->Value();
        minVal->setDblValue(range->MinValue());
        maxVal->setDblValue(range->MaxValue());
    });
    // Both ways, CW only (the - way) or CCW only (the + way).
    const int dir = m_choices.direction;
    if (t) {
        t->options().Unidirectional = dir != 0;
        if (dir != 0) t->options().StepDirPositive = dir == 2;
    }
    m_s.posDirAllowed = dir != 1;
    m_s.negDirAllowed = dir != 2;
    ShowStep(Steps::Summary, false);
}

void WizardController::clearShutdown() {
    netlib::PhysDriveObj* node = m_node;
    if (!node) return;
    skipFailure([&] { node->ClearNodeAlerts(); });
    skipFailure([&] { node->Motion()->ClearNodeStop(); });
    skipFailure([&] { SetEnable(false); });
    // What a run left waiting in the motor's journal goes back while the motor is disabled: its
    // operating mode waits for a disabled motor, and the motor may be enabled again below.
    skipFailure([&] {
        MotorJournals* journals = m_run.journals();
        MotorJournal* journal = journals ? journals->find(node) : nullptr;
        if (journal && !node->EnableReq()) journal->retry();
    });
    skipFailure([&] { SetEnable(m_s.enableBeforeShutdown); });
    skipFailure([&] {
        if (m_refs.alertReg) m_refs.alertReg->Refresh();
    });
    skipFailure([&] {
        if (m_refs.statusReg) m_refs.statusReg->Refresh();
    });
    // While a shutdown remains the page stays; the user may try again.
    if (!m_refs.isShutdownPresent(node)) skipFailure([&] { ShowStep(m_s.stepBeforeShutdown, false); });
}

void WizardController::back() {
    const auto writes = MotorJournal::tunersWrites();
    const Steps::Target t = Steps::back(m_s.step, stepState());
    if (t.stopTuning)
        skipFailure([&] {
            if (AutoTuner* tu = tuner()) tu->StopTuning();
        });
    if (t.kind == Steps::Target::Close)
        emit closeRequested(t.exitCode);
    else if (t.kind == Steps::Target::Show)
        skipFailure([&] { ShowStep(t.step, true); });
    emit changed();
}

void WizardController::cancel() {
    emit closeRequested(Steps::cancel(stepState()).exitCode);
}

void WizardController::closing() {
    const auto writes = MotorJournal::tunersWrites();
    m_jogSettings.leave();
    // The result steps belong to the wizard's runs; the monitor's runs take none.
    skipFailure([&] {
        if (AutoTuner* t = tuner()) t->options().ResponseSteps = false;
    });
    for (netlib::FieldObj* f :
         {m_refs.fldVoltsQ.data(), m_refs.fldStopWhenNeg.data(), m_refs.fldStopWhenPos.data()})
        skipFailure([&] {
            if (f) f->setFieldVal(0);
        });
    // What is not back yet stays held: the tuner's stop at the exit puts it back.
    m_motion.letGoPush();
}

void WizardController::sendExit(int exitCode) {
    const auto writes = MotorJournal::tunersWrites();
    const int code = exitCode >= 0 ? exitCode : Steps::closeExitCode(m_s.tuneComplete);
    AutoTuner* t = tuner();
    // What the pages wrote for a run to come (the area page's start gains and "Optimizer
    // Running") is back in the motor before the main window hears the exit: it resets a node
    // that it finds with "Optimizer Running" still set.
    skipFailure([&] {
        if (t) t->StopTuning();
    });
    skipFailure([&] {
        if (t) t->FireWizardExit(code);
    });
}

// ===========================================================================
// Attach, release and the event sinks
// ===========================================================================

void WizardController::attach(netlib::NetLib* net, netlib::PhysDriveObj* node) {
    const auto writes = MotorJournal::tunersWrites();
    if (m_attached && node != m_node) skipFailure([&] { release(); });
    m_net = net;
    m_node = node;
    m_keys.setNet(net);
    if (!node) {
        emit closeRequested(-1);
        return;
    }
    const bool wasAttaching = m_s.attaching;
    m_s.attaching = true;
    m_attached = true;
    m_refs.bind(net, node, this);
    connectNode();
    m_screen.startEnabled = true;
    m_screen.eStopEnabled = false;
    m_motion.bind(m_refs.motionRefs(node));
    m_motion.resetRamp();
    setMaxSpeed(m_choices.maxSpeedRpm);
    m_screen.poweredMoves = m_refs.param381Val != nullptr;
    skipFailure([&] {
        m_screen.peakTorque =
            WizardTexts::peakTorqueText(node->Param(TuningParam::Ke)->Value()->DblValue(),
                                        node->Param(TuningParam::Ipeak)->Value()->DblValue());
    });
    amplifierChanged();
    showAlertText();
    emit bindingChanged();
    m_s.step = -1;
    m_s.stepBeforeEnabled = 0;
    m_s.stepBeforeShutdown = 0;
    m_s.enableBeforeShutdown = false;
    skipFailure([&] {
        const bool enableInput = m_refs.fldEnableReq && m_refs.fldEnableReq->FieldVal() == 1;
        ShowStep(enableInput ? Steps::Enabled : Steps::Safety, false);
    });
    if (m_s.step < 0) skipFailure([&] { ShowStep(Steps::Safety, false); });
    if (m_refs.isShutdownPresent(node)) {
        m_s.enableBeforeShutdown = false;
        m_s.stepBeforeShutdown = m_s.step;
        skipFailure([&] { ShowStep(Steps::Shutdown, false); });
    }
    skipFailure([&] { m_keys.registerAll(); });
    m_s.attaching = wasAttaching;
    emit changed();
}

void WizardController::connectNode() {
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    m_nodeConnections.clear();
    if (netlib::FieldObj* f = m_refs.fldEnableReq)
        m_nodeConnections << connect(f, &netlib::FieldObj::UpdateView, this,
                                     &WizardController::enableInputChanged);
    if (netlib::ValueObj* a = m_refs.alertReg)
        m_nodeConnections << connect(a, &netlib::ValueObj::ContentChanged, this,
                                     [this] { m_s.alertChanged = true; });
    if (netlib::FieldObj* f = m_refs.fldDisabled)
        m_nodeConnections << connect(f, &netlib::FieldObj::UpdateView, this, [this] { amplifierChanged(); });
}

void WizardController::release() {
    const auto writes = MotorJournal::tunersWrites();
    skipFailure([&] {
        if (AutoTuner* t = tuner()) t->StopTuning();
    });
    skipFailure([&] { UnregisterHotKeys(); });
    skipFailure([&] { m_motion.StopJog(); });
    m_jogSettings.leave();
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    m_nodeConnections.clear();
    m_refs.release();
    m_motion.release();
    m_keys.setNet(nullptr);
    m_net = nullptr;
    m_node = nullptr;
    m_attached = false;
    emit bindingChanged();
    // The tuner stays: the main window hands it over once, and it lives as long as the program.
}

void WizardController::amplifierChanged() {
    bool disabled = true;
    skipFailure([&] { disabled = m_refs.fldDisabled && m_refs.fldDisabled->FieldVal() != 0; });
    m_screen.motorDisabled = disabled;
    emit changed();
}

void WizardController::showAlertText() {
    const QString text = WizardTexts::alertText(m_refs.alertFields());
    m_screen.alertText = text.isEmpty() ? WizardTexts::noAlertsText() : text;
}

void WizardController::enableInputChanged(netlib::FieldObj* obj) {
    const auto writes = MotorJournal::tunersWrites();
    if (!obj) return;
    const auto value = obj->FieldVal();
    if (value == 1) {
        m_screen.nextEnabled = false;
        if (m_s.step != Steps::Enabled) {
            skipFailure([&] {
                if (AutoTuner* t = tuner()) t->StopTuning();
            });
            m_s.stepBeforeEnabled = m_s.step;
            skipFailure([&] { ShowStep(Steps::Enabled, false); });
        }
    }
    if (value == 0 && m_s.step == Steps::Enabled) m_screen.nextEnabled = true;
    emit changed();
}

void WizardController::setMaxSpeed(int rpm) {
    const auto writes = MotorJournal::tunersWrites();
    m_choices.maxSpeedRpm = rpm;
    if (!m_node) return;
    skipFailure([&] {
        m_motion.setMaxJogSpeed(rpm * m_node->Param(TuningParam::EncDens)->Value()->DblValue() / 60.0);
    });
}

// ===========================================================================
// Keys, powered moves, jogs and the hand
// ===========================================================================

void WizardController::setAutoTuneRef(AutoTuner* t) {
    m_run.setTuner(t);
}

void WizardController::setJournals(MotorJournals* journals) {
    m_run.setJournals(journals);
    m_motion.setJournals(journals);
    m_jogSettings.setJournals(journals);
}

AutoTuner* WizardController::tuner() const {
    return m_run.tuner();
}

void WizardController::RegFKey(HotKeyObj* hk, int keyCon, int Shift, bool allForms, int action) {
    m_keys.RegFKey(hk, keyCon, Shift, allForms, action);
}

void WizardController::UnregisterHotKeys() {
    m_keys.unregisterAll();
}

void WizardController::deadmanDown() {
    const auto writes = MotorJournal::tunersWrites();
    if (m_s.step == Steps::AreaUnderPower) m_motion.deadmanPressed();
}

void WizardController::deadmanUp() {
    const auto writes = MotorJournal::tunersWrites();
    if (m_s.step == Steps::AreaUnderPower) m_motion.deadmanReleased();
    emit changed();
}

void WizardController::keyboardLost() {
    const auto writes = MotorJournal::tunersWrites();
    // A release of Ctrl or of a jog key that another window receives must not leave the
    // motor pushing or jogging.
    deadmanUp();
    jogUp();
}

void WizardController::run() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.run(m_node);
}

void WizardController::pause() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.pause();
}

void WizardController::eStop() {
    const auto writes = MotorJournal::tunersWrites();
    m_run.eStop(m_node);
}

void WizardController::jogKey(int index, bool down) {
    const auto writes = MotorJournal::tunersWrites();
    if (down) {
        if (m_screen.jogEnabled[index]) jogDown(index);
    } else {
        // A release always ends the jog its press started, even when the button was
        // disabled meanwhile.
        jogUp();
    }
}

void WizardController::jogDown(int index) {
    const auto writes = MotorJournal::tunersWrites();
    if (!m_node || m_s.step != Steps::Disable || index < 0 || index > 3) return;
    m_motion.StartJog(kJogMult[index], m_refs.jogSpeed());
}

void WizardController::jogUp() {
    const auto writes = MotorJournal::tunersWrites();
    m_motion.StopJog();
}

void WizardController::jogFocusLost(int index) {
    const auto writes = MotorJournal::tunersWrites();
    if (m_motion.jogDir() != 0 && m_motion.jogDir() == kJogMult[index]) m_motion.StopJog();
}

void WizardController::moveButton(bool ccw, bool down) {
    const auto writes = MotorJournal::tunersWrites();
    if (m_s.step != Steps::AreaUnderPower) return;
    if (down)
        m_motion.pressMove(ccw);
    else
        m_motion.StopPoweredMove();
}

void WizardController::handTurn(bool ccw) {
    const auto writes = MotorJournal::tunersWrites();
    netlib::PhysDriveObj* node = m_node;
    if (!node || m_s.step != Steps::AreaByHand) return;
    // One sixteenth of a revolution a step.
    skipFailure([&] {
        const double counts = m_refs.countsPerRevVal ? m_refs.countsPerRevVal->Value()->DblValue() / 16 : 0;
        netlib::HandTurnObj* hand = netlib::HandTurnObj::of(node);
        if (hand && counts > 0) hand->TurnByHand(ccw ? counts : -counts);
    });
}

void WizardController::disable() {
    const auto writes = MotorJournal::tunersWrites();
    if (m_node && m_s.step == Steps::Disable) skipFailure([&] { SetEnable(false); });
}

void WizardController::SetEnable(bool enable) {
    m_motion.SetEnable(enable);
}

} // namespace halvane
