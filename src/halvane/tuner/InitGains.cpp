#include "halvane/tuner/InitGains.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerSettings.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

namespace halvane::InitGains {

namespace {

double valueOf(netlib::ValueObj* v) {
    return v->Value()->DblValue();
}

} // namespace

void SetInitGains(PhaseContext& ctx) {
    TunerBinding& b = ctx.node();
    // Every start gain is a temporary write: the motor's journal holds the user's value first
    // (the wizard's area page writes them before any run), so that any end, also the wizard
    // left without a run, puts them back, and a run that follows continues the journal.
    auto journal = [&]() -> MotorJournal& { return ctx.journal(); };
    // A setting that cannot be written is skipped; a hold the journal refuses stops them all
    // (MotorJournal::Refused passes skipFailure).
    auto setField = [&](TunerField f, int v) {
        netlib::skipFailure([&] { journal().holdAndWrite(b.heldField(f), v); });
    };
    auto setParam = [&](int n, double v) {
        netlib::skipFailure([&] { journal().holdAndWrite(b.held(n), v); });
    };
    setField(TunerField::OptimizerRunning, 1);
    netlib::skipFailure([&] {
        if (!need(b.node()).EnableReq()) setField(TunerField::OperationalMode, 20);
    });
    netlib::skipFailure([&] { b.heldMotion().NodeStop(64); });
    setField(TunerField::QuellorMode, 0);
    setField(TunerField::PosnGainTrack, 1);
    setField(TunerField::EnableFineTuning, 0);
    setField(TunerField::DisableNonLinearGains, 1);
    setParam(TuningParam::Kv, 10000);
    setParam(TuningParam::KpOut, 5000);
    setParam(TuningParam::KiOut, 10);
    setParam(TuningParam::Knv, 10000);
    setParam(TuningParam::TrqBias, 0);
    ctx.work().measuredTrqBias = 0;
    ctx.torque().setTrqSel(0);
    netlib::skipFailure([&] {
        for (int n : {TuningParam::Kip, TuningParam::Kii, TuningParam::Kr})
            journal().hold(b.held(n));
        ctx.torque().AdjustTrqGains(0);
    });
    setParam(TuningParam::TrkLim, valueOf(b.nodeParam(TuningParam::CountsPerRev)));
    setParam(TuningParam::Kfa, 0);
    setParam(TuningParam::Kfv, 0);
    setParam(TuningParam::Kfj, 0);
}

} // namespace halvane::InitGains
