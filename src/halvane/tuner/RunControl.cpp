#include "halvane/tuner/RunControl.h"

#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/journal/JournalEditPolicy.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/DriveStatus.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/SavedNodeSettings.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuner/TuningParam.h"
#include "halvane/tuninglog/TuningLog.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/SoundSettingsObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/TickParts.h"

#include <QtCore/QLocale>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace halvane {

using S = PhaseSequencer;

namespace {

/// The run as the journal's notices name it ("The program ended during an auto-tune run on ...").
const QString kRunProcedure = QStringLiteral("an auto-tune run");

const QString kShutdown = QStringLiteral("Drive has shutdown, disabled, or blocked subsequent moves");
const QString kConnectionLost = QStringLiteral("Connection to the motor lost");
const QString kBackWhenAnswering = QStringLiteral(" go back into the motor when it answers again");
const QString kNodeReset = QStringLiteral("Node reset during the run");
const QString kUserStopped = QStringLiteral("Stopped by the user (ESC)");
constexpr int kFactoryLevel = 8;

QString missingHandler(int state) {
    return QStringLiteral("Missing State Handler for state=%1").arg(state);
}

constexpr int kResettingState = 8;

/// The node is online and in the middle of a reset.
bool nodeResetting(netlib::PhysDriveObj* node) {
    bool resetting = false;
    netlib::skipFailure([&] { resetting = node && node->IsOnline() && node->NodeState() == kResettingState; });
    return resetting;
}


/// The text of the error being handled, and whether the node stopped answering.
QString handledError(bool& connectionLost) {
    try {
        throw;
    } catch (const netlib::OutsideError& e) {
        connectionLost = e.number() == netlib::NetErrors::NodeNotResponding;
        return e.description();
    } catch (...) {
        connectionLost = false;
        return netlib::currentFailureDescription();
    }
}

} // namespace

RunControl::RunControl(PhaseContext& ctx, DriveStatus& status, TunerSignals& tunerSignals, PhaseList phases)
    : m_ctx(ctx), m_status(status), m_signals(tunerSignals), m_phases(std::move(phases)),
      m_sequencer(m_phases.infos()) {
    ctx.setHost(this);
}

RunControl::~RunControl() = default;

QString RunControl::errorBoxTitle() {
    return QStringLiteral("Auto-Tune Error");
}

QString RunControl::errorBoxText() {
    return QStringLiteral(
        "There was an error during the auto-tune process!\n\nYou can attempt to run the process "
        "again. \nIf this problem persists please contact technical support.");
}

QString RunControl::timeOfDayText(double seconds) {
    const qint64 s = static_cast<qint64>(std::nearbyint(seconds)) % 86400;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600, 2, 10, QLatin1Char('0'))
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

void RunControl::SetRunState(int state) {
    m_runState = state;
    Q_EMIT m_signals.UpdateRunState(state, QString());
}

void RunControl::raiseTuneState() {
    Q_EMIT m_signals.UpdateTuneState(TuneStateEnumStr(), m_progressPct, m_ctx.clock().runTime());
}

// ---------------------------------------------------------------------------
// Start, pause, stop
// ---------------------------------------------------------------------------

