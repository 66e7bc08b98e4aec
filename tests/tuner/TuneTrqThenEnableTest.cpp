// Tune Trq and then the motor enabled by the user: the one-shot leaves the node on the
// torque table's last row (Kip 10), and those gains must hold the motor still with the
// velocity and position loops it already had. A table over the state before: the
// node's default gains, a completed full run, a tuned motor with a stiffer velocity
// loop (one the table's first row holds), operating modes 8 and 20, the built-in load
// and high-friction.

#include "TunerFixture.h"

#include "netlib/api/FieldObj.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace {

struct StartState {
    const char* name;
    const char* scenario; ///< "built-in" or a file of resources/scenarios
    bool tuned;           ///< a full run completed before Tune Trq
    double kv;            ///< the user's velocity gain after the run (0: the run's or the default)
    int mode;             ///< operating mode (P171's field)
    double maxMoved = 4;  ///< counts the shaft may move while held
};
void PrintTo(const StartState& s, std::ostream* os) { *os << s.name; }

const StartState kStates[] = {
    {"DefaultGainsMode20", "built-in", false, 0, 20},
    {"DefaultGainsMode8", "built-in", false, 0, 8},
    {"TunedMode8", "built-in", true, 0, 8},
    {"TunedMode20", "built-in", true, 0, 20},
    {"TunedKv40000Mode8", "built-in", true, 40000, 8},
    {"TunedKv65535Mode20", "built-in", true, 65535, 20},
    // Held by Kip 10 this load's static friction makes the shaft stick and slip by up to 8 counts
    // (at Kv 10000, where its run ends); the first row holds it within 0.
    {"HighFrictionTunedMode8", "high-friction", true, 0, 8, 10},
};

class TuneTrqThenEnable : public tunertest::TunerFixture, public ::testing::WithParamInterface<StartState> {
protected:
    /// The motor enabled: after a second for the loop to take the load, how far the shaft moves
    /// over the next two seconds (counts) and the highest RMS level (% of the continuous current).
    std::pair<double, double> enabledHold() {
        node()->setEnableReq(true);
        EXPECT_TRUE(runUntil([&] { return node()->IsEnabled(); }, 2000));
        ticks(20);
        const double held = value(68);
        double moved = 0, rms = 0;
        for (int i = 0; i < 40; ++i) {
            ticks();
            moved = std::max(moved, std::abs(value(68) - held));
            rms = std::max(rms, value(71));
        }
        node()->setEnableReq(false);
        ticks(4);
        return {moved, rms};
    }
};

TEST_P(TuneTrqThenEnable, TheKeptTorqueGainsHoldTheEnabledMotorStill) {
    const StartState& s = GetParam();
    const QString scenario = QLatin1String(s.scenario);
    start(scenario == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                : netlib::sim::Scenario::load(scenario));
    setStroke(-8000, 8000);
    param(171)->Field(QStringLiteral("Operational Mode"))->setFieldVal(s.mode);
    if (s.tuned) {
        tuner->StartTuning();
        ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 3'000'000));
        ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
        node()->setEnableReq(false);
        ticks(4);
    }
    if (s.kv > 0) param(1)->Value()->setDblValue(s.kv);
    // the loop as it stands holds the motor still
    const auto [movedBefore, rmsBefore] = enabledHold();
    ASSERT_LE(movedBefore, 4);

    tuner->TuneTrq();
    ASSERT_TRUE(runUntil([&] { return tuner->RunState() != 1; }, 600000)) << tuner->TuneStateEnumStr().toStdString();
    ASSERT_EQ(tuner->RunState(), 2) << tuner->stopReason().toStdString();
    EXPECT_LE(value(7), 10) << "the node keeps the table's last row";

    const auto [moved, rms] = enabledHold();
    const std::string figures = QStringLiteral("Kv %1, Kip %2 Kii %3 Kr %4: moved %5 counts, RMS %6 % (before: %7, %8 %)")
                                    .arg(value(1)).arg(value(7)).arg(value(8)).arg(value(354))
                                    .arg(moved).arg(rms).arg(movedBefore).arg(rmsBefore)
                                    .toStdString();
    RecordProperty("figures", figures);
    EXPECT_FALSE(node()->AlertPresent()) << figures;
    EXPECT_LE(moved, s.maxMoved) << "the shaft holds its position; " << figures;
    EXPECT_LT(rms, 100) << "no current beyond holding the load; " << figures;
}

INSTANTIATE_TEST_SUITE_P(StartStates, TuneTrqThenEnable, ::testing::ValuesIn(kStates),
                         [](const ::testing::TestParamInfo<StartState>& info) { return info.param.name; });

} // namespace
