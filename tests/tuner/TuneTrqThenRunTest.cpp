// Tune Trq on a tuned motor, and then a full run started as the wizard starts it (every
// phase, the steps before and after tuning among them; the journal of the user's values,
// the area page's start gains, Run). The step with the gains from before tuning holds the
// gains Tune Trq left (Kip 10), which cannot hold it: that step gives up at once; the tuning that follows starts from the torque table's
// first row and completes. Operating modes 8 and 20, the built-in load and high-friction;
// every writable parameter compared where the run ends.

#include "TunerFixture.h"
#include "support/WritableParams.h"

#include "halvane/tuner/PhaseInfo.h"
#include "halvane/tuner/TuneResult.h"
#include "halvane/tuner/TunerOptions.h"

#include <algorithm>
#include <cmath>

#include <ostream>
#include <set>

namespace {

struct Start {
    const char* name;
    const char* scenario; ///< "built-in" or a file of resources/scenarios
    int mode;             ///< operating mode (P171's field)
};
void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

const Start kStarts[] = {
    {"BuiltInMode8", "built-in", 8},
    {"BuiltInMode20", "built-in", 20},
    {"HighFrictionMode8", "high-friction", 8},
    {"HighFrictionMode20", "high-friction", 20},
};

/// Every gain a run writes.
const std::set<int> kGains = {1, 4, 5, 6, 7, 8, 10, 49, 295, 296, 297, 298, 354};

class TuneTrqThenRun : public tunertest::TunerFixture, public ::testing::WithParamInterface<Start> {
protected:
    /// The step with the gains before tuning: how long it took (ms of the motor's time) and how far
    /// the shaft went from where the step began (counts).
    double beforeMs = 0, beforeSwing = 0;
    /// A run as the wizard starts it, to its end; the torque gains when KV_KP began.
    std::vector<double> wizardRun() {
        for (const halvane::PhaseInfo* p : halvane::tuningPhaseInfos())
            if (p->option) tuner->options().*(p->option) = true;
        tuner->options().Defer0OSTuning = true;
        tuner->SaveTuning();
        tuner->SetInitGains();
        ticks(2);
        tuner->StartTuning();
        std::vector<double> atKvKp;
        double beforeStart = -1, beforePosn = 0;
        beforeMs = beforeSwing = 0;
        EXPECT_TRUE(runUntil(
            [&] {
                if (tuner->TuneStateEnumStr().startsWith(QLatin1String("STEP_BEFORE"))) {
                    if (beforeStart < 0) {
                        beforeStart = clock.clock.nowMs();
                        beforePosn = value(68);
                    }
                    beforeMs = clock.clock.nowMs() - beforeStart;
                    beforeSwing = std::max(beforeSwing, std::abs(value(68) - beforePosn));
                }
                if (atKvKp.empty() && tuner->TuneStateEnumStr().startsWith(QLatin1String("KV_KP")))
                    atKvKp = {value(7), value(8), value(354)};
                return ended();
            },
            3'000'000))
            << tuner->TuneStateEnumStr().toStdString();
        ticks(5);
        return atKvKp;
    }
};

TEST_P(TuneTrqThenRun, TheRunTunesFromTheTablesFirstRowAndCompletes) {
    const Start& s = GetParam();
    const QString scenario = QLatin1String(s.scenario);
    start(scenario == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                : netlib::sim::Scenario::load(scenario));
    setStroke(-8000, 8000);
    param(171)->Field(QStringLiteral("Operational Mode"))->setFieldVal(s.mode);
    ticks(2);
    // A tuned motor: a run completed, the motor disabled on the wizard's last page.
    wizardRun();
    ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
    EXPECT_TRUE(tuner->lastResult().before.taken) << "the default gains hold their step; "
                                                  << tuner->lastResult().beforeFailure.toStdString();
    node()->setEnableReq(false);
    ticks(4);
    const std::vector<double> firstRow = {value(7), value(8), value(354)};

    tuner->TuneTrq();
    ASSERT_TRUE(runUntil([&] { return ended(); }, 600000)) << tuner->TuneStateEnumStr().toStdString();
    ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
    ASSERT_LE(value(7), 10) << "Tune Trq leaves the table's last row";
    // The travel around where the torque wave left the shaft, as the wizard's area page sets it.
    setStroke(value(68) - 8000, value(68) + 8000);
    ticks(4);

    const std::map<int, QString> before = testsupport::writableParams(*sim());
    EXPECT_EQ(wizardRun(), firstRow) << "KV_KP tunes from the table's first row";
    EXPECT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
    // Kip 10 cannot hold the step: the step before gives up within a fraction of a second, the
    // shaft within two steps (667 counts) of where it began.
    const halvane::TuneResult& r = tuner->lastResult();
    EXPECT_FALSE(r.before.taken);
    EXPECT_TRUE(r.beforeFailure.startsWith(QLatin1String("its RMS level rose from "))) << r.beforeFailure.toStdString();
    EXPECT_LT(beforeMs, 1000) << r.beforeFailure.toStdString();
    EXPECT_LE(beforeSwing, 2 * 667) << r.beforeFailure.toStdString();
    EXPECT_TRUE(r.after.taken);
    node()->setEnableReq(false); // the wizard's last page
    ticks(4);
    testsupport::expectAllBackAsBefore(*sim(), before, testsupport::writableParams(*sim()),
                                       testsupport::completedRun(kGains));
}

INSTANTIATE_TEST_SUITE_P(Starts, TuneTrqThenRun, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<Start>& info) { return info.param.name; });

} // namespace