void RunControl::StartTuning() {
    TunerBinding& b = m_ctx.node();
    if (!b.node()) return;
    if (m_majorState <= S::Stop) {
        // A stop still pending finishes first: what it puts back goes back before anything else.
        if (m_majorState != S::Idle) restorePending();
        MotorJournal& journal = m_ctx.journal();
        journal.retry();
        // What an earlier procedure could not put back yet keeps the motor from the user's
        // values: no run starts on it until the motor has taken them.
        if (journal.waiting()) {
            refuseStart(journal.notBackText());
            return;
        }
        // The journal could not record what SaveTuning held for this start: it holds none of it,
        // and a run would change settings no record keeps.
        if (const QString refused = std::exchange(m_saveRefused, QString()); !refused.isEmpty()) {
            refuseStart(refused);
            return;
        }
        // A calibration under way on this motor holds its settings: its end would put them back
        // under the run, or the run's end the calibration's.
        if (const QString other = journal.heldByOtherText(QString::fromLatin1(MotorJournal::kTunerOwner));
            !other.isEmpty()) {
            refuseStart(other);
            return;
        }
        TunerSettings& st = m_ctx.settings();
        const double strokeMin = need(st.object(TunerSetting::StrokeMin)).Value()->DblValue();
        const double strokeMax = need(st.object(TunerSetting::StrokeMax)).Value()->DblValue();
        const QString refused = startRefusal(strokeMin, strokeMax);
        if (!refused.isEmpty()) {
            refuseStart(refused);
            return;
        }
        journal.claim(QString::fromLatin1(MotorJournal::kTunerOwner), QString::fromLatin1(MotorJournal::kTunerEnding));
        journal.setProcedure(kRunProcedure);
        // What SaveTuning held before this start is the run's now.
        m_snapshotKeys.clear();
        // The user's scope set-up, before the run changes any of it (one still not back from
        // an earlier run is the user's already and stays kept).
        m_ctx.saved().userScope.keep(b.node());
        if (netlib::NetLib* net = b.net()) {
            m_ctx.saved().soundMask = net->SoundSettings()->SoundMask();
            net->SoundSettings()->setSoundMask(0);
        }
        m_ctx.log().DebugPrint(QStringLiteral(" ----- Auto-tune Start ---- "));
        m_ctx.clock().tune.ResetTimer();
        m_ctx.clock().tune.StartTimer(false);
        m_paused = false;
        ClearAlert();
        m_errorStopped = false;
        m_stopReason.clear();
        m_namedNotBack.clear();
        m_keptText.clear();
        // A run is no one-shot until startOneShot names it (after this start).
        m_oneShotName.clear();
        m_runJournal = &journal;
        m_phaseState = S::Init;
        m_ctx.watchdog().clear();
        m_timeBaseSet = false;
        m_runMotorSec = 0;
        m_runLimitSec = runTimeLimitSec(m_ctx.options());
        m_phaseDone = true;
        m_majorState = NextTuneState(S::Idle);
        SetRunState(1);
    } else if (m_paused) {
        // A drive stopped while the run was paused ends the run as it ends a running one: it
        // is not resumed on a stopped drive.
        if (endPausedRunOnDriveStop()) return;
        m_ctx.log().DebugPrint(QStringLiteral(" ----- Auto-tune Resume ---- "));
        m_ctx.clock().tune.StartTimer(false);
        m_paused = false;
        m_timeBaseSet = false;
        SetRunState(1);
    } else {
        PauseTuning();
    }
}

void RunControl::PauseTuning() {
    // Only a run under way pauses: after its end (a completion, a stop, an error) a pause would
    // make Run resume a run that is over, which starts a new one without holding the user's values.
    if (m_majorState <= S::Stop) return;
    m_ctx.log().DebugPrint(QStringLiteral(" ----- Auto-tune Pause ---- "));
    m_paused = true;
    m_ctx.clock().tune.StopTimer();
    SetRunState(3);
}

void RunControl::StopTuning() {
    if (m_majorState == S::Idle) return;
    // A stop while the node resets (the wizard's release when the main window lets go of a
    // resetting network) ends the run as the reset does: everything goes back once it answers.
    if (!m_resetWait && m_majorState != S::RestoreAndStop && nodeResetting(m_ctx.drive())) {
        endRunForNodeReset();
        return;
    }
    m_majorState = S::Idle;
    m_paused = true;
    TunerBinding& b = m_ctx.node();
    SavedNodeSettings& saved = m_ctx.saved();
    m_ctx.log().DebugPrint(QStringLiteral("Stop Tuning. Tuning time =  ") +
                           timeOfDayText(m_ctx.clock().runTime()));
    m_ctx.clock().tune.StopTimer();
    m_ctx.watchdog().clear();
    netlib::skipFailure([&] {
        if (netlib::FieldObj* f = b.field(TunerField::ScopeSampling)) f->setFieldVal(0);
    });
    if (m_runState == 0) return;
    const bool userStop = m_runState != 5 && !m_endAsError;
    if (m_runState != 5) SetRunState(0);
    // The user's scope set-up goes back at every end; a node that does not answer (lost, powered
    // off, resetting) takes it once it answers again (retryPutBacks).
    if (!m_resetWait && nodeAnswers()) saved.putBackScope(m_ctx.capture());
    if (!m_resetWait && !saved.motionTest && b.node()) netlib::skipFailure([&] { b.node()->TuningDone(); });
    saved.putBackSoundMask(b, true);
    if (b.node() && !m_resetWait) {
        netlib::skipFailure([&] { b.heldMotion().NodeStop(64); });
    }
    // A stop by the user keeps the gains found; everything else the run changed goes back (at
    // once, or when the node answers again).
    if (userStop) {
        endJournal(MotorJournal::End::UserStop);
    } else {
        netlib::skipFailure([&] { m_ctx.log().WriteLogLine(QStringLiteral("Before Restore")); });
        endJournal(MotorJournal::End::Error);
        netlib::skipFailure([&] { m_ctx.log().WriteLogLine(QStringLiteral("After Restore")); });
    }
    if (userStop && m_runJournal && m_runJournal->waiting() && m_runJournal->answers())
        m_ctx.log().DebugPrint(notBackText(m_runJournal));
    m_progressPct = 0;
    m_majorStateStr = QStringLiteral("IDLE");
    m_minorStateStr = QStringLiteral("IDLE");
    raiseTuneState();
}

