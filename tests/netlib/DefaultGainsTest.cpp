// Every shipped motor at its factory gains (the parameter table's defaults, the
// scenario's load), measured through the library API alone: it holds still
// after a move, its velocity readout stays at rest, and a 30 degree position step
// (667 counts) neither saturates the torque nor rings.

#include "NetFixture.h"

#include "netlib/api/DataAcq.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kPositionError = 27;
constexpr double kStep = 667; // 30 degrees of 8000 counts

class DefaultGains : public NetFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        const QString name = QString::fromLatin1(GetParam());
        start(name.isEmpty() ? netlib::sim::Scenario::builtIn() : netlib::sim::Scenario::load(name));
        openOnline(QStringLiteral("3"));
        n = node(1);
        n->setEnableReq(true);
        advance(1000); // enabled, and the servo has taken up the load
        ASSERT_EQ(n->NodeState(), 3);
    }
    double read(int number) {
        n->Param(number)->Refresh();
        return n->Param(number)->Value()->DblValue();
    }

    netlib::PhysDriveObj* n = nullptr;
};

} // namespace

TEST_P(DefaultGains, StepsWithOneOvershootThenHoldStill) {
    const double from = read(67); // the commanded position the step starts from
    netlib::DataAcq* acq = n->Scope()->LiveAcq();
    const auto recs = singleCapture(n, acq, kPositionError, kStep * 4 / 3, 2, 0.1, 40,
                                    [&] { n->StimGen()->StartStimulus(3, kStep, 9000); });
    ASSERT_GT(recs.size(), 3000u);

    int saturated = 0;
    int overshoots = 0;
    bool beyond = false;
    double deepest = 0;
    for (const netlib::AcqSampleRec& r : recs) {
        if (r.driveState == 2 || r.driveState == 3 || r.driveState == 4 || r.driveState == 6) ++saturated;
        const double error = r.channel0 * kStep * 4 / 3; // command minus position
        deepest = std::min(deepest, error);
        if (error < -5 && !beyond) ++overshoots;
        beyond = error < -5 ? true : (error > 0 ? false : beyond);
    }
    EXPECT_EQ(saturated, 0) << "the torque saturates on a 30 degree step";
    EXPECT_LE(overshoots, 1) << "the step rings";
    EXPECT_LT(-deepest, 0.15 * kStep) << "overshoot in counts";

    // At rest: the position stays within a few counts of the target, and the velocity
    // readout shows the rest.
    advance(1000);
    double lo = 1e18, hi = -1e18, fastest = 0;
    for (int i = 0; i < 40; ++i) {
        advance(50);
        lo = std::min(lo, read(68));
        hi = std::max(hi, read(68));
        fastest = std::max(fastest, std::abs(read(70)));
    }
    EXPECT_LE(hi - lo, 2) << "the motor hunts";
    EXPECT_NEAR((lo + hi) / 2 - from, kStep, 6);
    EXPECT_LT(fastest, 50) << "velocity readout at rest";
}

INSTANTIATE_TEST_SUITE_P(ShippedMotors, DefaultGains,
                         ::testing::Values("", "inertia-mismatch", "resonance-250", "resonance-700",
                                           "varying-stiffness", "high-friction"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             QString name = QString::fromLatin1(info.param);
                             if (name.isEmpty()) name = QStringLiteral("builtIn");
                             return name.replace(QLatin1Char('-'), QLatin1Char('_')).toStdString();
                         });
