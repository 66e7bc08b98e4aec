/*
 * Prepares a node for the tuning tests in two stages. start does its work in one call: it hands
 * present values to the journal, writes the run's settings, and asks plan for the step and the
 * moves, which it leaves in pending flags and in the shared working values. tick then enables the
 * motor and works through those flags, at most one move per call, so start must come first. plan
 * and torqueLimitCap only calculate: they touch neither the node nor the phase's members.
 */
#include "halvane/phases/InitPhase.h"

#include "halvane/tuner/InitGains.h"
#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/PhaseSequencer.h"
#include "halvane/tuner/PositionStepTest.h"
#include "halvane/tuner/SavedNodeSettings.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerMoves.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TunerTimers.h"
#include "halvane/tuner/TunerWatchdog.h"
#include "halvane/tuninglog/TuningLog.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace halvane {

const PhaseInfo InitPhase::kInfo{
    .state = PhaseSequencer::Init,
    .name = "INIT",
    .errorName = "Init",
    .kind = PhaseInfo::Kind::Start,
    .words = "Preparing the next test",
};

namespace {

/// A whole number of 32 bits, halves to even (the nearest Long).
int toLong(double v) {
    // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4. The rounded value must fit
    // an int, since the cast itself checks nothing.
    return static_cast<int>(std::nearbyint(v));
}

// Both pointers are followed unchecked, so v must not be null.
double valueOf(netlib::ValueObj* v) {
    return v->Value()->DblValue();
}

} // namespace

std::optional<double> InitPhase::torqueLimitCap(double busVolts, double trqLim) {
    // Each volt above 18 adds 100/12: 24 V gives 50, 30 V gives 100. With a limit of 80 the first
    // is returned as the cap, while the second gives nullopt and the limit stays as it is.
    const double cap = (busVolts - 18.0) / 12.0 * 100.0;
    if (cap < trqLim) return cap;
    return std::nullopt;
}

InitPhase::Plan InitPhase::plan(const PlanInputs& in) {
    Plan p;
    p.trqLimCap = torqueLimitCap(in.busVolts, in.trqLim);
    p.stepSize = PositionStepTest::stepCounts(in.strokeMin, in.strokeMax, in.countsPerRev);
    p.stepDirPositive = in.stepDirPositive;
    p.startMovePending = !in.oneShot;
    p.startPosn = in.position;
    const double pos = in.position;
    const double middle = (in.strokeMin + in.strokeMax) / 2.0;
    if (!in.unidirectional) {
        p.stepDirPositive = middle > pos; // towards the middle; the middle itself counts as negative
        // A one-shot run takes the direction found above but keeps the step size unsigned, and
        // plans no move.
        if (!in.oneShot) {
            p.centerMovePending = true;
            if (!p.stepDirPositive) p.stepSize = -p.stepSize;
            // The centre move goes half a step back from the position, and the start move then
            // returns to it. With a stroke of 0 to 10000, position 4000 and step 800, the far end
            // 3200 is inside the stroke, so the centre is 3600 and the start stays 4000. At
            // position 200 the far end would be -600, so the centre move is dropped.
            if (pos - p.stepSize < in.strokeMin || pos - p.stepSize > in.strokeMax)
                p.centerMovePending = false;
            else
                p.centerPosn = pos - p.stepSize * 0.5;
        }
    }
    // Without a centre move the start itself shifts by one step: position 200 with step 800 starts
    // at 1000. At 9900 of 10000 the step is -800 and the start is 9100.
    if (!in.oneShot && !p.centerMovePending) {
        if (in.unidirectional) {
            if (!p.stepDirPositive) p.stepSize = -p.stepSize;
            p.startPosn = pos + p.stepSize;
        } else {
            p.startPosn = pos + p.stepSize >= in.strokeMax ? pos - p.stepSize : pos + p.stepSize;
        }
    }
    return p;
}