QString RunControl::startRefusal(double strokeMin, double strokeMax) {
    TunerBinding& b = m_ctx.node();
    if (strokeMax - strokeMin < b.nodeParam(TuningParam::CountsPerRev)->Value()->DblValue() * 45.0 / 360.0)
        return QStringLiteral("Error: At least 45 degrees of rotation must be available for tuning");
    // The run moves only within the travel the user set: a motor outside it (a travel kept from
    // another position) would cross counts nobody has shown.
    std::optional<double> position;
    netlib::skipFailure([&] {
        netlib::ValueObj& p = b.held(TuningParam::PosnCmd);
        p.Refresh();
        position = p.Value()->DblValue();
    });
    if (position && (*position < strokeMin || *position > strokeMax)) {
        const QLocale c = QLocale::c();
        return QStringLiteral("Error: The motor is at %1 counts, outside the travel set for tuning (%2 to %3 "
                              "counts). Set the travel around the motor's position and start again")
            .arg(c.toString(std::nearbyint(*position), 'f', 0), c.toString(strokeMin, 'f', 0),
                 c.toString(strokeMax, 'f', 0));
    }
    return {};
}

void RunControl::refuseStart(const QString& text) {
    // A one-shot asked for with this start is not left for the next one.
    m_ctx.oneShots() = OneShotRequests{};
    // A refused start holds nothing: what SaveTuning held for it is let go (what a wizard page
    // changed since stays held for that page).
    if (netlib::PhysDriveObj* node = m_ctx.node().node(); node && !m_snapshotKeys.isEmpty())
        m_ctx.journals().of(*node).letGoUnchanged(m_snapshotKeys);
    m_snapshotKeys.clear();
    m_ctx.log().DebugPrint(text);
    Q_EMIT m_signals.StartRefused(text);
}

bool RunControl::claimJournal(MotorJournal& journal) {
    const QString owner = QString::fromLatin1(MotorJournal::kTunerOwner);
    if (!journal.heldByOtherText(owner).isEmpty()) return false;
    journal.claim(owner, QString::fromLatin1(MotorJournal::kTunerEnding));
    return true;
}

bool RunControl::claimBoundMotor() {
    netlib::PhysDriveObj* node = m_ctx.node().node();
    if (!node) return false;
    MotorJournal& journal = m_ctx.journals().of(*node);
    if (claimJournal(journal)) return true;
    refuseStart(journal.heldByOtherText(QString::fromLatin1(MotorJournal::kTunerOwner)));
    return false;
}

void RunControl::endJournal(MotorJournal::End how) {
    if (m_runJournal) m_runJournal->end(how);
}

void RunControl::stopByUser() {
    if (m_majorState != S::Idle) {
        StopTuning();
        return;
    }
    // No run: what a procedure outside a run wrote for the run to come (the wizard's area page)
    // goes back.
    if (netlib::PhysDriveObj* node = m_ctx.drive()) {
        MotorJournal& journal = m_ctx.journals().of(*node);
        // What another procedure under way (a calibration) holds is its own to put back.
        if (journal.empty() || !claimJournal(journal)) return;
        journal.end(MotorJournal::End::UserStop);
        if (journal.waiting() && journal.answers()) m_ctx.log().DebugPrint(notBackText(&journal));
    }
}

void RunControl::cancelByUser() {
    if (m_majorState == S::Idle) {
        stopByUser();
        return;
    }
    m_endAsError = true;
    StopTuning();
    m_endAsError = false;
}

void RunControl::startOneShot(OneShot which) {
    m_majorState = S::Idle;
    OneShotRequests& r = m_ctx.oneShots();
    QString name;
    switch (which) {
    case OneShot::Trq:
        r.trq = true;
        name = QStringLiteral("Tune Trq");
        break;
    case OneShot::SpecMove:
        r.specMove = true;
        name = QStringLiteral("Find Spec Move");
        break;
    case OneShot::PosnStim:
        r.posnStim = true;
        name = QStringLiteral("Posn Stim");
        break;
    case OneShot::ProfMove:
        r.profMove = true;
        name = QStringLiteral("Prof Move");
        break;
    }
    StartTuning();
    m_oneShotName = m_runState == 1 ? name : QString();
    if (m_runState == 1 && m_runJournal) m_runJournal->setProcedure(QStringLiteral("the one-shot test ") + name);
}

