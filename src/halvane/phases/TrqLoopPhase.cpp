/*
 * Measures and lowers the torque-loop gains as a small state machine that advances by one step on
 * each tick. start() keeps the present Kip and Kii for a later return, writes table row 0 and
 * starts the square wave; tick() then runs one row at a time through DecrKipNoRing, which in turn
 * drives TrqResponseTest over as many ticks as its captures need. The test result m_numOS links
 * the two: 0 closes the row, anything else lowers Kii and starts another test. An alert or a node
 * failure puts Kip and Kii back and moves to state 2, the cleanup that sets m_done.
 */
#include "halvane/phases/TrqLoopPhase.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseHost.h"
#include "halvane/analysis/SampleStats.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerCapture.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/TuneXmlObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace halvane {

namespace {
/// The gains the phase finds.
constexpr int kFound[] = {TuningParam::Kip, TuningParam::Kii, TuningParam::Kr};
} // namespace

const PhaseInfo TrqLoopPhase::kInfo{
    .state = 11,
    .name = "TRQ",
    .errorName = "Kip/Kii",
    .kind = PhaseInfo::Kind::OneShot,
    .request = &OneShotRequests::trq,
    .results = kFound,
    .words = "Tuning the torque loop",
};

namespace {

const QString kRowState = QStringLiteral("DECR KIP 10PCT NO RING");

double gain(PhaseContext& ctx, int n) {
    return ctx.node().held(n).Value()->DblValue();
}

void setGain(PhaseContext& ctx, int n, double v) {
    ctx.node().held(n).Value()->setDblValue(v);
}

/// To 2 decimals, halves to the even neighbour.
double hundredths(double v) {
    return std::nearbyint(v * 100.0) / 100.0;
}

/// Int(v x f) x 10: lowered and cut down to a multiple of 10.
double lowered(double v, double f) {
    // The floor makes a positive gain fall on every call, so repeated lowering comes to an end.
    // Kip 250 with 0.09 gives floor(22.5) x 10 = 220, and Kii 250 with 0.095 gives floor(23.75) x
    // 10 = 230; a gain of 10 becomes 0.
    return std::floor(v * f) * 10.0;
}

} // namespace

void TrqLoopPhase::restartStimulus(PhaseContext& ctx) {
    // The sweep is half the period, so both have to change together whenever m_trqStimPeriod does.
    need(need(ctx.drive()).StimGen()).StartStimulus(2, 20.0, m_trqStimPeriod);
    ctx.capture().SetCaptureSweep(m_trqStimPeriod / 2.0, false);
}

void TrqLoopPhase::failed(PhaseContext& ctx, const netlib::OutsideError& e) {
    // A node that stops answering ends the run through the tick's own handler.
    if (e.number() == netlib::NetErrors::NodeNotResponding) throw e;
    ctx.log().DebugPrint(QStringLiteral("Error tuning Kip/Kii"));
    ctx.log().DebugPrint(e.source() + QStringLiteral(": ") + e.description());
    setGain(ctx, TuningParam::Kip, m_savedKip);
    setGain(ctx, TuningParam::Kii, m_savedKii);
    // State 2 leaves the ending to the next tick, so a failure inside start() also finishes
    // through the normal cleanup.
    m_trqState = 2;
}

void TrqLoopPhase::start(PhaseContext& ctx) {
    m_done = false;
    try {
        m_savedKip = gain(ctx, TuningParam::Kip);
        m_savedKii = gain(ctx, TuningParam::Kii);
        need(ctx.node().tuneXml()).BeginTrqTable();
        // Kr is set before TrqEntry, so that row 0 is written with Kr 1.
        setGain(ctx, TuningParam::Kr, 1.0);
        TrqEntry(ctx, 0);
        m_rowIndex = 1;
        ctx.run().setMinorState(kRowState);
        m_trqState = 1;
        m_stateEntry = true;
        m_trqSettleCount = 3;
        m_trqStimPeriod = 40;
        // A finished test is what makes the first TrqResponseTest call set up a new one.
        m_trqTestDone = true;
        need(need(ctx.drive()).StimGen()).StartStimulus(2, 20.0, m_trqStimPeriod);
        // Same size as the stimulus amplitude: the response test divides by it, so a reading of 1
        // means the commanded torque.
        ctx.work().stepSize = 20;
        ctx.capture().SetMonitorPort(35, 40.0, 0.0);
        ctx.capture().SetCaptureSweep(m_trqStimPeriod / 2.0, false);
    } catch (const netlib::OutsideError& e) {
        failed(ctx, e);
    }
}

