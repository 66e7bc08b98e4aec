#include "halvane/tuning/wizard/WizardMotion.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/main/mainwin.h"
#include "halvane/windowkit/jogAndSwInputs.h"
#include "halvane/tuner/TuningParam.h"
#include "halvane/tuning/wizard/WizardSupervision.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>

namespace halvane {

using netlib::skipFailure;

namespace {

/// The node's states in which a jog first clears the alerts and the stop state.
constexpr int kEStopState = 4;
constexpr int kStoppedState = 11;
constexpr int kJogStop = 65;

/// Writes a field; a field the node lacks, or a write that fails, is passed over.
void setField(netlib::FieldObj* f, std::int64_t value) {
    skipFailure([&] {
        if (f) f->setFieldVal(value);
    });
}

netlib::ValueObj& need(netlib::ValueObj* v, const char* what) {
    if (!v)
        throw netlib::OutsideError(91, QStringLiteral("WizardMotion"),
                                   QStringLiteral("%1 is not bound").arg(QLatin1String(what)));
    return *v;
}

} // namespace

void WizardMotion::bind(const Refs& refs) {
    m_node = refs.node;
    m_jogIo = refs.jogIo;
    m_voltsQCmd = refs.voltsQCmd;
    m_velocity = refs.velocity;
    m_voltsQMode = refs.voltsQMode;
    m_stopWhenPos = refs.stopWhenPositive;
    m_stopWhenNeg = refs.stopWhenNegative;
}

void WizardMotion::release() {
    m_node = nullptr;
    m_jogIo = nullptr;
    m_jogDir = 0;
}

bool WizardMotion::poweredMovesAvailable() const {
    return !m_voltsQCmd.isNull();
}

void WizardMotion::resetRamp() {
    m_perfTimer.ResetTimer();
    m_rampStartCmd = 0;
    m_rampCcw = m_rampCw = m_braking = false;
}

void WizardMotion::SetEnable(bool enable) {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    if (m_jogIo) {
        m_jogIo->setEnableReq(enable);
        return;
    }
    if (!m_node)
        throw netlib::OutsideError(91, QStringLiteral("WizardMotion"),
                                   QStringLiteral("No motor is attached"));
    m_node->setEnableReq(enable);
}

double WizardMotion::command() const {
    return need(m_voltsQCmd, "parameter 381").Value()->DblValue();
}

void WizardMotion::setCommand(double value) {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    need(m_voltsQCmd, "parameter 381").Value()->setDblValue(value);
}

// ---------------------------------------------------------------- the journal

bool WizardMotion::holdPush() {
    if (m_pushHeld || !m_journals) return true;
    if (!m_node) return false;
    MotorJournal& journal = m_journals->of(*m_node);
    const QString owner = QString::fromLatin1(MotorJournal::kTunerOwner);
    QString refusal = journal.heldByOtherText(owner);
    if (refusal.isEmpty() && journal.waiting()) refusal = journal.notBackText();
    if (!refusal.isEmpty()) {
        DebuggingFlags::DebugTrace(QStringLiteral("WizardMotion push refused: ") + refusal, mainwin::kAllBits);
        return false;
    }
    journal.claim(owner, QString::fromLatin1(MotorJournal::kTunerEnding));
    const QString push = QString::fromLatin1(kPushProcedure);
    if (journal.procedureText() != push) m_procedureBefore = journal.procedureText();
    // Named before the first hold: the journals' file keeps it with each item.
    journal.setProcedure(push);
    m_pushHeld = true;
    m_pushNode = m_node;
    m_pushKeys.clear();
    try {
        // The enable request as the wizard sets it: a type-95 motor's through its forced input.
        if (netlib::FieldObj* forced = m_jogIo ? m_jogIo->forceEnabledField() : nullptr) {
            m_pushKeys << MotorJournal::keyOf(*forced);
            journal.hold(*forced);
        } else {
            m_pushKeys << QString::fromLatin1(MotorJournal::kEnableKey);
            journal.holdEnable(*m_node);
        }
        for (netlib::FieldObj* f : {m_voltsQMode.data(), m_stopWhenPos.data(), m_stopWhenNeg.data()}) {
            if (!f) continue;
            m_pushKeys << MotorJournal::keyOf(*f);
            journal.hold(*f);
        }
        if (m_voltsQCmd) {
            m_pushKeys << MotorJournal::keyOf(*m_voltsQCmd);
            journal.hold(*m_voltsQCmd);
        }
    } catch (const std::exception& e) {
        // A setting whose value cannot be read is not written either.
        m_pushHeld = false;
        DebuggingFlags::DebugTrace(QStringLiteral("WizardMotion push not held: ") + netlib::failureDescription(e),
                                   mainwin::kAllBits);
        return false;
    }
    return true;
}

void WizardMotion::letGoPush() {
    if (m_pushKeys.isEmpty()) return;
    // The next write of a push holds again what is let go of now.
    m_pushHeld = false;
    MotorJournal* journal = m_journals && m_pushNode ? m_journals->find(m_pushNode) : nullptr;
    if (!journal) {
        m_pushKeys.clear(); // what is held goes back by the journal
        return;
    }
    journal->letGoUnchanged(m_pushKeys);
    // The motor still enabled (Ctrl held after a braked push): its enable request stays the push's.
    if (std::any_of(m_pushKeys.begin(), m_pushKeys.end(), [&](const QString& k) { return journal->holds(k); }))
        return;
    m_pushKeys.clear();
    if (journal->procedureText() == QLatin1String(kPushProcedure)) journal->setProcedure(m_procedureBefore);
}

// ---------------------------------------------------------------- dead-man key

void WizardMotion::deadmanPressed() {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    if (!m_voltsQCmd || !holdPush()) return;
    skipFailure([&] { setCommand(0); });
    m_rampStartCmd = 0;
    m_perfTimer.ResetTimer();
    skipFailure([&] { SetEnable(true); });
}

void WizardMotion::deadmanReleased() {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    // Disabled first: nothing that fails afterwards may leave the motor powered.
    skipFailure([&] { SetEnable(false); });
    m_rampCcw = m_rampCw = m_braking = false;
    setField(m_voltsQMode, 0);
    setField(m_stopWhenNeg, 0);
    setField(m_stopWhenPos, 0);
    skipFailure([&] {
        if (m_voltsQCmd) setCommand(0);
    });
    letGoPush();
}

// ---------------------------------------------------------------- powered moves

void WizardMotion::pressMove(bool ccw) {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    if (!m_voltsQCmd || !holdPush()) return;
    m_rampCcw = ccw;
    m_rampCw = !ccw;
    m_braking = false;
    setField(m_stopWhenPos, 0);
    setField(m_stopWhenNeg, 0);
    setField(m_voltsQMode, 1);
    skipFailure([&] {
        const double cmd = command();
        if ((ccw && cmd < 0) || (!ccw && cmd > 0)) setCommand(0);
    });
    skipFailure([&] { m_rampStartCmd = command(); });
    m_pushCmd = m_rampStartCmd;
    m_pushTime = 0;
    m_perfTimer.StartTimer(true);
}

void WizardMotion::StopPoweredMove() {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    if (!m_voltsQCmd || !holdPush()) return;
    double v = 0;
    skipFailure([&] { v = need(m_velocity, "parameter 70").Value()->DblValue(); });
    if (v > 0) {
        m_rampCw = true;
        m_rampCcw = false;
        setField(m_stopWhenPos, 0);
        setField(m_stopWhenNeg, 1);
    } else {
        m_rampCcw = true;
        m_rampCw = false;
        setField(m_stopWhenPos, 1);
        setField(m_stopWhenNeg, 0);
    }
    m_braking = true;
    setField(m_voltsQMode, 1);
    skipFailure([&] { m_rampStartCmd = command(); });
    m_perfTimer.StartTimer(true);
}

void WizardMotion::endMove() {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    m_braking = m_rampCcw = m_rampCw = false;
    setField(m_voltsQMode, 0);
    skipFailure([&] {
        if (m_voltsQCmd) setCommand(0);
    });
    setField(m_stopWhenPos, 0);
    setField(m_stopWhenNeg, 0);
    letGoPush();
}

void WizardMotion::rampTick() {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    if (!m_voltsQMode) return;
    m_voltsQMode->RefreshField();
    const bool inMode = m_voltsQMode->FieldVal() != 0;
    if (inMode && m_voltsQCmd) {
        if (!m_rampCcw && !m_rampCw) return; // holding, or idle
        if (!m_node)
            throw netlib::OutsideError(91, QStringLiteral("WizardMotion"),
                                       QStringLiteral("No motor is attached"));
        double ceiling = 0;
        try {
            ceiling = WizardSupervision::rampCeiling(m_node->Param(TuningParam::Icont)->Value()->DblValue(),
                                                     m_node->Param(TuningParam::Rwinding)->Value()->DblValue(),
                                                     m_node->Param(TuningParam::BusNominal)->Value()->DblValue());
        } catch (const std::domain_error&) {
            // No ceiling can be computed: the push goes no further.
            endMove();
            m_perfTimer.StopTimer();
            throw;
        }
        const double t = m_perfTimer.ElapsedTime();
        const double v = need(m_velocity, "parameter 70").Value()->DblValue();
        if (m_braking) {
            if (m_rampCcw) {
                if (v >= 0)
                    endMove();
                else
                    setCommand(std::min(ceiling, m_rampStartCmd + 100.0 * t));
            } else {
                if (v <= 0)
                    endMove();
                else
                    setCommand(std::max(-ceiling, m_rampStartCmd - 100.0 * t));
            }
        } else {
            pushTick(m_rampCcw ? 1.0 : -1.0, v, ceiling);
        }
    } else if (m_voltsQCmd && m_braking) {
        // The drive left the mode by itself (its stop-when field): the braking is over.
        endMove();
        m_perfTimer.StopTimer();
    }
}

void WizardMotion::pushTick(double sign, double v, double ceiling) {
    // The command changes by the ramp's rate over the time since the previous tick: up to
    // the ceiling while the speed in the pushed direction is at or below "Max Speed", down
    // (no further than 0) while it is above, so that a load that drives the axis on (a
    // hanging load, a large inertia) does not take it past the limit for long.
    const double t = m_perfTimer.ElapsedTime();
    const double step = 10.0 * std::max(0.0, t - m_pushTime);
    m_pushTime = t;
    const double along = sign * m_pushCmd;
    const double magnitude =
        sign * v > m_maxJogSpeed ? std::max(0.0, along - step) : std::min(ceiling, along + step);
    m_pushCmd = sign * magnitude;
    setCommand(m_pushCmd);
}

// ---------------------------------------------------------------- the jog of step 13

void WizardMotion::StartJog(int mult, double speed) {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    if (!m_node || m_jogDir == mult) return;
    netlib::PhysDriveObj* node = m_node;
    skipFailure([&] {
        const int state = node->NodeState();
        if (state == kEStopState || state == kStoppedState) {
            skipFailure([&] { node->ClearNodeAlerts(); });
            skipFailure([&] { node->Motion()->ClearNodeStop(); });
        }
    });
    double savedAccel = 0;
    bool saved = false;
    skipFailure([&] {
        savedAccel = node->Motion()->MoveAccel();
        saved = true;
    });
    skipFailure(
        [&] { node->Motion()->setMoveAccel(node->Param(TuningParam::EStopDec)->Value()->DblValue()); });
    skipFailure([&] { node->Motion()->MoveDistance(speed * mult, 0, 0); });
    skipFailure([&] {
        if (saved) node->Motion()->setMoveAccel(savedAccel);
    });
    m_jogDir = mult;
}

void WizardMotion::StopJog() {
    const auto writes = MotorJournal::tunersWrites(); // what the wizard holds is the tuner's
    if (!m_node || m_jogDir == 0) return;
    skipFailure([&] { m_node->Motion()->NodeStop(kJogStop); });
    m_jogDir = 0;
}

} // namespace halvane
