/*
 * Runs the calibration as a state machine: StartSetup prepares the node and enters WaitReady, and
 * Update carries the run on through rotation, two phase searches and an amplitude search to
 * FinalStep. A search step starts a capture and returns; m_dataAcq_BufferComplete later turns the
 * samples into m_mag and clears capturePending, and a following Update sums the spectrum around
 * the target. These paths share m_run, which holds state, result and error text, and a started run
 * is closed through endRun. A node must be bound with setNodeRef first, since StartSetup and
 * Update return at once without one.
 */
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"

#include "halvane/journal/MotorJournal.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <cmath>

namespace halvane {

namespace {

constexpr int kP14 = 14, kP18 = 18, kP41 = 41, kP42 = 42, kP59 = 59, kP69 = 69, kP267 = 267, kP359 = 359;
constexpr int kAmpl = 362, kPhase = 363;
constexpr int kMonitorVariable = 8;
constexpr double kMonitorGain = 100.0;
// Stays in force through the coarse and the fine phase search, so that the sums compared there
// differ by the phase and not by the amplitude.
constexpr double kCoarseAmplitude = 40.0;

/// A number in the log lines: the general form with up to 15 significant digits.
QString num(double v) {
    // Fifteen digits keep whole numbers readable: 1234567 is written in full, where the default of
    // six digits would give 1.23457e+06.
    return QString::number(v, 'g', 15);
}

} // namespace

const QString AccEnhSetupUtils::kLockedText =
    QStringLiteral("Drive must be unlocked before Accuracy Enhancement can be started.");
const QString AccEnhSetupUtils::kLockedTitle = QStringLiteral("Accuracy Enhancement");
const QString AccEnhSetupUtils::kDriveWentAway =
    QStringLiteral("Drive went away when setting up accuracy enhancement");
const QString AccEnhSetupUtils::kRunoutTooHigh = QStringLiteral("Runout too high");

AccEnhSetupUtils::AccEnhSetupUtils(QObject* parent) : QObject(parent) {
}

// Cuts the connections while the members still exist. QObject's own destructor would do it only
// after they are destroyed.
AccEnhSetupUtils::~AccEnhSetupUtils() {
    for (const auto& c : m_connections)
        disconnect(c);
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

netlib::PhysDriveObj* AccEnhSetupUtils::NodeRef() const {
    return m_node;
}

void AccEnhSetupUtils::setNodeRef(netlib::PhysDriveObj* node) {
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    if (!node) {
        m_node = nullptr;
        m_scope = nullptr;
        m_dataAcq = nullptr;
        m_cmdVel = nullptr;
        m_encRes = nullptr;
        // Destroys the object that TargetFreq() handed out, so a holder of that pointer must drop
        // it before the node is released. TargetFreq() returns null until the next bind.
        m_targetFreq.reset();
        return;
    }
    m_node = node;
    // Scope, P69, resolution and sample rate are bound in separate skipFailure blocks, so a node
    // that lacks one of them still gets the others.
    netlib::skipFailure([&] {
        m_scope = node->Scope();
        m_dataAcq = m_scope ? m_scope->LiveAcq() : nullptr;
        if (m_dataAcq)
            m_connections.push_back(connect(m_dataAcq, &netlib::DataAcq::BufferComplete, this,
                                            &AccEnhSetupUtils::m_dataAcq_BufferComplete));
    });
    netlib::skipFailure([&] {
        m_cmdVel = node->Param(kP69);
        m_connections.push_back(
            connect(m_cmdVel, &netlib::ValueObj::ContentChanged, this, &AccEnhSetupUtils::targetChanged));
    });
    netlib::skipFailure([&] {
        m_encRes =
            node->NodeType() == 96 && node->ParamExists(kP267) ? node->Param(kP267) : node->Param(kP18);
        m_connections.push_back(
            connect(m_encRes, &netlib::ValueObj::ContentChanged, this, &AccEnhSetupUtils::targetChanged));
    });
    // Half the sample rate is the highest frequency a spectrum of these samples can show: 8000 Hz
    // gives 4000 Hz. targetSum derives the bucket width from it.
    netlib::skipFailure([&] { m_maxFreq = node->Param(kP14)->Value()->DblValue() * 0.5; });
    // Created once and kept when one node replaces another directly, so pointers from TargetFreq()
    // stay valid over such a change.
    if (!m_targetFreq) {
        m_targetFreq = std::make_unique<netlib::ValueObj>();
        m_targetFreq->setParamName(QStringLiteral("TargetFreq"));
        m_targetFreq->setDescription(QStringLiteral("Target Freq."));
        m_targetFreq->setUnits(QStringLiteral("Hz"));
        m_targetFreq->setLimits(0, 100000);
        m_targetFreq->Value()->setStyleOption(0);
    }
    // The absolute value drops the direction of rotation: a P69 of -16000 at a resolution of 8000
    // gives 2 Hz. A resolution of 0 or less leaves the old value.
    netlib::skipFailure([&] {
        const double res = m_encRes->Value()->DblValue();
        if (res > 0) m_targetFreq->Value()->setDblValue(std::abs(m_cmdVel->Value()->DblValue()) / res);
    });
    m_targetFreq->DisplayNumber()->setDisplayFormat(QStringLiteral("#,##0.000"));
}

// Does nothing during a run or while no node is bound. The flag is raised before the value is
// written, and from then on targetChanged leaves the frequency alone.
void AccEnhSetupUtils::showLastRun(double targetHz) {
    if (Running() || !m_targetFreq) return;
    m_runShown = true;
    m_runTarget = targetHz;
    m_targetFreq->Value()->setDblValue(targetHz);
}

void AccEnhSetupUtils::targetChanged() {
    if (!m_targetFreq || !m_cmdVel || !m_encRes || m_runShown) return;
    netlib::skipFailure([&] {
        const double res = m_encRes->Value()->DblValue();
        if (res != 0) m_targetFreq->Value()->setDblValue(std::abs(m_cmdVel->Value()->DblValue()) / res);
    });
}

double AccEnhSetupUtils::resolution() const {
    const bool type96 = m_node->NodeType() == 96;
    return param(type96 ? kP267 : kP18);
}

double AccEnhSetupUtils::param(int number) const {
    return m_node->Param(number)->Value()->DblValue();
}

void AccEnhSetupUtils::logData(const QString& line) {
    m_log.write(line);
}

// An unreadable P59 gives an empty text, so a missing serial number does not fail the step that is
// being logged.
QString AccEnhSetupUtils::serial() const {
    QString s;
    netlib::skipFailure([&] { s = num(param(kP59)); });
    return s;
}

// ---------------------------------------------------------------------------
// Start and abort
// ---------------------------------------------------------------------------

void AccEnhSetupUtils::StartSetup() {
    const auto writes = m_run.writes();
    if (!m_node) return;
    netlib::PhysDriveObj* node = m_node;
    bool locked = false;
    netlib::skipFailure(
        [&] { locked = node->NodeLockLevel()->Level() < node->Param(kAmpl)->LockLevel()->Level(); });
    if (locked) {
        platform::Dialogs::instance().msgBox(kLockedText, platform::Msg::Critical, kLockedTitle);
        return;
    }
    // Nothing is written for a node whose rates would divide by zero.
    double p14 = 0, res = 0;
    // A value that cannot be read stays 0 and is refused by the check below, just like a reported
    // zero.
    netlib::skipFailure([&] { p14 = param(kP14); });
    netlib::skipFailure([&] { res = resolution(); });
    // Written as "not greater than 0" so that NaN is refused too; a test for "0 or less" would let
    // it through.
    if (!(p14 > 0) || !(res > 0)) {
        const QString text =
            !(p14 > 0)
                ? QStringLiteral("The node reports a sample rate of 0 Hz: no spectrum can be taken")
                : QStringLiteral("The node reports an encoder resolution of 0 counts: no rotation speed");
        // A restart can be refused while the previous run is still active. That run has to be
        // closed through endRun, whereas an idle procedure only needs its result and text set.
        if (Running()) {
            endRun(calib::Failed, text);
        } else {
            m_run.result = calib::Failed;
            m_run.errText = text;
        }
        return;
    }
    // Values an earlier procedure could not put back yet are no user's values to start from; the
    // correction's values are held before the search writes them.
    // The enable request is held before the run enables the motor (a program killed during the run
    // leaves it disabled at the next start).
    QString refused = m_run.startRefusal(*node);
    if (refused.isEmpty()) {
        // The journal entries must exist before the search writes either value and before the
        // enable request below. Either kind of error becomes text in refused, so one exit handles
        // them all.
        try {
            m_run.hold(*node, kAmpl);
            m_run.hold(*node, kPhase);
            m_run.holdEnable(*node);
        } catch (const MotorJournal::Refused& e) {
            refused = e.text();
        } catch (const std::exception& e) {
            refused = netlib::failureDescription(e);
        }
    }
    if (!refused.isEmpty()) {
        if (Running()) {
            endRun(calib::Failed, refused);
        } else {
            // What it held before the refusal is let go: no procedure holds the motor.
            m_run.letGo(*node, {kAmpl, kPhase});
            m_run.result = calib::Failed;
            m_run.errText = refused;
        }
        return;
    }
    // Stop and alerts are cleared before the enable request. A failure in these three calls is
    // skipped; a motor that does not get ready because of it is caught by the timeout in
    // WaitReady.
    netlib::skipFailure([&] { node->Motion()->ClearNodeStop(); });
    netlib::skipFailure([&] { node->ClearNodeAlerts(); });
    netlib::skipFailure([&] {
        if (!node->EnableReq()) node->setEnableReq(true);
    });
    // The user's scope comes back however the run ends.
    m_run.userScope.keep(node);
    // Must follow keep, or the run's own settings would be kept as the user's. Failures are
    // skipped here, but StartRotation writes the same settings again, and there a failure ends the
    // run.
    if (m_dataAcq) {
        netlib::skipFailure([&] { m_dataAcq->setTimeBaseMs(calib::timeBaseMs(p14)); });
        netlib::skipFailure([&] { m_dataAcq->setTriggerLocation(0.0); });
        netlib::skipFailure([&] { m_dataAcq->setAcquireMode(0); });
    }
    netlib::skipFailure([&] { node->MonitorPort(0)->SetupMonitor(kMonitorVariable, kMonitorGain, 0.0); });
    m_run.capturePending = false;
    m_silent = false;
    m_run.errText.clear();
    m_searched = false;
    // Cleared before targetChanged, which returns without effect while the flag is set and would
    // leave the last run's frequency in place.
    m_runShown = false;
    targetChanged();
    m_run.state = WaitReady;
    m_run.result = calib::Running;
    m_readyTimer.TimeoutMS(kReadyTimeoutMs);
}

void AccEnhSetupUtils::AbortSetup() {
    const auto writes = m_run.writes();
    // A run that has already ended keeps its result: an abort after a finished run neither turns
    // it into Aborted nor writes -1 over the correction found.
    if (m_run.state == Idle && m_run.result != calib::Running) return;
    endRun(calib::Aborted, QString());
}

void AccEnhSetupUtils::endRun(long result, const QString& text) {
    netlib::PhysDriveObj* node = m_node;
    // Taken before m_run.end closes the run, since the steps below depend on whether one was
    // active.
    const bool wasRunning = m_run.state != Idle || m_run.result == calib::Running;
    if (wasRunning && m_searched && m_targetFreq) {
        // The stopped motor's P69 would take the run's frequency away from what it shows.
        m_runShown = true;
        netlib::skipFailure([&] { m_targetFreq->Value()->setDblValue(m_runTarget); });
    }
    m_stepDone = false;
    MotorJournal::End how = MotorJournal::End::Error;
    // A search that ran to its end keeps the correction it found (also when the runout is too high
    // for it); an abort marks it "not calibrated" (-1). A failure after the last search step (a node
    // reset, a power loss, Esc, a shutdown before the final check) keeps nothing: a failed run keeps
    // nothing of what it searched.
    const bool searchDone = m_run.state == Final && (result == calib::Finished || text == kRunoutTooHigh);
    // A run in Final that finishes ends as Complete, an abort during CoarsePhase writes -1 and
    // ends as UserStop, and a timeout in WaitSpeed skips this block and ends as Error.
    if (wasRunning && node && (searchDone || result == calib::Aborted)) {
        netlib::skipFailure([&] {
            MotorJournal& j = m_run.journal(*node);
            // A throw leaves the whole loop: if P362 does not take its -1, P363 is neither written
            // nor marked.
            for (int n : {kAmpl, kPhase}) {
                // A mark the node did not take leaves the user's value to go back.
                if (result == calib::Aborted) node->Param(n)->Value()->setDblValue(-1.0);
                j.markResultParam(n);
            }
        });
        how = searchDone ? MotorJournal::End::Complete : MotorJournal::End::UserStop;
    }
    m_run.end(node, result, text, how);
}

// ---------------------------------------------------------------------------
// The steps
// ---------------------------------------------------------------------------

void AccEnhSetupUtils::Update() {
    const auto writes = m_run.writes();
    if (!m_node) return;
    try {
        // Getting past this read counts as the node answering. A throw goes to the catch below
        // with the state unchanged, so the same step comes up again on the next tick.
        calib::reread(m_cmdVel, QStringLiteral("AccEnhSetupUtils:Update"));
        if (m_silent && m_run.state != Idle) {
            // The node answers again within its grace: the run goes on.
            m_run.result = calib::Running;
            m_run.errText.clear();
        }
        m_silent = false;
        if (m_run.state == Idle) {
            // What the end could not put back.
            m_run.retry(m_node);
            return;
        }
        // Every step after the wait for ready needs the motor enabled and ready.
        if (!m_run.watch(*m_node, m_run.state > WaitReady, QStringLiteral("accuracy enhancement"), m_captureTimer,
                         [this](const QString& why) { endRun(calib::Failed, why); }))
            return;
        // The search steps read the last spectrum, so they depend on watch holding them back while
        // a capture is pending.
        switch (m_run.state) {
        case WaitReady:
            if (m_node->IsReady()) {
                // On false, runStep has already ended the run. Going on would set WaitSpeed and
                // bring the ended run back to life; the same holds for the other runStep returns.
                if (!runStep([this] { StartRotation(); })) return;
                m_stopwatch.TimeoutMS(5000);
                m_run.state = WaitSpeed;
            } else if (m_readyTimer.IsTimedOut()) {
                endRun(calib::Failed,
                       QStringLiteral("The motor did not get ready within 5 s of the enable request"));
            }
            break;
        case WaitSpeed:
            // The timeout is no failure: after 5 s the search starts even if the motion has not
            // been reported complete.
            if (m_node->Motion()->MotionComplete() || m_stopwatch.IsTimedOut()) {
                m_stepDone = false;
                if (!runStep([this] { InitPhaseSearch(); })) return;
                m_run.state = CoarsePhase;
            }
            break;
        case CoarsePhase:
            if (!runStep([this] { PhaseSearchStep(); })) return;
            if (m_stepDone) {
                // Must come before InitFinePhaseSearch, which centers its grid on the phase
                // written here and overwrites the sums and the grid this choice is made from.
                if (!runStep([this] { SetBestPhase(); })) return;
                m_stepDone = false;
                if (!runStep([this] { InitFinePhaseSearch(); })) return;
                m_run.state = FinePhase;
            }
            break;
        case FinePhase:
            if (!runStep([this] { PhaseSearchStep(); })) return;
            if (m_stepDone) {
                if (!runStep([this] { SetBestPhase(); })) return;
                m_stepDone = false;
                if (!runStep([this] { InitAmplSearch(); })) return;
                m_run.state = Amplitude;
            }
            break;
        case Amplitude:
            if (!runStep([this] { AmplSearchStep(); })) return;
            if (m_stepDone) {
                m_stepDone = false;
                // The result reads finished from here on, while Running() stays true until
                // FinalStep has run on a later tick. Final also tells endRun that the search is
                // complete.
                m_run.result = calib::Finished;
                m_run.state = Final;
            }
            break;
        case Final:
            FinalStep();
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // The node stopped answering: the same step is tried again on the next tick, for a while.
        m_run.result = calib::Failed;
        m_run.errText = kDriveWentAway;
        if (m_run.state == Idle) return;
        // The timer starts on the first failure only, so later failures do not extend the grace. A
        // node that answers after 600 ms resumes its run; one still silent once 1000 ms are over
        // ends it.
        if (!m_silent) {
            m_silent = true;
            m_silentTimer.TimeoutMS(kDriveRetryMs);
        } else if (m_silentTimer.IsTimedOut()) {
            endRun(calib::Failed, kDriveWentAway);
        }
    }
}

// Catches the error before Update's own handler can see it, so a failing step ends the run at once
// instead of being retried. On false the caller must return without touching the state.
bool AccEnhSetupUtils::runStep(const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception&) {
        endRun(calib::Failed, netlib::currentFailureDescription());
        return false;
    }
}

void AccEnhSetupUtils::StartRotation() {
    logData(QStringLiteral(" S/N ") + serial() + QStringLiteral("  - AccEnh Tune start"));
    const double p14 = param(kP14);
    if (m_dataAcq) {
        m_dataAcq->setTimeBaseMs(calib::timeBaseMs(p14));
        m_dataAcq->setTriggerLocation(0.0);
        m_dataAcq->setAcquireMode(0);
        m_dataAcq->ClearData();
    }
    m_node->MonitorPort(0)->SetupMonitor(kMonitorVariable, kMonitorGain, 0.0);
    const double r = resolution();
    const std::optional<double> f = calib::rotationFrequency(param(kP359), param(kP41), param(kP42), r, p14);
    if (!f)
        throw netlib::OutsideError(
            11, QStringLiteral("AccEnhSetupUtils:StartRotation"),
            QStringLiteral("The motor's data give no rotation speed (division by zero)"));
    // Frequency times resolution turns revolutions into counts: 2 Hz at 8000 counts gives 16000.
    // When P69 reads 16000, dividing by the resolution gives the 2 Hz back as the target
    // frequency.
    m_node->Motion()->MoveDistance(r * *f, 0, 0);
}

void AccEnhSetupUtils::StartCapture() {
    if (!m_dataAcq)
        throw netlib::OutsideError(91, QStringLiteral("AccEnhSetupUtils:StartCapture"),
                                   QStringLiteral("The node has no data acquisition"));
    m_dataAcq->setArmCapture(true);
    if (!m_dataAcq->AcqRunning()) m_dataAcq->StartAcq();
    // Flag and timer are set before the trigger. If a buffer completed during ForceTrigger,
    // setting the flag afterwards would make the run wait for a capture that had already arrived.
    // A sweep of 200 ms may take 2200 ms.
    m_run.capturePending = true;
    m_captureTimer.TimeoutMS(m_dataAcq->SweepLength() + 2000.0);
    m_dataAcq->ForceTrigger();
}

void AccEnhSetupUtils::writePhase(double phase) {
    // One revolution holds every phase: the node keeps it within 0 to P18.
    m_node->Param(kPhase)->Value()->setDblValue(calib::wrapPhase(phase, param(kP18)));
    logData(QStringLiteral("S/N ") + serial() + QStringLiteral(" AccEnhPhase: ") + num(param(kPhase)));
}

void AccEnhSetupUtils::writeAmplitude(double amplitude) {
    m_node->Param(kAmpl)->Value()->setDblValue(amplitude);
    // Logs the value read back from the node, not the argument, so the line shows what the node
    // took.
    logData(QStringLiteral("S/N ") + serial() + QStringLiteral(" AccEnhAmpl: ") + num(param(kAmpl)));
}

double AccEnhSetupUtils::targetSum() {
    const double w = calib::bucketWidth(m_maxFreq, m_u);
    const double target = m_targetFreq ? m_targetFreq->Value()->DblValue() : 0.0;
    const std::optional<long> t = calib::targetBucket(target, w);
    const long n = static_cast<long>(m_mag.size());
    // The sum needs a neighbor on both sides: with 512 magnitudes, buckets 1 to 510 are accepted.
    // An empty spectrum is refused too, before the index is cast to an unsigned type.
    if (!t || *t < 1 || *t + 1 >= n)
        throw netlib::OutsideError(
            9, QStringLiteral("AccEnhSetupUtils:PhaseSearchStep"),
            QStringLiteral("The target frequency %1 Hz lies outside the spectrum's buckets (%2 Hz wide)")
                .arg(target, 0, 'f', 3)
                .arg(w, 0, 'f', 3));
    const auto k = static_cast<std::size_t>(*t);
    // Recorded only after the range check, so a run whose target never fell inside the spectrum is
    // not kept as a last run to show.
    m_runTarget = target;
    m_searched = true;
    return m_mag[k - 1] + m_mag[k] + m_mag[k + 1];
}

void AccEnhSetupUtils::InitPhaseSearch() {
    m_grid = calib::PhaseGrid::coarse(param(kP18));
    m_pointIndex = 0;
    m_pointSums.assign(static_cast<std::size_t>(m_grid.count), 0.0);
    // Two captures are added up for each point. Since the number is the same for all points, the
    // sums can be compared without averaging.
    m_capturesLeft = 2;
    writePhase(0.0);
    writeAmplitude(kCoarseAmplitude);
    StartCapture();
}

void AccEnhSetupUtils::PhaseSearchStep() {
    const double sum = targetSum();
    m_pointSums[static_cast<std::size_t>(m_pointIndex)] += sum;
    if (--m_capturesLeft == 0) {
        logData(QStringLiteral("S/N ") + serial() + QStringLiteral(" AccEnhPhase: ") + num(param(kPhase)) +
                QStringLiteral(" fftTargetSum: ") + num(m_pointSums[static_cast<std::size_t>(m_pointIndex)]));
        // After the last point no capture is started here; the Init method of the next search
        // starts it in the same tick. A grid of 8 points therefore takes 16 calls.
        if (++m_pointIndex == m_grid.count) {
            m_stepDone = true;
            return;
        }
        writePhase(param(kPhase) + m_grid.step);
        m_capturesLeft = 2;
    }
    StartCapture();
}

void AccEnhSetupUtils::InitFinePhaseSearch() {
    // The new grid is computed from the coarse one and the best phase before it replaces m_grid,
    // so this needs SetBestPhase to have run.
    m_grid = calib::PhaseGrid::fine(m_grid, param(kPhase));
    m_pointIndex = 0;
    m_pointSums.assign(static_cast<std::size_t>(m_grid.count), 0.0);
    m_capturesLeft = 2;
    writePhase(m_grid.start);
    StartCapture();
}

void AccEnhSetupUtils::SetBestPhase() {
    writePhase(calib::bestPhase(m_pointSums, m_grid));
}

void AccEnhSetupUtils::InitAmplSearch() {
    m_amplSum = 0;
    // A fresh search object drops what an earlier run left in it. The search begins at amplitude
    // 0, with the best phase already written.
    m_amplSearch = calib::AmplitudeSearch();
    m_capturesLeft = 2;
    writeAmplitude(0.0);
    StartCapture();
}

void AccEnhSetupUtils::AmplSearchStep() {
    m_amplSum += targetSum();
    if (--m_capturesLeft != 0) {
        StartCapture();
        return;
    }
    // The node's value comes as a double; rounding makes 6.9999 count as 7, where a plain cast
    // would give 6.
    const int a = static_cast<int>(calib::roundEven(param(kAmpl)));
    const int next = m_amplSearch.next(a, m_amplSum);
    m_stepDone = m_amplSearch.done();
    // Written also when the search is done, which leaves the chosen amplitude in the node for
    // FinalStep to read.
    writeAmplitude(next);
    m_amplSum = 0;
    m_capturesLeft = 2;
    // Also after the last step: the end comes after one more buffer at the final amplitude.
    StartCapture();
}

void AccEnhSetupUtils::FinalStep() {
    double ampl = 0;
    netlib::skipFailure([&] {
        ampl = param(kAmpl);
        logData(QStringLiteral("S/N: \t") + serial() + QStringLiteral("\tAccEnhAmpl: \t") + num(ampl) +
                QStringLiteral("\tAccEnhphase: \t") + num(param(kPhase)));
    });
    // An amplitude of 12 still passes and 13 is too high. Both ends keep the correction, because
    // endRun accepts this text in Final as a completed search.
    if (ampl > calib::kMaxRunout)
        endRun(calib::Failed, kRunoutTooHigh);
    else
        endRun(calib::Finished, QString());
}

// ---------------------------------------------------------------------------
// Completed buffers
// ---------------------------------------------------------------------------

void AccEnhSetupUtils::m_dataAcq_BufferComplete() {
    if (!m_dataAcq) return;
    try {
        // A buffer without samples leaves capturePending set, so the run goes on waiting for
        // another buffer until the capture timer runs out.
        if (!m_dataAcq->HasSamples(1)) {
            m_u = 0;
            return;
        }
        m_dataAcq->GetSamples(m_samples, 1, m_dataAcq->BufferStart(), m_dataAcq->BufferEnd());
        // The last index, not the count: 1024 samples give 1023. targetSum uses it for the bucket
        // width, so it must belong to the same buffer as m_mag.
        m_u = static_cast<long>(m_samples.size()) - 1;
        if (m_u < 1) {
            // One sample has no spectrum; a run waiting for this capture cannot go on.
            if (m_run.capturePending && m_run.state != Idle)
                endRun(calib::Failed, QStringLiteral("The capture holds too few samples for a spectrum"));
            m_u = 0;
            return;
        }
        ComputeFFT();
    } catch (const std::exception&) {
        // Outside a run, or with no capture awaited, the error is dropped and only this buffer is
        // lost.
        if (m_run.capturePending && m_run.state != Idle) endRun(calib::Failed, netlib::currentFailureDescription());
        return;
    }
    // Buffers are announced outside a run as well. The flag is cleared last, when m_mag holds the
    // whole new spectrum, so a search step does not take the previous one for it.
    emit FFTComplete(m_mag, m_maxFreq);
    m_run.capturePending = false;
}

void AccEnhSetupUtils::ComputeFFT() {
    // m_mag is reused for each buffer, so a reference from magnitudes() shows the newest spectrum;
    // copy it to keep an older one.
    calib::magnitudeSpectrum(m_samples, m_u, m_re, m_im, m_mag);
}

} // namespace halvane
