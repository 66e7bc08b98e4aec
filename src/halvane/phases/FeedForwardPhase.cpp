/*
 * Drives one feed-forward gain through its tuning states without blocking: start prepares the
 * drive, and each tick does a piece of work and returns. A derived class supplies the set-up and
 * the search. The search builds on the measurement helpers here, going from readyToMove through
 * commandMove and takeCapture to judgeGain, while a Measurement carries its progress from call to
 * call. saveGainAndKiOut and prepareTestMoves must run before the values they save are changed,
 * because the alert, error and cleanup paths take the gain, Ki-out and ExpertVmt from those
 * copies.
 */
#include "halvane/phases/FeedForwardPhase.h"

#include "halvane/phases/FeedForwardRules.h"
#include "halvane/phases/GainSearches.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TestMoves.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerMoves.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberFormat.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QLocale>
#include <algorithm>
#include <cmath>
#include <utility>

namespace halvane {

// The saved-value flags are cleared before anything can throw, so a failure here cannot put back
// values kept from an earlier run. A skipped phase returns before the drive modes are touched.
void FeedForwardPhase::start(PhaseContext& ctx) {
    m_done = false;
    m_state = 0;
    m_expertVmtSaved = false;
    m_gainSaved = false;
    try {
        if (skipped(ctx)) {
            m_done = true;
            return;
        }
        TunerBinding& b = ctx.node();
        b.heldField(TunerField::EnableFineTuning).setFieldVal(0);
        b.heldField(TunerField::QuellorMode).setFieldVal(m_traits.quellorMode);
        b.heldField(TunerField::DisableNonLinearGains).setFieldVal(1);
        m_state = 1;
        m_stateEntry = true;
    } catch (const netlib::OutsideError& e) {
        failed(ctx, e);
    }
}

// The alert and maximum checks come before the state's work and both lead to the cleanup state,
// which is handled ahead of the switch. They therefore take effect in this tick, whatever state
// was active.
void FeedForwardPhase::tick(PhaseContext& ctx) {
    if (m_done) return;
    const QString gain = QString::fromLatin1(m_traits.gain);
    PhaseHost& run = ctx.run();
    try {
        if (run.IsAlertPresent()) {
            ctx.log().DebugPrint(QStringLiteral("Shutdown while tuning ") + gain);
            // The gain goes back before the maximum check below, so once the set-up has saved a
            // gain that check reads the restored value.
            putBackGain(ctx);
            m_state = cleanupState();
        }
        netlib::NumberObj& value = *ctx.node().held(m_traits.gainParam).Value();
        if (value.DblValue() >= value.MaxValue()) {
            m_state = cleanupState();
            stopAtGainMax(ctx, gain);
        }
        // Cleanup is state 5 with a fine search and 4 without one. A phase without a fine search
        // therefore leaves here and does not reach case 4.
        if (m_state == cleanupState()) {
            cleanup(ctx);
            return;
        }
        switch (m_state) {
        case 1:
            if (ctx.testMoves().RunStepTest(ctx, entry(), 0.0, true) == Progress::Running) break;
            m_state = 2;
            run.setMinorState(QStringLiteral("SETUP"));
            break;
        case 2:
            setup(ctx);
            m_stateEntry = true;
            m_state = 3;
            run.setMinorState(QStringLiteral("COARSE"));
            break;
        case 3:
            if (search(ctx, entry(), false) == Progress::Running) break;
            ctx.log().WriteLogLine(gain + QStringLiteral(" Coarse Complete"));
            m_state = 4;
            m_stateEntry = true;
            run.setMinorState(m_traits.fineSearch ? QStringLiteral("FINE") : QStringLiteral("CLEANUP"));
            break;
        case 4:
            if (search(ctx, entry(), true) == Progress::Running) break;
            ctx.log().WriteLogLine(gain + QStringLiteral(" Fine Complete"));
            m_state = 5;
            m_stateEntry = true;
            run.setMinorState(QStringLiteral("CLEANUP"));
            break;
        default:
            break;
        }
    } catch (const netlib::OutsideError& e) {
        failed(ctx, e);
    }
}

// Hands out the entry flag once: the first call in a state gets true and clears it, later calls
// get false until a transition sets it again. A second call in the same tick would lose the
// signal.
bool FeedForwardPhase::entry() {
    return std::exchange(m_stateEntry, false);
}

// Common end for a finished search, an alert and a gain at its maximum. The field writes come
// before m_done is set, so an error in them still reaches failed through tick's catch block.
void FeedForwardPhase::cleanup(PhaseContext& ctx) {
    cleanupFields(ctx);
    // The gain is found; Ki-out is back as the set-up found it (and goes back to the user's
    // value at the end of the run unless a phase found it).
    ctx.journal().markResult(ctx.node().held(m_traits.gainParam));
    m_state = 0;
    ctx.run().setMinorState(QStringLiteral("IDLE"));
    m_done = true;
    ctx.log().WriteLogLine(QString::fromLatin1(m_traits.gain) + QStringLiteral(" Complete"));
}

// Must be called from inside a catch block, as start and tick do, because the bare throw passes on
// the exception being handled.
void FeedForwardPhase::failed(PhaseContext& ctx, const netlib::OutsideError& e) {
    // A node that stops answering ends the run through the tick's own handler; nothing more is written.
    if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
    const QString gain = QString::fromLatin1(m_traits.gain);
    ctx.log().DebugPrint(QStringLiteral("Error tuning ") + gain);
    ctx.log().DebugPrint(e.source() + QStringLiteral(": ") + e.description());
    // Ki-out has a step of its own because cleanupFields can be overridden, and because the base
    // version writes the drive modes first and would not reach Ki-out if one of those writes
    // threw.
    netlib::skipFailure([&] { putBackGain(ctx); });
    netlib::skipFailure([&] { putBackKiOut(ctx); });
    netlib::skipFailure([&] { cleanupFields(ctx); });
    m_state = 0;
    // A phase that failed does not let the run complete: the run ends in ERROR.
    ctx.run().StopForError(e.description());
}

double FeedForwardPhase::gainValue(PhaseContext& ctx) const {
    return ctx.node().held(m_traits.gainParam).Value()->DblValue();
}

void FeedForwardPhase::setGain(PhaseContext& ctx, double value) const {
    // The gains are whole numbers in the motor.
    ctx.node().held(m_traits.gainParam).Value()->setDblValue(std::nearbyint(value));
}

// Meant to be polled until it returns true. The scope is set up on the first poll only;
// commandMove raises m_captureSetupNeeded again so that the next move gets its own set-up. The
// arming wait is reported as satisfied after both conditions hold.
bool FeedForwardPhase::readyToMove(PhaseContext& ctx, double sweepMs) {
    TunerCapture& cap = ctx.capture();
    if (m_captureSetupNeeded) {
        cap.SetupScopeCapture(2, 0.0, 3);
        cap.SetCaptureSweep(sweepMs, false);
        m_captureSetupNeeded = false;
    }
    if (ctx.moves().levelTooHigh()) return false;
    if (!need(ctx.node().dataAcq()).IsArmed()) {
        cap.expectArmed();
        return false;
    }
    ctx.watchdog().satisfied(TunerWatchdog::Wait::Arming);
    return true;
}

// waitForScope goes up before the move is commanded, so a caller polling it sees the capture as
// outstanding from the start. The distance is rounded before the sign is applied, which makes the
// moves forward and back equally long.
void FeedForwardPhase::commandMove(PhaseContext& ctx, bool forward, double dist) {
    TunerCapture& cap = ctx.capture();
    cap.waitForScope = true;
    const int counts = static_cast<int>(std::nearbyint(dist));
    ctx.node().heldMotion().MovePosn(forward ? counts : -counts, 1);
    cap.expectCapture();
    m_captureSetupNeeded = true;
}

void FeedForwardPhase::prepareTestMoves(PhaseContext& ctx, double sculpt) {
    TunerBinding& b = ctx.node();
    m_rangeFactor = 1.0;
    const double perRev = b.nodeParam(TuningParam::CountsPerRev)->Value()->DblValue();
    // With 8000 counts per revolution and a move of 12000.3 counts the limit becomes 12001; with a
    // move of 500 counts it is 8000.
    b.held(TuningParam::TrkLim)
        .Value()
        ->setDblValue(std::ceil(SampleStats::Max(perRev, ctx.testMoves().move().dist)));
    // A node without this field is left alone. The flag is raised between the read and the write:
    // if the write throws, the old value is already known and restoreDriveModes can put it back.
    if (netlib::FieldObj* expert = b.field(TunerField::ExpertVmt)) {
        m_savedExpertVmt = static_cast<int>(expert->FieldVal());
        m_expertVmtSaved = true;
        expert->setFieldVal(1);
    }
    b.held(TuningParam::Sculpt).Value()->setDblValue(sculpt);
    monitorTracking(ctx, m_rangeFactor);
}

// The first two fields get fixed values, not saved ones, so this also works when start failed
// halfway. ExpertVmt is written only if prepareTestMoves got as far as saving it.
void FeedForwardPhase::restoreDriveModes(PhaseContext& ctx) const {
    TunerBinding& b = ctx.node();
    b.heldField(TunerField::EnableFineTuning).setFieldVal(1);
    b.heldField(TunerField::DisableNonLinearGains).setFieldVal(0);
    if (!m_expertVmtSaved) return;
    if (netlib::FieldObj* expert = b.field(TunerField::ExpertVmt)) expert->setFieldVal(m_savedExpertVmt);
}

void FeedForwardPhase::cleanupFields(PhaseContext& ctx) {
    restoreDriveModes(ctx);
    putBackKiOut(ctx);
}

// Call this before the gain is zeroed, or the zero would be saved as the value to restore. One
// flag covers both copies and is set last, so a failed read leaves both put-backs inactive.
void FeedForwardPhase::saveGainAndKiOut(PhaseContext& ctx) {
    // Ki-out is 0 while each move is captured: a stop during a capture puts it back.
    ctx.journal().hold(ctx.node().held(TuningParam::KiOut));
    m_savedKiOut = ctx.node().held(TuningParam::KiOut).Value()->DblValue();
    m_savedGain = gainValue(ctx);
    m_gainSaved = true;
}

// Does nothing until the save has succeeded; otherwise an early error would write the initial 0 to
// Ki-out.
void FeedForwardPhase::putBackKiOut(PhaseContext& ctx) const {
    if (m_gainSaved) ctx.node().held(TuningParam::KiOut).Value()->setDblValue(m_savedKiOut);
}

void FeedForwardPhase::putBackGain(PhaseContext& ctx) const {
    if (m_gainSaved) setGain(ctx, m_savedGain);
}

// Reads the node on each call, so a correction uses the Kv and KpOut in force at that moment.
// Zeros pass through here; the correction formulas raise the error for those they divide by.
FeedForwardRules::Loop FeedForwardPhase::loopOf(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    auto value = [&](int n) { return b.nodeParam(n)->Value()->DblValue(); };
    FeedForwardRules::Loop loop;
    loop.kv = value(TuningParam::Kv);
    loop.kp = value(TuningParam::KpOut);
    loop.sampleRate = value(TuningParam::SampleRate);
    loop.countsRatio = b.countsRatio();
    loop.posnScale = b.posnScale();
    return loop;
}

// A SculptTime of 10 with a sample period of 0.4 gives 25 records.
std::int32_t FeedForwardPhase::marginRecords(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    const double period = FeedForwardRules::divisor(need(b.dataAcq()).SamplePeriodMs());
    return FeedForwardRules::clng(b.nodeParam(TuningParam::SculptTime)->Value()->DblValue() / period);
}

// Resets what the last measurement left, except the window. keepLevel is for measuring again after
// judgeGain raised the level: a level of 3 stays 3, while without it the measurement starts at 1
// again.
void FeedForwardPhase::beginMeasurement(PhaseContext& ctx, Measurement& m, bool keepLevel) {
    m.level = keepLevel ? std::max(m.level, 1) : 1;
    m.retry = false;
    m.moving = false;
    m.forward = ctx.options().StepDirPositive;
    m.saturated = false;
    m.peak = 0;
    m.measured = false;
    m.tracking = 0;
}

// Accumulates over the moves of a measurement, so saturation or a high peak in one direction
// counts for the whole of it.
void FeedForwardPhase::takeCapture(PhaseContext& ctx, Measurement& m) {
    const CaptureResults& r = ctx.capture().results();
    m.saturated = m.saturated || SampleStats::CheckSampleKinds(r.samples);
    m.peak = SampleStats::Max(m.peak, SampleStats::PeakAbsSample(r.samples));
}

// Called repeatedly for one move. The call that commands the move also falls through to the
// waitForScope test, which commandMove has just set, and returns false. m.moving stays true after
// the capture, so it has to be cleared before another move can be commanded.
bool FeedForwardPhase::captureWithoutIntegrator(PhaseContext& ctx, Measurement& m,
                                                const std::function<bool()>& ready) {
    if (!m.moving) {
        if (!ready()) return false;
        ctx.node().held(TuningParam::KiOut).Value()->setDblValue(0);
        commandMove(ctx, m.forward, ctx.testMoves().move().dist);
        m.moving = true;
    }
    if (ctx.capture().waitForScope) return false;
    // Ki-out goes back before the samples are looked at, so it is already restored if the analysis
    // throws.
    putBackKiOut(ctx);
    takeCapture(ctx, m);
    return true;
}

// The current direction tells which move has just ended. With a positive step direction the first
// call finds forward true, turns it to false and asks for another move; the second finds it false
// and completes the measurement.
bool FeedForwardPhase::forwardAndBackDone(PhaseContext& ctx, Measurement& m) {
    const bool stepDir = ctx.options().StepDirPositive;
    if (m.forward == stepDir && !ctx.options().Unidirectional) {
        m.forward = !stepDir;
        m.moving = false;
        return false;
    }
    m.measured = true;
    return true;
}

// Call it once per complete measurement, because the tracking sum is halved in place. When it
// returns Running it has set m.retry, and the caller has to begin a new measurement, keeping the
// level.
Progress FeedForwardPhase::judgeGain(PhaseContext& ctx, Measurement& m, bool fine, bool mayRetrySaturated,
                                     const std::function<double(double, int)>& correction) {
    if (!fine) {
        // Saturation is tested before the peak, so a slower move is tried before a wider range. At
        // level 4 no slower move is left and the saturated result is judged as it stands.
        if (m.saturated && mayRetrySaturated && m.level < 4) {
            m.retry = true;
            ++m.level;
            logLevel(ctx, m.level, QStringLiteral("Saturated"));
            return Progress::Running;
        }
        if (m.peak > 0.95) {
            m.retry = true;
            widenRange(ctx, m_rangeFactor);
            return Progress::Running;
        }
    }
    // The two directions were added up: 6 and 4 make 10, and the mean is 5.
    if (!ctx.options().Unidirectional) m.tracking /= 2.0;
    logTracking(ctx, QStringLiteral("Tracking = "), m.tracking);
    if (fine) {
        // With a coarse tracking of 8 and a tracking of 2 now, the factor is 8 / 6, and a gain of
        // 300 becomes 400.
        setGain(ctx, gainValue(ctx) * FeedForwardRules::fineFactor(m_coarseTracking, m.tracking));
        return Progress::Finished;
    }
    switch (FeedForwardRules::coarseOutcome(m.tracking, m.level)) {
    case FeedForwardRules::Coarse::Found:
        m_coarseTracking = m.tracking;
        setGain(ctx, gainValue(ctx) + correction(m_coarseTracking, m.level));
        return Progress::Finished;
    case FeedForwardRules::Coarse::Ended:
        // The fine step multiplies the gain, so a gain set to 0 here would stay 0 through it.
        setGain(ctx, 0);
        return Progress::Finished;
    case FeedForwardRules::Coarse::Slower:
        break;
    }
    setGain(ctx, 0);
    m.retry = true;
    ++m.level;
    logLevel(ctx, m.level, QStringLiteral("Negative"));
    return Progress::Running;
}

void FeedForwardPhase::monitorTracking(PhaseContext& ctx, double rangeFactor) {
    const double range = 256.0 / FeedForwardRules::divisor(ctx.node().countsRatio()) * rangeFactor;
    ctx.capture().SetMonitorPort(27, range, 0.0);
}

// The factor is changed in the caller's variable, so widenings add up: from 1, two of them give 4.
void FeedForwardPhase::widenRange(PhaseContext& ctx, double& rangeFactor) {
    rangeFactor *= 2.0;
    monitorTracking(ctx, rangeFactor);
    // This plain division is reached only with a nonzero ratio, since monitorTracking has already
    // raised the error for 0.
    const double range = 256.0 / ctx.node().countsRatio() * rangeFactor;
    ctx.log().comment() =
        QStringLiteral("ScopeRange changing to ") + QLocale::system().toString(range, 'g', 15);
    ctx.log().WriteLogLine(QStringLiteral("ScopeRange"));
}

void FeedForwardPhase::logLevel(PhaseContext& ctx, int level, const QString& msgType) {
    ctx.log().comment() = QStringLiteral("Reduction factor changing to ") + QString::number(level);
    ctx.log().WriteLogLine(msgType);
}

void FeedForwardPhase::logTracking(PhaseContext& ctx, const QString& prefix, double value) {
    ctx.log().comment() = prefix + netlib::NumberFormat::FormatNumber(value, QStringLiteral("#,##0.##"));
    ctx.log().WriteLogLine(QStringLiteral("Tracking"));
}

} // namespace halvane
