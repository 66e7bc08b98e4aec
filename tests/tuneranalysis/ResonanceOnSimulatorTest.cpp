// The resonance check on real captures of the simulated motor at Kv 40,000: the
// torque command (variable 7 at gain 25) after a position step of 50 counts,
// captured as a step-resonance check (a 255 ms sweep rounded to 2,048 records,
// triggered by the step).

#include "NetFixture.h"

#include "halvane/analysis/CaptureSetup.h"
#include "halvane/analysis/ResonanceAnalysis.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

using halvane::AnalysisTraces;
using halvane::CaptureSetup;
using halvane::ResonanceAnalysis;
using halvane::ResonanceResult;

namespace {

constexpr int TorqueCommand = 7;
constexpr double MonitorGain = 25;

class ResonanceOnSimulator : public NetFixture {
protected:
    void load(const netlib::sim::Scenario& scenario) {
        start(scenario);
        openOnline(QStringLiteral("3"));
        n = node(1);
        acq = n->Scope()->LiveAcq();
        // the gains the position-loop search starts from, at a high velocity gain
        for (const auto& [number, value] : std::vector<std::pair<int, double>>{
                 {1, 30000}, {296, 20000}, {295, 20000}, {298, 0}, {297, 0}, {10, 0}})
            n->Param(number)->Value()->setDblValue(value);
        n->Param(168)->Field(QStringLiteral("Disable Non-Linear Gains"))->setFieldVal(1);
        n->setEnableReq(true);
        advance(300);
        ASSERT_EQ(n->NodeState(), 3);
    }

    ResonanceResult stepResonanceCheck() {
        const double period = acq->SamplePeriodMs();
        const double timeBase = CaptureSetup::SweepTimeBaseMs(255, true, period);
        recs = singleCapture(n, acq, TorqueCommand, MonitorGain, 0, 0.0, timeBase,
                             [&] { n->StimGen()->StartStimulus(3, 50, 9000); });
        EXPECT_FALSE(CaptureSetup::IsFailedCapture(acq->TraceValid(1), recs));
        return ResonanceAnalysis::run({recs, MonitorGain, period, TorqueCommand, 8000, false, true, {}},
                                      traces);
    }

    netlib::PhysDriveObj* n = nullptr;
    netlib::DataAcq* acq = nullptr;
    std::vector<netlib::AcqSampleRec> recs;
    AnalysisTraces traces;
};

} // namespace

TEST_F(ResonanceOnSimulator, TwoMassLoadShowsItsClosedLoopLine) {
    load(netlib::sim::Scenario::load(QStringLiteral("resonance-250")));
    const auto r = stepResonanceCheck();
    EXPECT_EQ(traces.fftMag.size(), 2048u);
    // the torque's half-value time keeps the step itself out of the search
    EXPECT_GT(r.fLowHz, 100);
    EXPECT_LT(r.fLowHz, 250);
    EXPECT_GE(r.resonFreq, 250) << r.resonLvl << " dB";
    EXPECT_LE(r.resonFreq, 400) << r.resonLvl << " dB";
    EXPECT_GT(r.resonLvl, 3);
}

TEST_F(ResonanceOnSimulator, RigidLoadShowsNoLine) {
    load(netlib::sim::Scenario::builtIn());
    const auto r = stepResonanceCheck();
    EXPECT_EQ(traces.fftMag.size(), 2048u);
    EXPECT_FALSE(r.resonating);
    EXPECT_EQ(r.resonFreq, -1) << r.resonLvl << " dB";
    EXPECT_LT(r.resonLvl, 1);
    EXPECT_LT(r.resonLowLvl, 1);
}