QString RunControl::keptValues(const std::vector<int>& params,
                               const std::vector<std::pair<int, double>>& before) const {
    TunerBinding& b = m_ctx.node();
    QStringList parts;
    const QLocale c = QLocale::c();
    for (const int n : params) {
        netlib::skipFailure([&] {
            netlib::ValueObj& p = need(b.nodeParam(n));
            const QString name = p.ParamName().isEmpty() ? QStringLiteral("P%1").arg(n) : p.ParamName();
            parts << name + u' ' + c.toString(p.AltValue()->DblValue(), 'g', 6);
        });
    }
    for (const auto& [field, was] : before) {
        netlib::skipFailure([&] {
            netlib::FieldObj& f = b.heldField(static_cast<TunerField>(field));
            const double now = static_cast<double>(f.FieldVal());
            if (now != was) parts << f.FieldName() + u' ' + c.toString(now, 'g', 6);
        });
    }
    return parts.join(QStringLiteral(", "));
}

bool RunControl::ClearAlert() {
    try {
        TunerBinding& b = m_ctx.node();
        need(b.node()).ClearNodeAlerts();
        b.heldMotion().ClearNodeStop();
        need(b.statusReg()).Refresh();
        return !m_status.CheckDriveStatus();
    } catch (...) {
        return false;
    }
}

void RunControl::SaveTuning() {
    // Start or Run pressed while a run is under way (running or paused) pauses or resumes it.
    holdTuningParams(m_majorState <= S::Stop);
}

void RunControl::holdTuningParams(bool newPass) {
    TunerBinding& b = m_ctx.node();
    netlib::PhysDriveObj* node = b.node();
    m_saveRefused.clear();
    if (!node) return;
    m_ctx.log().WriteLogLine(QStringLiteral("Tuning Save"));
    for (netlib::ValueObj* p : b.tuningParams())
        node->Param(p->Number())->setTuningFlag(false);
    // Values the journal holds already (an earlier run's, not back yet) stay the user's. While a
    // calibration holds the motor nothing is held for the run: its start is refused.
    MotorJournal& journal = m_ctx.journals().of(*node);
    if (!claimJournal(journal)) return;
    // What is held here is the user's before a run (the wizard's Run and the monitor's Start save
    // the gains right before the start): named so, unless a page of the wizard named what it does.
    if (journal.procedureText() ==
        JournalEditPolicy::ownerInSentence(QString::fromLatin1(MotorJournal::kTunerOwner)))
        journal.setProcedure(kRunProcedure);
    std::vector<netlib::ValueObj*> params = b.tuningParams();
    // A run that goes on leaves what it holds as it is: held again, a result found so far would be
    // under test, and the run's end would keep the value it has now instead of what a later phase
    // makes of it (KV_KP writes the torque bias TRQ_BIAS measured again, refined, and keeps that).
    // A new run or pass searches every gain anew: there the results held are under test from now on.
    if (!newPass) std::erase_if(params, [&](const netlib::ValueObj* p) { return p && journal.holds(*p); });
    QStringList held;
    try {
        held = journal.holdAll(params);
    } catch (const MotorJournal::Refused& refused) {
        // Before a start the start is refused; a new pass of a run under way ends the run.
        if (m_majorState > S::Stop) throw;
        m_saveRefused = refused.why();
        return;
    }
    // Before a start: a start that is refused lets go of them again.
    if (m_majorState <= S::Stop) m_snapshotKeys += held;
}

void RunControl::restorePending() {
    const bool error = m_runState == 5;
    StopTuning();
    // What the motor refused to take back is named in the error's message, as long as it is not back.
    if (error && m_runJournal && m_runJournal->waiting() && m_runJournal->answers()) {
        m_stopReasonBefore = m_stopReason;
        m_namedNotBack = m_runJournal->notBack();
        m_stopReason += QStringLiteral(". ") + notBackText(m_runJournal);
        Q_EMIT m_signals.StoppingForError(m_stopReason, QStringLiteral("ERROR"));
    }
}

