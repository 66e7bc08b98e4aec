/*
 * Drives one node through the stages of the rotor offset calibration, moving on by at most one
 * stage for each call of Update. setNodeRef comes first, then StartSetup, which opens the run;
 * step does the work of the current stage and picks the next one. Samples arrive separately
 * through the buffer handler, judgeRun turns them into a forward and a backward mean, and
 * searchStep uses the difference to correct P16 until the search converges. m_run carries the
 * stage, the result and the held settings for all of them, and a run that has begun is closed
 * through endRun.
 */
#include "halvane/tuning/calibration/ROSetupObj.h"

#include "halvane/journal/MotorJournal.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>
#include <cmath>

namespace halvane {

namespace {

constexpr int kP16 = 16, kP18 = 18, kP20 = 20, kP33 = 33, kP41 = 41, kP42 = 42, kP59 = 59, kP69 = 69,
              kP112 = 112, kP165 = 165, kP181 = 181, kP212 = 212, kP267 = 267, kP285 = 285, kP286 = 286,
              kP367 = 367;
constexpr int kMonitorVariable = 13;
constexpr double kMonitorGain = 100.0;
constexpr double kTimeBaseMs = 100.0;
constexpr int kModeNormal = 4;
constexpr int kTriggerMoveStart = 2;
constexpr int kGeneratorMode = 10;

netlib::OutsideError divisionByZero(const char* member) {
    return netlib::OutsideError(11, QStringLiteral("ROSetupObj:") + QLatin1String(member),
                                QStringLiteral("Division by zero"));
}

} // namespace

const QString ROSetupObj::kFailed = QStringLiteral("RO setup failed");
const QString ROSetupObj::kNoAnswer = QStringLiteral("The motor does not answer: nothing was written");

ROSetupObj::ROSetupObj(QObject* parent) : QObject(parent) {
}

ROSetupObj::~ROSetupObj() {
    // Cut before the members go, so no buffer signal reaches an object that is being taken apart.
    disconnect(m_acqConn);
}

// ---------------------------------------------------------------------------
// Binding
// ---------------------------------------------------------------------------

netlib::PhysDriveObj* ROSetupObj::NodeRef() const {
    return m_node;
}

void ROSetupObj::setNodeRef(netlib::PhysDriveObj* node) {
    // The old node's acquisition must not fill m_samples once another node is bound.
    disconnect(m_acqConn);
    m_node = node;
    m_scope = nullptr;
    m_dataAcq = nullptr;
    m_countsPerRev = nullptr;
    m_roValue = nullptr;
    if (!node) return;
    // Each lookup is guarded on its own, so one that fails leaves its pointer null and the others
    // are still tried. Without an acquisition the binding stands, and SetupRun fails the run
    // later.
    netlib::skipFailure([&] {
        m_scope = node->Scope();
        bindAcquisition();
    });
    m_run.state = Idle;
    m_initROSet = false;
    netlib::skipFailure([&] {
        m_countsPerRev =
            node->NodeType() == 96 && node->ParamExists(kP267) ? node->Param(kP267) : node->Param(kP18);
    });
    netlib::skipFailure([&] { m_roValue = node->Param(kP16); });
}

void ROSetupObj::bindAcquisition() {
    // This runs again at every SetupRun. Without the disconnect a second connection to the same
    // acquisition would handle each buffer twice.
    disconnect(m_acqConn);
    m_dataAcq = m_scope ? m_scope->LiveAcq() : nullptr;
    if (m_dataAcq)
        m_acqConn =
            connect(m_dataAcq, &netlib::DataAcq::BufferComplete, this, &ROSetupObj::m_dataAcq_BufferComplete);
}

double ROSetupObj::param(int number) const {
    return m_node->Param(number)->Value()->DblValue();
}

// ---------------------------------------------------------------------------
// Start, abort and the end of a run
// ---------------------------------------------------------------------------

void ROSetupObj::StartSetup() {
    // The returned object lives until the function returns, so it spans every write below, those
    // of endRun included.
    const auto writes = m_run.writes();
    if (!m_node) return;
    // A node that does not answer gets no half-prepared run.
    try {
        calib::reread(m_node->Param(kP69), QStringLiteral("ROSetupObj:StartSetup"));
    } catch (const std::exception&) {
        // A start may come while a run is going: that run has to be closed by endRun. When idle
        // there is nothing to close, so only the result and its text are recorded.
        if (Running()) {
            endRun(calib::Failed, kNoAnswer);
        } else {
            m_run.result = calib::Failed;
            m_run.errText = kNoAnswer;
        }
        return;
    }
    // Values an earlier procedure could not put back yet are no user's values to start from.
    if (const QString refused = m_run.startRefusal(*m_node); !refused.isEmpty()) {
        if (Running()) {
            endRun(calib::Failed, refused);
        } else {
            m_run.result = calib::Failed;
            m_run.errText = refused;
        }
        return;
    }
    // The user's scope comes back however the run ends.
    m_run.userScope.keep(m_node);
    m_run.errText.clear();
    m_found.clear();
    m_run.result = calib::Running;
    // A capture of an earlier run would hold this one up.
    m_run.capturePending = false;
    // The normal start touches no motor setting here: the next Update does the Prepare stage. With
    // InitROSet on, Prepare, Revolution and FirstEstimate are skipped, so P16 is held here instead
    // and the search starts from the value it has now.
    if (!m_initROSet) {
        m_run.state = Prepare;
        return;
    }
    try {
        m_run.hold(*m_node, kP16);
        m_search.restart(m_roValue->Value()->DblValue());
    } catch (const std::exception&) {
        endRun(calib::Failed, netlib::currentFailureDescription());
        return;
    }
    m_speedFraction = calib::kFirstSpeedFraction;
    // Set before SetupRun, because a failure in there ends the run, and a stage assigned
    // afterwards would bring it back to life.
    m_run.state = ForwardRun;
    if (!SetupRun(m_speedFraction)) return;
}

void ROSetupObj::AbortSetup() {
    const auto writes = m_run.writes();
    // With no run under way an abort changes nothing, so the result and text of the last run stay
    // readable.
    if (m_run.state == Idle && m_run.result != calib::Running) return;
    endRun(calib::Aborted, QString());
}

void ROSetupObj::endRun(long result, const QString& text) {
    netlib::PhysDriveObj* node = m_node;
    // Both steps precede m_run.end: P16 must be marked as a result before the held settings go
    // back. They are guarded separately, so a failed read of the text leaves it empty but neither
    // loses the mark nor stops the run from ending.
    if (result == calib::Finished && node && m_run.running()) {
        // The offset found stays in the motor.
        netlib::skipFailure([&] { m_run.journal(*node).markResultParam(kP16); });
        netlib::skipFailure([&] { m_found = foundText(); });
    }
    if (m_dataAcq && m_run.running()) netlib::skipFailure([&] { m_dataAcq->StopAcq(); });
    m_run.end(node, result, text,
              result == calib::Finished ? MotorJournal::End::Complete : MotorJournal::End::Error);
}

QString ROSetupObj::foundText() const {
    return offsetText(m_roValue->Value()->DblValue(), param(kP18), param(kP20));
}

// Example with P16 = -323, P18 = 8000 and 8 poles: the angle is 37, and 37 * 8000 / 4 / 360 =
// 205.6 gives 206 counts. Since 37 differs from the stored value, the text names -323 as well.
// Whole degrees are shown without decimals, others with one.
QString ROSetupObj::offsetText(double p16, double p18, double poles) {
    const auto degreesText = [](double v) {
        return QLocale::c().toString(v, 'f', v == std::trunc(v) ? 0 : 1) + QStringLiteral("\u00B0");
    };
    // One electrical angle has one text: 37 and -323 are the same offset.
    const double angle = calib::electricalAngle(p16);
    const QString stored =
        angle == p16 ? QString() : QStringLiteral(" = ") + degreesText(p16);
    const QString head = QStringLiteral("Rotor offset (P16") + stored + QStringLiteral("): ") + degreesText(angle);
    // Written as a negation so that a NaN is turned away along with zero and negative values; the
    // division below needs a positive pole count.
    if (!(poles > 0)) return head;
    // One electrical revolution spans the counts of a revolution over the pole pairs.
    const double counts = angle * p18 / (poles / 2) / 360;
    return head + QStringLiteral(" = %1 counts").arg(QLocale::c().toString(std::nearbyint(counts), 'f', 0));
}

// ---------------------------------------------------------------------------
// The state machine
// ---------------------------------------------------------------------------

void ROSetupObj::Update() {
    const auto writes = m_run.writes();
    if (!m_node) return;
    try {
        calib::reread(m_node->Param(kP69), QStringLiteral("ROSetupObj:Update"));
    } catch (const std::exception& e) {
        endRun(calib::Failed, failedText(e));
        return;
    }
    // Reached only after P69 was read, so what an earlier run still has to put back is tried only
    // on a node that answers.
    if (m_run.state == Idle) m_run.retry(m_node);
    try {
        if (m_run.state == Idle) return;
        // The runs need the motor enabled and ready; the finish does not.
        const bool motorWatched = m_run.state > WaitReady && m_run.state < Finish;
        // step does not look at the capture flag itself. The judging stages depend on this call to
        // hold them back until the samples of their move have arrived.
        if (!m_run.watch(*m_node, motorWatched, QStringLiteral("the RO setup"), m_captureTimer,
                         [this](const QString& why) { endRun(calib::Failed, why); }))
            return;
        step();
    } catch (const std::exception& e) {
        endRun(calib::Failed, failedText(e));
    }
}

QString ROSetupObj::failedText(const std::exception& e) {
    return kFailed + QStringLiteral(": ") + netlib::failureDescription(e);
}

void ROSetupObj::step() {
    netlib::PhysDriveObj* node = m_node;
    switch (m_run.state) {
    case Prepare: {
        // Both parameters are looked up before anything is held or written, so a node lacking one
        // of them fails with its settings untouched.
        netlib::ValueObj* p286 = node->Param(kP286);
        netlib::ValueObj* p285 = node->Param(kP285);
        // What a restart chain finds held stays as it was before its first run.
        for (int n : {kP286, kP285, kP16})
            m_run.hold(*node, n);
        // Held before the motor is enabled: every end, and the start after a program killed
        // during the run, leaves it as the user had it.
        m_run.holdEnable(*node);
        // Only the test bit is added and the other bits of P286 stay: 5 becomes 5 + 1024 = 1029.
        // The detour through an integer is needed because a double has no bit operations.
        p286->Value()->setDblValue(
            static_cast<double>(static_cast<long long>(p286->Value()->DblValue()) | kCommutationTest));
        p285->Value()->setDblValue(kROTestRequest);
        // Stops and alerts left from before are cleared first, so that they do not stand against
        // the enable request. The wait for ready is timed from after that request.
        node->Motion()->ClearNodeStop();
        node->ClearNodeAlerts();
        node->setEnableReq(true);
        m_waitTimer.TimeoutMS(kReadyTimeoutMs);
        m_run.state = WaitReady;
        break;
    }
    case WaitReady:
        if (node->IsReady()) {
            m_search.restart(m_roValue->Value()->DblValue());
            m_speedFraction = calib::kFirstSpeedFraction;
            // SetupRun already sets the velocity and acceleration that the revolution uses. If it
            // returns false the run has ended, and the stage must be left alone.
            if (SetupRun(m_speedFraction)) m_run.state = Revolution;
        } else if (m_waitTimer.IsTimedOut()) {
            endRun(calib::Failed,
                   QStringLiteral("The motor did not get ready within 5 s of the enable request"));
        }
        break;
    case Revolution: {
        const double counts = calib::roundEven(param(kP267));
        netlib::MotionObj* motion = node->Motion();
        // P212 is in milliseconds and is added as seconds. A planned time of 1.5 s gives a limit
        // of 2000 * 1.5 + 2000 = 5000 ms. A time that is not finite falls back to 2000 ms, since
        // such a limit might never run out.
        const double planned = calib::plannedMoveSeconds(counts, motion->PosnMoveVel(), motion->MoveAccel()) +
                               param(kP212) / 1000.0;
        // Flag, stage and timers are set before the move is commanded. Set afterwards, the flag
        // could wipe out a buffer that completed in the meantime, and the run would wait for a
        // capture it already had.
        m_run.capturePending = true;
        m_run.state = FirstEstimate;
        m_captureTimer.TimeoutMS(m_dataAcq ? m_dataAcq->SweepLength() + 2000.0 : 2000.0);
        m_waitTimer.TimeoutMS(std::isfinite(planned) ? 2000.0 * planned + 2000.0 : 2000.0);
        motion->MovePosn(static_cast<int>(counts), 1);
        break;
    }
    case FirstEstimate: {
        // While the move goes on the stage stays the same, and the next Update looks again.
        if (!node->Param(kP181)->Field(QStringLiteral("Move Done"))->FieldVal()) {
            if (m_waitTimer.IsTimedOut())
                endRun(calib::Failed, QStringLiteral("The move did not end within %1 s")
                                          .arg(m_waitTimer.TimeoutMS() / 1000.0, 0, 'f', 1));
            break;
        }
        // Read afresh after the move, so the estimate rests on what this revolution left and not
        // on earlier readings.
        for (int n : {kP112, kP165, kP33})
            calib::reread(node->Param(n), QStringLiteral("ROSetupObj:Update"));
        const std::optional<double> ro =
            calib::roFirstEstimate(param(kP33), param(kP112), param(kP165), param(kP18), param(kP20));
        if (!ro) throw divisionByZero("Update");
        m_roValue->PutValue(*ro);
        netlib::ValueObj* p286 = node->Param(kP286);
        // Takes the test bit out again and keeps the rest: 1029 goes back to 5. The forward and
        // backward runs are made without it.
        p286->Value()->setDblValue(static_cast<double>(static_cast<long long>(p286->Value()->DblValue()) &
                                                       ~static_cast<long long>(kCommutationTest)));
        m_run.state = ForwardRun;
        break;
    }
    case ForwardRun:
        startMove(m_moveDistance, JudgeForward);
        break;
    case JudgeForward:
        judgeRun(true);
        break;
    case BackwardRun:
        // The same distance the other way, so repeated passes do not carry the motor further and
        // further along.
        startMove(-m_moveDistance, JudgeBackward);
        break;
    case JudgeBackward:
        judgeRun(false);
        break;
    case SearchStep:
        searchStep();
        break;
    case Finish:
        // A log line that cannot be written must not turn a finished calibration into a failed
        // one.
        netlib::skipFailure([&] {
            m_log.write(QStringLiteral("S/N: \t") + node->Param(kP59)->Value()->Text() +
                        QStringLiteral("\tRO: \t") + m_roValue->Value()->Text());
        });
        endRun(calib::Finished, QString());
        break;
    default:
        break;
    }
}

// Common to both directions; as in the Revolution stage, everything is set before the move is
// commanded. The distance is rounded first because the cast alone would cut 1999.7 down to 1999.
void ROSetupObj::startMove(double distance, Stage next) {
    m_run.capturePending = true;
    m_run.state = next;
    m_captureTimer.TimeoutMS(m_dataAcq ? m_dataAcq->SweepLength() + 2000.0 : 2000.0);
    m_node->Motion()->MovePosn(static_cast<int>(calib::roundEven(distance)), 1);
}

// Bad samples lower the speed until the last fraction is reached; from there on they are used as
// they are. A bad backward run also restarts at the forward one, because the two means can only be
// compared when both were taken at the same speed.
void ROSetupObj::judgeRun(bool forward) {
    if (calib::badSampleRun(m_samples) && m_speedFraction > calib::kLastSpeedFraction) {
        // Too fast for the motor: again from the forward run, slower.
        m_speedFraction = calib::nextSpeedFraction(m_speedFraction);
        if (SetupRun(m_speedFraction)) m_run.state = ForwardRun;
        return;
    }
    const double scale = m_node->MonitorPort(0)->MonitorScale()->Value()->DblValue();
    const double mean = calib::meanScaled(m_samples, 0, static_cast<long>(m_samples.size()) - 1, scale);
    if (forward) {
        m_forwardMean = mean;
        m_run.state = BackwardRun;
    } else {
        m_backwardMean = mean;
        m_run.state = SearchStep;
    }
}

// Feeds the present P16 and the difference of the two means to the search and writes the value it
// returns, also on convergence. The run stays open until the Finish stage closes it on a later
// Update. If the write throws, Update ends the run as failed.
void ROSetupObj::searchStep() {
    const double ro = m_roValue->Value()->DblValue();
    const std::optional<calib::ROSearch::Step> s = m_search.step(ro, m_forwardMean - m_backwardMean);
    if (!s) throw divisionByZero("Update");
    if (s->converged) {
        m_run.state = Finish;
        m_run.result = calib::Finished;
        m_run.errText.clear();
    } else {
        m_run.state = ForwardRun;
    }
    m_roValue->PutValue(s->newRO);
}

// Used for the first setup and again for each lower speed. On failure it ends the run itself, so
// callers set a following stage only when it returns true.
bool ROSetupObj::SetupRun(double fraction) {
    try {
        netlib::PhysDriveObj* node = m_node;
        netlib::skipFailure([&] {
            m_log.write(QStringLiteral(" S/N ") + node->Param(kP59)->Value()->Text() +
                        QStringLiteral("  - RO setup start"));
        });
        bindAcquisition();
        if (!m_dataAcq)
            throw netlib::OutsideError(91, QStringLiteral("ROSetupObj:SetupRun"),
                                       QStringLiteral("The node has no data acquisition"));
        // The capture is triggered by the start of a move, so it has to be running before the
        // first one. The passes do not start it again: every move until the next SetupRun relies
        // on this one start.
        m_dataAcq->setTimeBaseMs(kTimeBaseMs);
        m_dataAcq->setTriggerLocation(0.0);
        m_dataAcq->setAcquireMode(kModeNormal);
        m_dataAcq->setTriggerSource(kTriggerMoveStart);
        m_dataAcq->ClearData();
        m_dataAcq->StartAcq();
        node->MonitorPort(0)->SetupMonitor(kMonitorVariable, kMonitorGain, 0.0);
        const double cpr = m_countsPerRev->Value()->DblValue();
        const std::optional<double> v =
            calib::roRunSpeed(param(kP367), fraction, param(kP41), param(kP42), cpr);
        if (!v) throw divisionByZero("SetupRun");
        netlib::MotionObj* motion = node->Motion();
        // Held before the first write to the move settings and the generator below; held later,
        // the run's own values would be put back at the end.
        m_run.holdMoveSettings(*node);
        m_run.holdGenerator(*node);
        // The speed is in revolutions, and the counts per revolution turn it into counts: 8000 * 2
        // = 16000.
        motion->setPosnMoveVel(cpr * *v);
        // Read back from the acquisition, so the acceleration and distance follow the time base in
        // force and not merely the one asked for.
        const double timeBase = m_dataAcq->TimeBaseMs();
        if (!(timeBase > 0)) throw divisionByZero("SetupRun");
        // The ramp lasts four time bases. At 100 ms and a velocity of 16000 this is 16000 * 1000 /
        // 400 = 40000. The velocity must be set first, because this line and the distance are
        // derived from it.
        motion->setMoveAccel(motion->PosnMoveVel() * 1000 / (timeBase * 4));
        m_moveDistance = calib::roMoveDistance(timeBase, param(kP212), motion->PosnMoveVel());
        netlib::StimGenObj* gen = node->StimGen();
        if (!gen)
            throw netlib::OutsideError(91, QStringLiteral("ROSetupObj:SetupRun"),
                                       QStringLiteral("The node has no move generator"));
        // The generator is given the same move, although the runs themselves are commanded through
        // MovePosn.
        gen->setStimMode(kGeneratorMode);
        gen->StimAccel()->Value()->setDblValue(motion->MoveAccelGet());
        gen->StimVel()->Value()->setDblValue(motion->PosnMoveVel());
        gen->StimDistance()->Value()->setDblValue(m_moveDistance);
        return true;
    } catch (const std::exception&) {
        endRun(calib::Failed, netlib::currentFailureDescription());
        return false;
    }
}

// ---------------------------------------------------------------------------
// Completed buffers
// ---------------------------------------------------------------------------

void ROSetupObj::m_dataAcq_BufferComplete() {
    // Only stores the samples; the stage changes in the next Update. The flag is cleared last, so
    // a buffer that is empty or cannot be read leaves the capture pending, and the run waits for
    // another buffer or for the capture time to run out.
    if (!m_dataAcq) return;
    netlib::skipFailure([&] {
        if (!m_dataAcq->HasSamples(1)) return;
        m_dataAcq->GetSamples(m_samples, 1, m_dataAcq->BufferStart(), m_dataAcq->BufferEnd());
        m_run.capturePending = false;
    });
}

} // namespace halvane