void TrqLoopPhase::tick(PhaseContext& ctx) {
    try {
        if (ctx.run().IsAlertPresent()) {
            ctx.log().DebugPrint(QStringLiteral("Shutdown while tuning Kip/Kii"));
            setGain(ctx, TuningParam::Kip, m_savedKip);
            setGain(ctx, TuningParam::Kii, m_savedKii);
            setGain(ctx, TuningParam::Kr, 1.0);
            // The switch below sees this state at once, so an alert ends the phase within the same
            // tick.
            m_trqState = 2;
        }
        switch (m_trqState) {
        case 1:
            // The exchange clears the entry flag as it is read, so Kip is lowered once for the row
            // however many ticks the row takes.
            if (DecrKipNoRing(ctx, std::exchange(m_stateEntry, false)) == Progress::Finished) {
                // the next row begins on the next tick
                m_stateEntry = true;
                TrqEntry(ctx, m_rowIndex);
                ++m_rowIndex;
                // Tested after the row is written, so the row that reaches 10 or less is still
                // part of the table.
                if (gain(ctx, TuningParam::Kip) <= 10) {
                    ctx.run().setMinorState(QStringLiteral("CLEANUP"));
                    m_trqState = 2;
                }
            }
            break;
        case 2:
            m_trqState = 0;
            ctx.run().setMinorState(QStringLiteral("IDLE"));
            m_done = true;
            ctx.log().WriteLogLine(QStringLiteral("TrqTuneCleanup"));
            break;
        default:
            break;
        }
    } catch (const netlib::OutsideError& e) {
        failed(ctx, e);
    }
}

void TrqLoopPhase::TrqEntry(PhaseContext& ctx, int row) {
    PhaseHost& run = ctx.run();
    // The log line is written under its own minor state, and the caller's state is put back
    // afterwards.
    const QString state = run.minorState();
    run.setMinorState(QStringLiteral("TRQ ENTRY"));
    ctx.log().WriteLogLine(QStringLiteral("TrqEntry"));
    run.setMinorState(state);
    netlib::TuneXmlObj& xml = need(ctx.node().tuneXml());
    const double kip = gain(ctx, TuningParam::Kip);
    const double kii = gain(ctx, TuningParam::Kii);
    xml.setTrqTableKip(row, kip);
    xml.setTrqTableKii(row, kii);
    xml.setTrqTableKr(row, hundredths(gain(ctx, TuningParam::Kr)));
    if (row == 0) {
        xml.setBaseKip(kip);
        xml.setBaseKii(kii);
    }
}

Progress TrqLoopPhase::DecrKipNoRing(PhaseContext& ctx, bool entry) {
    if (entry) {
        setGain(ctx, TuningParam::Kip, lowered(gain(ctx, TuningParam::Kip), 0.09));
        const double kip0 = need(ctx.node().tuneXml()).TrqTableKip(0);
        // Kr stays at 1 until Kip is under half of row 0's value, then falls in proportion. With
        // 250 in row 0, Kip 220 gives 1.76, cut to 1, and Kip 100 gives 0.8.
        setGain(ctx, TuningParam::Kr, hundredths(std::min(1.0, 2.0 * gain(ctx, TuningParam::Kip) / kip0)));
        // A non-zero start value, which the test keeps showing until it has a settled result. Kii
        // is not reset here: each row goes on from the Kii the row before ended with.
        m_numOS = 2;
        ctx.capture().results().step.numOS = m_numOS;
        TrqResponseTest(ctx);
        return Progress::Running;
    }
    if (!m_trqTestDone) {
        TrqResponseTest(ctx);
        if (!m_trqTestDone) return Progress::Running;
    }
    const double kii = gain(ctx, TuningParam::Kii);
    if (m_numOS == 0 || kii <= 0) {
        // no overshoot, or Kii cannot go lower: the row is done
        return Progress::Finished;
    }
    setGain(ctx, TuningParam::Kii, std::max(0.0, lowered(kii, 0.095)));
    TrqResponseTest(ctx);
    return Progress::Running;
}