void RunControl::followNotBack() {
    if (m_namedNotBack.isEmpty()) return;
    const QStringList now = m_runJournal ? m_runJournal->notBack() : QStringList();
    if (now == m_namedNotBack) return;
    // What went back is no longer named; once all of it is back the message says only why the run stopped.
    m_namedNotBack = now;
    m_stopReason = now.isEmpty() ? m_stopReasonBefore
                                 : m_stopReasonBefore + QStringLiteral(". ") + notBackText(m_runJournal);
    Q_EMIT m_signals.StopReasonChanged(m_stopReason);
}

QString RunControl::notBackText(const MotorJournal* journal) const {
    const QStringList names = journal ? journal->notBack() : QStringList();
    const QString cause = journal ? journal->notBackCause() : QString();
    return QStringLiteral("Not back in the motor yet (refused%1): ")
               .arg(cause.isEmpty() ? QString() : QStringLiteral(": ") + cause) +
           names.join(QStringLiteral(", ")) + QStringLiteral("; tried again until the motor takes them");
}

QString RunControl::phaseText(const QString& msg, StopText text) const {
    if (text == StopText::Whole) return msg;
    const QString name = m_sequencer.errorName(m_phaseState);
    return name.isEmpty() ? msg : QStringLiteral("Error tuning ") + name + QStringLiteral(": ") + msg;
}

QString RunControl::driveStopText() const {
    return m_status.stoppedByUser() ? kUserStopped : kShutdown;
}

double RunControl::runTimeLimitSec(const TunerOptions& options) const {
    double sec = 0;
    netlib::skipFailure([&] {
        const QString text = XmlRegShimware::XmlGetSetting(QString::fromLatin1(kRunTimeLimitKey), QString());
        if (const std::optional<double> v = netlib::XmlRegStore::parseNumber(text)) sec = *v;
    });
    return sec > 0 ? sec : m_sequencer.runTimeLimitSec(options);
}

bool RunControl::endPausedRunOnDriveStop() {
    if (!m_paused || m_majorState < S::Init) return false;
    try {
        netlib::PhysDriveObj* node = m_ctx.drive();
        if (node && !node->IsOnline())
            StopForError(connectionLostText());
        else if (m_status.CheckDriveStatus())
            StopForError(driveStopText());
    } catch (...) {
        bool lost = false;
        const QString text = handledError(lost);
        StopForError(lost ? connectionLostText() : QStringLiteral("Run-time error: ") + text);
    }
    return m_majorState == S::RestoreAndStop;
}

void RunControl::nodeBound(netlib::PhysDriveObj* node) {
    if (!node) return;
    MotorJournal& journal = m_ctx.journals().of(*node);
    // A motor attached again with values it did not take back yet: the user hears of them.
    if (!journal.notBack().isEmpty())
        m_ctx.log().DebugPrint(journal.notBackText() + QStringLiteral("; tried again until the motor takes them"));
}

QString RunControl::connectionLostText() const {
    return kConnectionLost +
           QStringLiteral(": the gains from before the run and the settings changed for its tests (E-stop "
                          "deceleration, limits)") +
           kBackWhenAnswering;
}

void RunControl::endRunForUnbind() {
    if (m_majorState == S::Idle) {
        // No run: what was written for the run to come goes back before the binding moves on.
        stopByUser();
        return;
    }
    netlib::PhysDriveObj* node = m_ctx.drive();
    if (nodeResetting(node)) {
        // Let go while its node resets (the main window lets go of a network that resets).
        endRunForNodeReset();
        return;
    }
    // The node went away under the run: a failure; what goes back waits until it answers again.
    if (!m_runJournal || !m_runJournal->answers()) StopForError(connectionLostText());
    // Another motor is attached: everything the run changed goes back into this one.
    m_endAsError = true;
    StopTuning();
    m_endAsError = false;
}

void RunControl::endRunForNodeReset() {
    if (m_majorState == S::Idle) return;
    StopForError(kNodeReset);
    // A reset brings back what the node committed, and the node commits every write but a
    // gain's while "Optimizer Running" is set: the run's test settings and configuration bits
    // may survive it. Everything goes back once the node has finished its reset and answers.
    m_resetWait = true;
    StopTuning();
    m_resetWait = false;
}

// ---------------------------------------------------------------------------
// The error stop and completion
// ---------------------------------------------------------------------------

