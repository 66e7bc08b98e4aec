#include "halvane/tuner/InitGains.h"

#include "halvane/tuner/PhaseContext.h"
#include "halvane/tuner/TestSettings.h"
#include "halvane/tuner/TorqueGains.h"
#include "halvane/tuner/TuneWorkingValues.h"
#include "halvane/tuner/TunerBinding.h"
#include "halvane/tuner/TunerSettings.h"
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
    auto setField = [&](TunerField f, int v) { netlib::skipFailure([&] { b.heldField(f).setFieldVal(v); }); };
    auto setParam = [&](int n, double v) { netlib::skipFailure([&] { b.held(n).Value()->setDblValue(v); }); };
    // The integrator, Knv and the feed-forwards start from values of their own; the phases that
    // tune them find theirs (until then a stop puts the values from before back).
    auto setTestParam = [&](int n, double v) {
        netlib::skipFailure([&] {
            ctx.testSettings().hold(b.held(n));
            b.held(n).Value()->setDblValue(v);
        });
    };
    setField(TunerField::OptimizerRunning, 1);
    netlib::skipFailure([&] {
        if (!need(b.node()).EnableReq()) b.heldField(TunerField::OperationalMode).setFieldVal(20);
    });
    netlib::skipFailure([&] { b.heldMotion().NodeStop(64); });
    setField(TunerField::QuellorMode, 0);
    setField(TunerField::PosnGainTrack, 1);
    setField(TunerField::EnableFineTuning, 0);
    setField(TunerField::DisableNonLinearGains, 1);
    setParam(1, 10000);
    setParam(296, 5000);
    setTestParam(298, 10);
    setTestParam(10, 10000);
    setParam(49, 0);
    ctx.work().measuredTrqBias = 0;
    ctx.torque().setTrqSel(0);
    netlib::skipFailure([&] { ctx.torque().AdjustTrqGains(0); });
    netlib::skipFailure([&] { b.held(23).Value()->setDblValue(valueOf(b.nodeParam(267))); });
    setTestParam(5, 0);
    setTestParam(4, 0);
    setTestParam(6, 0);
}

} // namespace halvane::InitGains