void TrqLoopPhase::TrqResponseTest(PhaseContext& ctx) {
    TunerCapture& cap = ctx.capture();
    CaptureResults& r = cap.results();
    // m_trqTestDone doubles as the start signal: a call that finds it set begins a new test, later
    // calls carry that test on.
    if (m_trqTestDone) {
        m_trqTestDone = false;
        m_captureNeeded = true;
        m_logPending = true;
        m_sameCount = 0;
        m_numOSAtStart = m_numOS;
        m_periodShortened = false;
    }
    if (m_captureNeeded) {
        m_captureNeeded = false;
        r.analyzeStep = true;
        cap.waitForScope = true;
        cap.SetupScopeCapture(1, 0.0, 3);
        cap.expectCapture();
    }
    if (cap.waitForScope) return;

    m_numOS = 0;
    try {
        netlib::DataAcq& acq = need(ctx.node().dataAcq());
        if (acq.TraceValid(1) && !r.samples.empty()) {
            const auto n = static_cast<std::int32_t>(r.samples.size()) - 1;
            const double step = ctx.work().stepSize;
            // Magnitude relative to the commanded step, so both directions of the square wave
            // compare alike.
            auto v = [&](std::int32_t i) { return std::abs(r.samples[i].channel0 * r.monitor.gain / step); };
            double level = 0;
            for (auto i = static_cast<std::int32_t>(std::nearbyint(n * 3.0 / 4.0)); i <= n; ++i)
                level = std::max(level, v(i));
            // The level is the peak of the last quarter of the capture. The cap keeps torque that
            // still rings there from hiding an overshoot: with a late peak of 1.05, an early 1.03
            // still counts because it is compared with 1.01.
            level = std::min(level, 1.01);
            if (SampleStats::CheckSampleKinds(r.samples)) {
                m_trqStimPeriod = std::max(kMinStimPeriod, m_trqStimPeriod - 10);
                restartStimulus(ctx);
                m_periodShortened = true;
                m_sameCount = 0;
            } else if (m_trqStimPeriod / 2.0 < r.step.settlingTime && m_trqStimPeriod < 80 && !m_periodShortened) {
                // With a period of 40 and a settling time of 25, half the period (20) is too short
                // and the next one is 50. The flag set by a shortening stops the period from
                // swinging up and down within one test.
                m_trqStimPeriod += 10;
                restartStimulus(ctx);
                m_sameCount = 0;
            }
            m_numOS = 0;
            // The first records may still carry the previous half period's level (the current
            // follows the command a few samples late): the search begins where the torque has
            // come through zero, so a load that makes the two halves unequal is no overshoot.
            const auto half = static_cast<std::int32_t>(std::nearbyint(n / 2.0));
            std::int32_t from = 1;
            // The previous half wave has the other sign but the same magnitude, so the drop below
            // half the level marks the crossing. For level 1.0 and values 0.98, 0.7, 0.3 the
            // search begins at 0.3. If no drop comes by the middle, the loop below does not run
            // and no overshoot is found.
            while (from <= half && v(from) >= 0.5 * level)
                ++from;
            for (std::int32_t i = from; i <= half; ++i) {
                if (v(i) > level) {
                    m_numOS = 1;
                    r.step.crossTime1 = i * acq.SamplePeriodMs();
                    break;
                }
            }
        }
    } catch (const netlib::OutsideError& e) {
        if (e.number() == netlib::NetErrors::NodeNotResponding) throw;
        // the analysis ends here; the count runs with what was found
    }
    // A differing result starts the count again with itself as the first: 1, 0, 0, 0 settles on
    // the fourth capture.
    if (m_sameCount == 0 || m_lastNumOS != m_numOS) {
        m_lastNumOS = m_numOS;
        m_sameCount = 0;
    }
    ++m_sameCount;
    if (m_sameCount != m_trqSettleCount) {
        m_captureNeeded = true;
        // Until the count is reached, numOS shows the value from before the test, so a single
        // capture is not taken for the result.
        m_numOS = m_numOSAtStart;
        r.step.numOS = m_numOS;
        return;
    }
    r.step.numOS = m_numOS;
    if (m_logPending) {
        ctx.log().WriteLogLine(QStringLiteral("TrqResponse"));
        m_logPending = false;
    }
    m_trqTestDone = true;
}

} // namespace halvane