void RunControl::StopForError(const QString& errMsg, StopText text) {
    // One error stop per run: a second cause in the same stop keeps the first message.
    if (m_errorStopped) return;
    m_errorStopped = true;
    m_stopReason = phaseText(errMsg, text);
    TunerBinding& b = m_ctx.node();
    m_majorState = S::RestoreAndStop;
    // The restore runs on the next tick, also for a paused run or one that was completing.
    m_paused = false;
    m_majorStateStr = QStringLiteral("ERROR");
    m_ctx.watchdog().clear();
    SetRunState(5);
    netlib::skipFailure([&] { m_ctx.log().WriteLogLine(QStringLiteral("Error")); });
    // A motor that INIT enabled is disabled now; one the user had enabled stays enabled.
    if (b.node() && m_runJournal) {
        const std::optional<double> enabled = m_runJournal->userValue(QString::fromLatin1(MotorJournal::kEnableKey));
        if (enabled && *enabled == 0) netlib::skipFailure([&] { b.node()->setEnableReq(false); });
    }
    m_progressPct = 100;
    netlib::skipFailure([&] { m_ctx.capture().SetupScopeCapture(0, 0.1, 4); });
    netlib::skipFailure([&] { need(need(b.node()).StimGen()).Stop(); });
    netlib::skipFailure([&] { need(b.node()).MonitorPort(0)->FilterValue()->Value()->setDblValue(0); });
    raiseTuneState();
    Q_EMIT m_signals.StoppingForError(m_stopReason, QStringLiteral("ERROR"));
}

void RunControl::CompleteTuning() {
    platform::TickPart whole("completion");
    TunerBinding& b = m_ctx.node();
    SavedNodeSettings& saved = m_ctx.saved();
    m_ctx.log().WriteLogLine(QStringLiteral("Complete"));
    m_majorState = S::Idle;
    m_paused = true;
    m_ctx.watchdog().clear();
    m_ctx.log().DebugPrint(QStringLiteral("Complete Tuning. Tuning time =  ") +
                           timeOfDayText(m_ctx.clock().runTime()));
    m_ctx.clock().tune.StopTimer();
    SetRunState(2);
    MotorJournal& journal = need(m_runJournal);
    // What a one-shot keeps is told: its results, and the completion's bits that differ from before.
    const std::vector<int> results = journal.resultParams();
    std::vector<std::pair<int, double>> bitsBefore;
    for (const TunerField f : {TunerField::EnableFineTuning, TunerField::DisableNonLinearGains, TunerField::QuellorMode})
        netlib::skipFailure([&] {
            if (const std::optional<double> was = journal.userValue(MotorJournal::keyOf(b.heldField(f))))
                bitsBefore.emplace_back(static_cast<int>(f), *was);
        });
    if (netlib::FieldObj* f = b.field(TunerField::ScopeSampling)) f->setFieldVal(0);
    saved.putBackSoundMask(b, false);
    // The completion's bits are results of the run: held first, so that a completion that cannot
    // finish puts them back with everything else.
    auto keep = [&](TunerField which, int value) {
        netlib::FieldObj& f = b.heldField(which);
        journal.holdAndWrite(f, value);
        journal.markResult(MotorJournal::keyOf(f));
    };
    b.heldField(TunerField::OptimizerRunning).setFieldVal(0);
    keep(TunerField::EnableFineTuning, 1);
    keep(TunerField::DisableNonLinearGains, 0);
    keep(TunerField::QuellorMode, 1);
    m_majorStateStr = QStringLiteral("COMPLETE");
    m_progressPct = 100;
    m_minorStateStr = QStringLiteral("COMPLETE");
    need(need(b.node()).StimGen()).Stop();
    {
        platform::TickPart part("scope put back");
        saved.putBackScope(m_ctx.capture());
    }
    if (b.node()) b.node()->TuningDone();
    // The tuned values become the node's own.
    {
        platform::TickPart part("tuned values committed");
        for (netlib::ValueObj* item : b.tuningParams()) {
            netlib::ValueObj* p = b.nodeParam(item->Number());
            p->setTuningFlag(true);
            if (p->LockLevel()->Level() != kFactoryLevel && !p->IsExcluded())
                p->Value()->CommitValue(p->Value()->DblValue());
        }
    }
    b.heldField(TunerField::OptimizerRunning).setFieldVal(0);
    // Last, once every other write of the completion went through: everything the run changed goes
    // back and the results are written as found and kept (the order: MotorJournal::writeBack). A
    // failure on the way ends the run in ERROR with nothing of it kept.
    {
        platform::TickPart part("journal ended");
        journal.end(MotorJournal::End::Complete, true);
    }
    if (!m_oneShotName.isEmpty()) {
        const QString kept = keptValues(results, bitsBefore);
        m_keptText = m_oneShotName + (kept.isEmpty() ? QStringLiteral(" kept nothing") : QStringLiteral(" kept ") + kept);
        m_ctx.log().DebugPrint(m_keptText);
    }
    platform::TickPart part("state shown");
    Q_EMIT m_signals.UpdateTuneState(TuneStateEnumStr(), 100, m_ctx.clock().runTime());
}