void InitPhase::start(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    netlib::PhysDriveObj& node = need(b.node());
    SavedNodeSettings& saved = ctx.saved();
    TuneWorkingValues& work = ctx.work();
    const TunerOptions& options = ctx.options();
    m_done = false;
    m_entryTick = true;
    MotorJournal& journal = ctx.journal();
    // The user's values of the tuning parameters before the run changes any of them; a run
    // that continues the journal (a second run, a run after the wizard's area page) keeps the
    // values held first.
    journal.holdAll(b.tuningParams());
    journal.holdAndWrite(b.heldField(TunerField::OptimizerRunning), 1);

    // The generator and the move settings as they are (the user's scope set-up was kept at the start).
    need(b.dataAcq());
    need(node.MonitorPort(0));
    netlib::StimGenObj& stim = need(node.StimGen());
    journal.holdGenerator(stim);
    stim.setStimMode(3);
    journal.holdMoveSettings(b.heldMotion());
    netlib::MotionObj& motion = b.heldMotion();

    // Clears what an earlier run may have left, so that tick doesn't wait for an old move or carry
    // one out.
    m_centerMovePending = false;
    m_startMovePending = false;
    ctx.moves().waitForIdle = false;
    ctx.moves().stepRmsLevel = 0;
    ctx.stepTest().restartResonMove();
    ctx.stepTest().restart();
    work.kvKpRetune = false;
    ctx.torque().setAdjustable(true);
    work.trqDetunePending = false;

    if (netlib::FieldObj* expert = b.field(TunerField::ExpertVmt)) journal.holdAndWrite(*expert, 1);
    if (netlib::FieldObj* velocity = b.field(TunerField::UseVelocityController)) journal.holdAndWrite(*velocity, 0);

    // The torque limit, capped from the bus voltage, and the tracking limit.
    netlib::ValueObj& trqLim = b.held(TuningParam::TrqLim);
    // Read before the cap is written below, so the saved value is the limit as it stood before
    // this phase lowers it.
    saved.trqLim = trqLim.AltValue()->DblValue();
    const double cpr = valueOf(b.nodeParam(TuningParam::CountsPerRev));
    netlib::ValueObj& posn = b.held(TuningParam::PosnMeas);
    PlanInputs in;
    in.countsPerRev = cpr;
    in.strokeMin = need(ctx.settings().object(TunerSetting::StrokeMin)).Value()->DblValue();
    in.strokeMax = need(ctx.settings().object(TunerSetting::StrokeMax)).Value()->DblValue();
    in.unidirectional = options.Unidirectional;
    in.stepDirPositive = options.StepDirPositive;
    in.oneShot = ctx.oneShots().any();
    in.busVolts = valueOf(b.nodeParam(TuningParam::BusV));
    in.trqLim = saved.trqLim;
    if (const std::optional<double> cap = torqueLimitCap(in.busVolts, in.trqLim)) {
        journal.holdSecondView(trqLim);
        trqLim.AltValue()->setDblValue(*cap);
    }
    saved.motionTest = ctx.oneShots().motionTest();

    // The present position, the move profile and one revolution of tracking limit.
    posn.Refresh();
    in.position = valueOf(&posn);
    const Plan p = plan(in);
    motion.setMoveSetting2(
        std::min(cpr * 4.0 * b.posnScale(), 0.75 * valueOf(b.nodeParam(TuningParam::VelMax))));
    // Reads the setting back instead of repeating the calculation, so it must follow the line
    // above. With 8000 counts, a scale of 1 and a VelMax of 40000, the setting is min(32000,
    // 30000) = 30000 and the acceleration 60000.
    motion.setMoveAccel(2.0 * motion.MoveSetting2());
    journal.holdAndWrite(b.held(TuningParam::TrkLim), cpr);

    // The steps and the moves to the start position.
    work.stepSize = p.stepSize;
    work.startPosn = p.startPosn;
    // A two-way run replaces the option with the direction plan found; a one-way run writes back
    // the value it read.
    ctx.options().StepDirPositive = p.stepDirPositive;
    m_centerMovePending = p.centerMovePending;
    m_centerPosn = p.centerPosn;
    m_startMovePending = p.startMovePending;
    // A one-shot run keeps the gains it finds. Otherwise, when Kv and Kp are not tuned, only the
    // feed-forwards about to be tuned start from 0, and the others keep their values.
    if (!in.oneShot) {
        if (options.TuneKvKp) {
            InitGains::SetInitGains(ctx);
        } else {
            const std::pair<bool, int> feedForwards[] = {{options.TuneKfa, TuningParam::Kfa},
                                                         {options.TuneKfv, TuningParam::Kfv},
                                                         {options.TuneKfj, TuningParam::Kfj}};
            for (const auto& [tuned, n] : feedForwards) {
                if (tuned) journal.holdAndWrite(b.held(n), 0);
            }
        }
    }
    if (netlib::FieldObj* sampling = b.field(TunerField::ScopeSampling)) {
        sampling->setFieldVal(0);
        work.scopeSamplingOk = node.NodeType() == 95 || node.NodeType() == 96;
    }
    // The polling interval goes to 2000 at every end of the run, whatever it was before.
    journal.holdAtAndWrite(*b.nodeParam(TuningParam::PollCfg), 2000, 9000);

    // The limit switches out of service, "Pqx Enable" from the hardware platform.
    if (netlib::FieldObj* limit = b.held(TuningParam::AppCfg).Field(QStringLiteral("Limit Switch Mode")))
        journal.holdAndWrite(*limit, limit->FieldVal() & ~std::int64_t(4));
    if (netlib::FieldObj* pqx = b.nodeParam(TuningParam::HwCfg)->Field(QStringLiteral("Pqx Enable"))) {
        netlib::FieldObj* platform =
            node.ParamExists(TuningParam::ModelOpts)
                ? node.Param(TuningParam::ModelOpts)->Field(QStringLiteral("Hardware Platform"))
                : nullptr;
        // Writes 1 only if the node has the parameter, the parameter has the field, and the field
        // is not 0; in every other case 0.
        journal.holdAndWrite(*pqx, platform && platform->FieldVal() != 0 ? 1 : 0);
    }

    // The motor is enabled (a motor the user had disabled runs in operational mode 20).
    node.TuneSync();
    // The enable state is held, and the request tested, before setEnableReq(true); afterwards a
    // motor the user had disabled could no longer be told apart.
    journal.holdEnable(node);
    if (!node.EnableReq()) journal.holdAndWrite(b.heldField(TunerField::OperationalMode), 20);
    node.setEnableReq(true);
    // Starts the peak from the present RMS level, so that an earlier, higher peak doesn't carry
    // over into this run.
    b.nodeParam(TuningParam::RMSPeak)->Value()->setDblValue(valueOf(&b.held(TuningParam::RMSLvl)));
}

