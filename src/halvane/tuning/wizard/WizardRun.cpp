#include "halvane/tuning/wizard/WizardRun.h"

#include "common/StringTable.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuning/wizard/WizardRefs.h"
#include "halvane/tuning/wizard/WizardScreen.h"
#include "halvane/tuning/wizard/WizardTexts.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "platform/Dialogs.h"

namespace halvane {

using netlib::skipFailure;

namespace {
constexpr int kEscStop = 16;
constexpr int kRunningState = 1;
constexpr int kCompleteState = 2;
constexpr int kPausedState = 3;
constexpr int kErrorState = 5;
} // namespace

WizardRun::WizardRun(WizardState& state, WizardScreen& screen, WizardRefs& refs, QObject* parent)
    : QObject(parent), m_s(state), m_screen(screen), m_refs(refs) {
}

WizardRun::~WizardRun() {
    for (const auto& c : m_tunerConnections)
        disconnect(c);
}

void WizardRun::setTuner(AutoTuner* t) {
    for (const auto& c : m_tunerConnections)
        disconnect(c);
    m_tunerConnections.clear();
    m_autoTuner = t;
    m_tunerAlive = t ? t->tunerSignals() : nullptr;
    if (!t) return;
    TunerSignals* s = t->tunerSignals();
    m_tunerConnections << connect(s, &TunerSignals::UpdateRunState, this,
                                  [this](int st, const QString&) { runStateChanged(st); });
    m_tunerConnections << connect(s, &TunerSignals::UpdateTuneState, this,
                                  [this](const QString& e, int pct, double) { tuneStateChanged(e, pct); });
    m_tunerConnections << connect(
        s, &TunerSignals::StoppingForError, this,
        [this](const QString& m, const QString&) { showTuneState(QStringLiteral("Stopped: ") + m, true); });
    m_tunerConnections << connect(s, &TunerSignals::StartRefused, this,
                                  [this](const QString& text) { startRefused(text); });
    // Why the run stopped stays in view; what it named as not back in the motor goes once it is back.
    m_tunerConnections << connect(s, &TunerSignals::StopReasonChanged, this, [this](const QString& m) {
        if (m_screen.tuneStateError) showTuneState(QStringLiteral("Stopped: ") + m, true);
    });
}

void WizardRun::runStateChanged(int theState) {
    m_screen.startEnabled =
        !m_s.eStopped && (theState == 0 || theState == 2 || theState == 3 || theState == 5);
    m_s.tuneComplete = theState == kCompleteState;
    // A paused run says so (the state text of the phase would stay as it was); a run that
    // goes on shows its phase again on its next tick.
    if (theState == kPausedState && !m_screen.tuneStateError)
        showTuneState(WizardTexts::pausedText(), false);
    else
        emit changed();
}

void WizardRun::showTuneState(const QString& text, bool error) {
    m_screen.tuneStateError = error;
    m_screen.tuneState = text;
    m_screen.tuneStateShown = true;
    emit changed();
}

void WizardRun::tuneStateChanged(const QString& enumStr, int progressPct) {
    // The tuner tells its state every tick, mostly the one it told before: its words are made
    // when it names another, and the page hears only of a step or a progress it does not show.
    if (enumStr != m_toldState) {
        m_toldState = enumStr;
        m_toldStep = WizardTexts::tuneStepText(enumStr);
    }
    // Why a run stopped stays in view until the next Run; an idle tuner names no state.
    const QString& step = runPaused() ? WizardTexts::pausedText() : m_toldStep;
    const bool showStep = !m_screen.tuneStateError && !step.isEmpty();
    if (progressPct == m_screen.progress && (!showStep || (m_screen.tuneStateShown && m_screen.tuneState == step)))
        return;
    m_screen.progress = progressPct;
    // One refresh of the page for the step and the progress together.
    if (showStep)
        showTuneState(step, false);
    else
        emit changed();
}

void WizardRun::startRefused(const QString& text) {
    // Nothing runs: Run is usable again, Pause and ESC are not.
    m_screen.startEnabled = !m_s.eStopped;
    m_screen.eStopEnabled = m_screen.pauseEnabled = false;
    emit changed();
    if (m_starting)
        platform::Dialogs::instance().msgBox(text, int(platform::Msg::OKOnly) | platform::Msg::Exclamation,
                                             common::LoadResString(19110));
}

void WizardRun::run(netlib::PhysDriveObj* node) {
    m_screen.startEnabled = false;
    AutoTuner* t = tuner();
    skipFailure([&] {
        if (!t) return;
        // Every phase runs.
        TunerOptions& o = t->options();
        for (const PhaseInfo* phase : tuningPhaseInfos())
            if (phase->option) o.*(phase->option) = true;
        o.Defer0OSTuning = true;
    });
    for (netlib::FieldObj* f :
         {m_refs.fldVoltsQ.data(), m_refs.fldStopWhenNeg.data(), m_refs.fldStopWhenPos.data()})
        skipFailure([&] {
            if (f) f->setFieldVal(0);
        });
    if (!t) {
        m_screen.startEnabled = true;
        emit changed();
        return;
    }
    m_screen.tuneStateError = false;
    // The motor's journal holds the user's values before the run changes any; values it
    // holds already (the area page's, an earlier run's not back yet) stay the user's.
    skipFailure([&] { t->SaveTuning(); });
    // A completed run leaves the motor enabled: the page after it jogs the tuned motor and has
    // the user disable it. A stop or an error leaves it as enabled as it was before the run.
    skipFailure([&] {
        if (node && m_journals) m_journals->of(*node).keepOnCompletion(QString::fromLatin1(MotorJournal::kEnableKey));
    });
    m_starting = true;
    skipFailure([&] { t->StartTuning(); });
    m_starting = false;
    emit changed();
}

void WizardRun::pause() {
    skipFailure([&] {
        if (AutoTuner* t = tuner()) t->PauseTuning();
    });
}

void WizardRun::eStop(netlib::PhysDriveObj* node) {
    if (m_s.attaching || !node) return;
    // Marked first, so the stopped run's state keeps Run disabled.
    m_s.eStopped = true;
    // As the Esc key does: the motor stops now, and the run (running or paused) ends on
    // the tuner's next tick as every run whose drive stopped ends (the motor disabled as
    // it was before the run, the snapshot put back). A stop of the tuner here would end
    // the run as a user stop instead, on the search's gains.
    skipFailure([&] { node->Motion()->NodeStop(kEscStop); });
    m_screen.startEnabled = false;
    emit changed();
}

bool WizardRun::runPaused() const {
    bool paused = false;
    skipFailure([&] {
        AutoTuner* t = tuner();
        paused = t && t->RunState() == kPausedState;
    });
    return paused;
}

bool WizardRun::pauseForQuestion() {
    bool paused = false;
    skipFailure([&] {
        AutoTuner* t = tuner();
        if (!t || t->RunState() != kRunningState) return;
        t->PauseTuning();
        paused = true;
    });
    return paused;
}

void WizardRun::resumeAfterQuestion() {
    skipFailure([&] {
        // Resumed only when nothing ended the paused run meanwhile (a stopped drive does).
        AutoTuner* t = tuner();
        if (t && t->RunState() == kPausedState) t->StartTuning();
    });
}

void WizardRun::loseRun() {
    skipFailure([&] {
        if (AutoTuner* t = tuner()) t->CancelTuning();
    });
}

} // namespace halvane