// ---------------------------------------------------------------------------
// The tick, the dispatcher and the sequencer
// ---------------------------------------------------------------------------

void RunControl::tick() {
    if (m_inTick) return;
    m_inTick = true;
    retryPutBacks();
    // A paused run still watches its drive: an E-stop, a shutdown or a lost node ends it.
    if (m_paused) endPausedRunOnDriveStop();
    if (!m_paused) {
        passTime();
        StateMachineTick();
    }
    m_inTick = false;
}

void RunControl::passTime() {
    const double run = m_ctx.clock().runTime();
    const double motor = motorTimeSec();
    if (m_timeBaseSet) {
        // A tick that comes late (a program that falls behind its clock on a busy machine) counts for
        // the wait only the time the motor had meanwhile. A motor clock that went back (another motor
        // bound) gave none.
        const double motorPassed = std::max(0.0, motor - m_lastMotorSec);
        m_ctx.watchdog().pass(motorPassed, run - m_lastRunSec);
        m_runMotorSec += motorPassed;
    }
    m_timeBaseSet = true;
    m_lastRunSec = run;
    m_lastMotorSec = motor;
}

double RunControl::motorTimeSec() const {
    netlib::PhysDriveObj* node = m_ctx.drive();
    return node ? node->MotorTimeMs() / 1000.0 : m_ctx.clock().runTime();
}

bool RunControl::IsAlertPresent() {
    return m_status.IsAlertPresent();
}

void RunControl::retryPutBacks() {
    // A scope set-up the node did not take at the end of a run goes back once it answers.
    SavedNodeSettings& saved = m_ctx.saved();
    if (m_majorState == S::Idle && saved.userScope.kept() && nodeAnswers()) saved.putBackScope(m_ctx.capture());
    MotorJournals& journals = m_ctx.journals();
    const std::size_t before = journals.waitingMotors();
    if (before != 0) {
        // Counted by what goes back: an item a program before this one settled is compared, not written.
        const qsizetype named = journals.notBack().size();
        journals.tick();
        if (journals.notBack().size() < named)
            // It answered again, or took a value it had refused while enabled (an operating mode).
            m_ctx.log().DebugPrint(QStringLiteral("The motor has taken back what was waiting: the gains from before "
                                                  "the run and the settings changed for its tests are back in it"));
    }
    // Also what went back outside the tick (a start tried again, the wizard's Resume).
    followNotBack();
}

bool RunControl::nodeAnswers() const {
    netlib::PhysDriveObj* node = m_ctx.node().node();
    bool answers = false;
    netlib::skipFailure([&] { answers = node && node->IsOnline() && !nodeResetting(node); });
    return answers;
}

bool RunControl::putBackPending() const {
    return m_ctx.journals().waitingMotors() > 0;
}

bool RunControl::takeErrorBoxRequest() {
    const bool pending = m_errorBoxPending;
    m_errorBoxPending = false;
    return pending;
}

bool RunControl::takeExportRequest() {
    const bool requested = m_exportRequested;
    m_exportRequested = false;
    return requested;
}

void RunControl::ExportDriveState() {
    netlib::PhysDriveObj* node = m_ctx.drive();
    double polling = 0;
    bool pollingSaved = false;
    if (node) {
        netlib::skipFailure([&] {
            netlib::ValueObj& p187 = *node->Param(TuningParam::PollCfg);
            polling = p187.Value()->DblValue();
            pollingSaved = true;
            p187.Value()->setDblValue(0);
        });
    }
    // What the run waits for is on show while the export's file dialog is open.
    raiseTuneState();
    Q_EMIT m_signals.ExportXML();
    if (node && pollingSaved)
        netlib::skipFailure([&] { node->Param(TuningParam::PollCfg)->Value()->setDblValue(polling); });
    m_exportPending = false;
}