void InitPhase::tick(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    // Written again on every tick but the first, which follows the write in start.
    if (!m_entryTick) b.heldField(TunerField::OptimizerRunning).setFieldVal(1);
    m_entryTick = false;
    netlib::PhysDriveObj& node = need(b.node());
    TunerWatchdog& watchdog = ctx.watchdog();
    TunerMoves& moves = ctx.moves();
    // Tested on every tick, so a motor that drops out between moves is asked to enable again, and
    // no move starts until it has.
    if (!node.IsEnabled()) {
        node.setEnableReq(true);
        watchdog.expect(TunerWatchdog::Wait::Enable, TunerWatchdog::kEnableSec);
        return;
    }
    watchdog.satisfied(TunerWatchdog::Wait::Enable);
    if (moves.waitForIdle && !moves.moveDone()) return;
    if (m_centerMovePending) {
        // Returning with the flag still set makes the next tick try the same move again. The flag
        // is cleared only once the level allows the move, and the centre move goes before the
        // start move.
        if (moves.levelTooHigh()) return;
        m_centerMovePending = false;
        moves.moveTo(toLong(m_centerPosn));
    } else if (m_startMovePending) {
        if (moves.levelTooHigh()) return;
        m_startMovePending = false;
        moves.moveTo(toLong(ctx.work().startPosn));
    } else {
        ctx.log().WriteLogLine(QStringLiteral("Init"));
        m_done = true;
    }
}

} // namespace halvane
