// The scope panel on "Axis A" while accuracy enhancement takes the scope for its captures
// and is closed part way through, as a user closes its window 3 to 4 s into Configure.

#include "calibration/CalibrationNode.h"
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "panels/scope/ProfileIO32.h"
#include "panels/scope/ScopeFormOwz.h"
#include "panels/scope/osc/ScopeOscilloscope.h"

#include "controls/NTGraph.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/ScopeObj.h"

#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

/// The largest value on the live trace of the panel's scope, in the units of the scope's range.
double largestShown(panels::ScopeFormOwz& panel, netlib::DataAcq* live) {
    panels::osc::ScopeOscilloscope* osc = panel.oscilloscope();
    controls::NTGraph& graph = osc->scopeGraph();
    const auto trace = static_cast<std::int16_t>(osc->logic().liveTrace());
    double largest = 0;
    for (long i = 0; i < graph.PointCount(trace); ++i) {
        double v = 0;
        long index = i;
        if (graph.GetTraceValue(v, index, trace)) largest = std::max(largest, std::abs(v) * live->FullScale());
    }
    return largest;
}

} // namespace

TEST(ScopeAfterCalibration, ClosedPartWayAccuracyEnhancementLeavesTheScopeSweepingTheUsersVariable) {
    for (const int afterTicks : {60, 66, 72, 78}) { // 3 to 4 s at 50 ms a tick
        SCOPED_TRACE(afterTicks);
        calibtest::CalibrationNode<halvane::AccEnhSetupUtils> c;
        panels::ScopeFormOwz panel;
        panel.resize(640, 560);
        panel.show();
        c.host.attach(&panel, c.node);
        c.host.ticks(2); // the panel applies the mode it keeps for the motor
        netlib::DataAcq* live = c.node->Scope()->LiveAcq();
        // The user's scope: the tracking error at a range of 2000 counts, 5 ms/div, in Auto.
        c.node->MonitorPort(0)->Configure(27, 2000, 0);
        live->setTimeBaseMs(5);
        live->setAcquireMode(1);
        c.host.ticks(10);
        ASSERT_EQ(live->ValueName(), QStringLiteral("Tracking Error"));

        c.proc.StartSetup();
        c.host.ticks(afterTicks);
        ASSERT_TRUE(c.runUntil([&] { return c.proc.CapturePending(); }, 40));
        c.proc.AbortSetup(); // the window closed with one of its captures under way
        ASSERT_EQ(live->AcquireMode(), 1);
        QSignalSpy sweeps(live, &netlib::DataAcq::BufferComplete);
        c.host.ticks(20);
        EXPECT_GE(sweeps.count(), 5) << "Auto sweeps on";
        // The motor stands disabled: a tracking error of next to nothing, not the run's capture.
        EXPECT_EQ(live->ValueName(), QStringLiteral("Tracking Error"));
        EXPECT_LT(largestShown(panel, live), 20.0);
        c.host.release();
    }
    panels::scopepanel::ProfileIO32::setApplication({}, {});
}