void RunControl::StateMachineTick() {
    try {
        raiseTuneState();
        // A phase that only waits (for a capture, a settle time) reads nothing that could fail:
        // a node that stopped answering ends the run here, before the phase writes again.
        if (m_majorState >= S::Init) {
            netlib::PhysDriveObj* node = m_ctx.drive();
            if (node && !node->IsOnline()) {
                StopForError(connectionLostText());
                return;
            }
            // Every run has a bound on its time, whatever its phases wait for.
            if (m_runMotorSec > m_runLimitSec) {
                StopForError(QStringLiteral("The run did not finish within %1 s").arg(m_runLimitSec));
                return;
            }
        }
        switch (m_majorState) {
        case S::Idle:
        case S::Stop:
            StopTuning();
            break;
        case S::RestoreAndStop:
            restorePending();
            break;
        case S::Init:
            // An alert ends the run before INIT would enable the motor again.
            if (m_status.IsAlertPresent()) {
                StopForError(driveStopText());
                break;
            }
            runPhase(S::Init);
            break;
        default:
            runPhase(m_majorState);
            break;
        }
        UpdateProgress();
        if (m_majorState != S::Idle && m_majorState != S::Init && m_status.CheckDriveStatus())
            StopForError(driveStopText());
    } catch (const MotorJournal::Refused& refused) {
        // A change the journal could not record was not made: the run ends, and everything it
        // changed before goes back.
        StopForError(refused.text());
    } catch (...) {
        bool lost = false;
        const QString text = handledError(lost);
        StopForError(lost ? connectionLostText() : QStringLiteral("Run-time error: ") + text);
    }
}

void RunControl::runPhase(int state) {
    if (!m_phases.phase(state)) {
        StopForError(missingHandler(state));
        return;
    }
    TunePhase& phase = *m_phases.phase(state);
    m_phaseState = state;
    if (m_phaseDone) {
        m_phaseDone = false;
        m_ctx.watchdog().clear();
        m_phaseFirstCapture = m_ctx.capture().captureNumber();
        platform::TickPart part("phase started");
        phase.start(m_ctx);
        if (m_majorState != state) return;
    }
    {
        platform::TickPart part("phase step");
        phase.tick(m_ctx);
    }
    if (m_majorState != state) return;
    TunerWatchdog& watchdog = m_ctx.watchdog();
    if (watchdog.expired()) {
        StopForError(watchdog.message());
        return;
    }
    if (m_ctx.capture().captureNumber() - m_phaseFirstCapture > kMaxCapturesPerPhase) {
        StopForError(QStringLiteral("%1 did not finish within %2 captures").arg(m_majorStateStr).arg(kMaxCapturesPerPhase));
        return;
    }
    if (phase.done()) {
        // What the phase found is a result of the run now.
        if (m_runJournal)
            for (const int n : phase.info().results)
                m_runJournal->markResultParam(n);
        m_phaseDone = true;
        watchdog.clear();
        m_majorState = NextTuneState(state);
    }
}

int RunControl::NextTuneState(int current) {
    if (m_status.IsAlertPresent()) return S::RestoreAndStop;
    if (current == S::Init) {
        m_progressPct = 0;
        ++m_iteration;
    }
    const S::Next next = m_sequencer.after(current, m_ctx.options(), m_ctx.oneShots(),
                                           m_ctx.capture().results().resonance.resonating);
    if (current == S::Idle) m_phaseDone = true;
    if (!next.name.isEmpty()) m_majorStateStr = next.name;
    if (next.repeat) {
        holdTuningParams(true);
        m_runMotorSec = 0; // each pass of a repeated run has its own bound
    }
    if (next.complete) {
        const auto completionFailed = [&](const QString& why) {
            const QString after = m_sequencer.errorName(m_phaseState);
            StopForError(QStringLiteral("Error completing the run") +
                             (after.isEmpty() ? QString() : QStringLiteral(" after ") + after) +
                             QStringLiteral(": ") + why,
                         StopText::Whole);
        };
        try {
            CompleteTuning();
        } catch (const netlib::OutsideError& e) {
            if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
            completionFailed(e.description());
            return S::RestoreAndStop;
        } catch (const MotorJournal::Refused& refused) {
            completionFailed(refused.text());
            return S::RestoreAndStop;
        }
    }
    m_minorStateStr = QStringLiteral("INIT");
    m_phaseStartPct = m_progressPct;
    m_phaseStartSec = m_ctx.clock().runTime();
    return next.state;
}

void RunControl::UpdateProgress() {
    const int p = m_sequencer.progress(m_majorState, m_ctx.options(),
                                       m_ctx.clock().runTime() - m_phaseStartSec, m_phaseStartPct);
    if (p >= 0) m_progressPct = p;
}

} // namespace halvane
