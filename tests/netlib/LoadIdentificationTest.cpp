// The shipped loads carry what the tuner's phases look for: measured through the
// library API alone (stimulus generator, monitor port, live acquisition and the
// project's FFT), each scenario's inertia, friction and resonance come out as
// the scenario file states them.

#include "NetFixture.h"

#include "halvane/foundation/FFT.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

using namespace halvane;

using netlib::AcqSampleRec;
using netlib::DataAcq;
using netlib::sim::MotorPlant;

namespace {

constexpr int kMeasuredVelocity = 3;
constexpr int kTorqueCommand = 7;

/// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

/// y less its least-squares parabola over x.
std::vector<double> lessParabola(const std::vector<double>& x, const std::vector<double>& y) {
    const double n = static_cast<double>(x.size());
    double mx = 0;
    for (double xi : x)
        mx += xi / n;
    // normal equations of y = c0 + c1 u + c2 u^2 with u = x - mean(x), solved by Cramer's rule
    double s[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};
    for (size_t i = 0; i < x.size(); ++i) {
        const double u = x[i] - mx;
        double p = 1;
        for (double& sk : s) {
            sk += p;
            p *= u;
        }
        r[0] += y[i];
        r[1] += y[i] * u;
        r[2] += y[i] * u * u;
    }
    using M = std::array<std::array<double, 3>, 3>;
    const M m = {{{s[0], s[1], s[2]}, {s[1], s[2], s[3]}, {s[2], s[3], s[4]}}};
    const auto det = [](const M& a) {
        return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
               a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
               a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    };
    double c[3];
    for (int k = 0; k < 3; ++k) {
        M mk = m;
        for (int i = 0; i < 3; ++i)
            mk[i][k] = r[i];
        c[k] = det(mk) / det(m);
    }
    std::vector<double> out(y.size());
    for (size_t i = 0; i < y.size(); ++i) {
        const double u = x[i] - mx;
        out[i] = y[i] - (c[0] + c[1] * u + c[2] * u * u);
    }
    return out;
}

struct Load {
    const char* scenario;
};

class LoadIdentification : public NetFixture, public ::testing::WithParamInterface<Load> {
protected:
    void SetUp() override {
        const auto scenario = netlib::sim::Scenario::load(QString::fromLatin1(GetParam().scenario));
        plant = scenario.hubs.at(0).nodes.at(0).plant; // the true values
        start(scenario);
        openOnline(QStringLiteral("3"));
        n = node(1);
        acq = n->Scope()->LiveAcq();
        rateHz = 1000.0 / acq->SamplePeriod();
        // A linear position loop that holds the shaft between the tests: the velocity loop's bandwidth
        // as for the default load where Kv allows, the position loop at a third of it.
        const double kv = std::min(65535.0, 20000.0 * plant.totalInertia() / 1e-4);
        const double g = plant.peakTorque() / plant.totalInertia() * plant.countsPerRad() / (rateHz * rateHz);
        const double velocityBandwidth = kv * g / 65536.0 * rateHz; // rad/s
        const double kp = std::round(velocityBandwidth / 3.0 * 262144.0 / rateHz);
        for (const auto& [number, value] : std::vector<std::pair<int, double>>{{1, kv},
                                                                               {296, kp},
                                                                               {295, kp},
                                                                               {298, std::round(kp / 400)},
                                                                               {297, std::round(kp / 400)},
                                                                               {10, 0},
                                                                               {7, 1000},
                                                                               {8, 600}})
            n->Param(number)->Value()->setDblValue(value);
        n->Param(168)->Field(QStringLiteral("Disable Non-Linear Gains"))->setFieldVal(1);
        n->setEnableReq(true);
        advance(300);
        ASSERT_EQ(n->NodeState(), 3);
    }

    /// Lets the position loop bring the shaft to rest.
    void settle() {
        n->StimGen()->Stop();
        for (int i = 0, still = 0; i < 60 && still < 5; ++i) {
            advance(100);
            n->VelocityParam()->Refresh();
            still = std::abs(n->VelocityParam()->raw()) < 20 ? still + 1 : 0;
        }
    }

    double shaftAngle() const {
        n->PositionParam()->Refresh();
        return n->PositionParam()->raw() / plant.countsPerRad();
    }

    /// One Single capture of variable / gain, triggered by start().
    std::vector<AcqSampleRec> capture(int variable, double gain, int source, double location,
                                      double timeBaseMs, const std::function<void()>& start) {
        return singleCapture(n, acq, variable, gain, source, location, timeBaseMs, start);
    }

    /// Values (variable units) of the records between from and to ms after the trigger.
    std::vector<double> window(const std::vector<AcqSampleRec>& recs, double gain, double fromMs, double toMs,
                               std::vector<double>* times = nullptr) const {
        std::vector<double> v;
        for (const auto& r : recs) {
            if (r.timeMs < fromMs || r.timeMs > toMs) continue;
            v.push_back(r.channel0 * gain);
            if (times) times->push_back(r.timeMs / 1000.0);
        }
        return v;
    }

    /// Mean acceleration (counts/s^2) of the shaft under a torque step of pct % from rest.
    double accelerationUnder(double pct) {
        const double gain = 400000;
        const auto recs =
            capture(kMeasuredVelocity, gain, 2, 0.1, 5, [&] { n->StimGen()->StartStimulus(2, pct, 200); });
        settle();
        std::vector<double> t;
        const auto v = window(recs, gain, 2.0, 42.0, &t);
        return slope(t, v);
    }

    netlib::PhysDriveObj* n = nullptr;
    DataAcq* acq = nullptr;
    MotorPlant plant;
    double rateHz = 8000;
};

TEST_P(LoadIdentification, InertiaFromTwoTorqueStepsMatchesTheScenario) {
    // Two steps in the same direction: friction and load torque cancel in the difference.
    // Both well above the breakaway torque of the stickiest load.
    const double a1 = accelerationUnder(40);
    const double a2 = accelerationUnder(30);
    const double torqueNm = 0.10 * plant.peakTorque();
    const double inertia = torqueNm / ((a1 - a2) / plant.countsPerRad());
    EXPECT_NEAR(inertia / plant.totalInertia(), 1.0, 0.10) << GetParam().scenario;
}

TEST_P(LoadIdentification, FrictionFromMovesBothWaysMatchesTheScenario) {
    const double speed = 20000; // counts/s
    const auto meanTorquePct = [&](double velocity) {
        const auto recs =
            capture(kTorqueCommand, 100, 2, 0.0, 80, [&] { n->Motion()->MoveDistance(velocity, 0, 0); });
        n->Motion()->NodeStop(65);
        settle();
        const auto v = window(recs, 100, 400.0, 800.0); // at speed, also behind the heaviest load
        double sum = 0;
        for (double x : v)
            sum += x;
        return sum / static_cast<double>(v.size());
    };
    n->Motion()->setMoveAccel(400000);
    const double forward = meanTorquePct(speed);
    const double backward = meanTorquePct(-speed);
    const double frictionNm = (forward - backward) / 2.0 / 100.0 * plant.peakTorque();
    const double trueNm = plant.coulombFriction + plant.viscousFriction * speed / plant.countsPerRad();
    EXPECT_NEAR(frictionNm / trueNm, 1.0, 0.15) << GetParam().scenario;
    // the mean of the two is the load torque the bias has to carry
    const double loadNm = (forward + backward) / 2.0 / 100.0 * plant.peakTorque();
    EXPECT_NEAR(loadNm, plant.loadTorque, 0.15 * std::max(plant.loadTorque, plant.coulombFriction))
        << GetParam().scenario;
}

TEST_P(LoadIdentification, ResonanceLineOfAnOpenLoopTorqueStepMatchesTheScenario) {
    // The shaft's velocity after a torque step rises along a line, bent a little by the viscous
    // friction, with the coupling's ring on it; the capture is judged from 4.5 ms on, when the
    // current has risen and the shaft has broken away.
    // Small enough that a position-dependent stiffness stays nearly constant over the capture, large
    // enough to break the shaft away.
    const double pct = plant.stiffnessVariation != 0 ? 15 : 40;
    // A stiff current loop (about 1 kHz) passes the step's edge on to the shaft, so the coupling is
    // struck rather than wound up slowly: the ring stands well above the encoder's resolution.
    n->Param(7)->Value()->setDblValue(3000);
    n->Param(8)->Value()->setDblValue(1800);
    const double gain = 400000;
    const double before = shaftAngle();
    const auto recs =
        capture(kMeasuredVelocity, gain, 2, 0.1, 4, [&] { n->StimGen()->StartStimulus(2, pct, 200); });
    const double after = shaftAngle();
    settle();
    std::vector<double> t;
    const auto v = window(recs, gain, 4.5, 34.5, &t);
    ASSERT_GT(v.size(), 100u);
    const std::vector<double> ring = lessParabola(t, v);
    double peakAbs = 1;
    for (double r : ring)
        peakAbs = std::max(peakAbs, std::abs(r));
    std::vector<AcqSampleRec> series(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        series[i].channel0 = static_cast<float>(ring[i] / peakAbs);
    std::vector<double> spectrum;
    const int points = 8192;
    FFT::fftMagnitude(series, 0, points - 1, spectrum);
    const double binHz = rateHz / points;
    size_t best = 0;
    for (size_t k = static_cast<size_t>(100 / binHz); k < static_cast<size_t>(2000 / binHz); ++k)
        if (spectrum[k] > spectrum[best]) best = k;
    const double foundHz = static_cast<double>(best) * binHz;

    double expectedHz = plant.resonanceHz();
    if (plant.stiffnessVariation != 0) {
        // the stiffness where the shaft was on (time) average: a third of the way under constant acceleration
        const double theta = before + (after - before) / 3.0;
        expectedHz *= std::sqrt(1.0 + plant.stiffnessVariation * std::sin(theta / plant.stiffnessPeriodRevs));
    }
    if (expectedHz == 0) {
        // a rigid load: no line stands out of the spectrum (a coupling's line stands 25 to 40
        // times above the spectrum's mean, what is left of a rigid load's step at most about 6)
        double sum = 0;
        for (size_t k = 1; k < spectrum.size() / 2; ++k)
            sum += spectrum[k];
        EXPECT_LT(spectrum[best], 10 * sum / static_cast<double>(spectrum.size() / 2 - 1))
            << GetParam().scenario;
        return;
    }
    EXPECT_NEAR(foundHz / expectedHz, 1.0, 0.05) << GetParam().scenario << " found " << foundHz;
}

INSTANTIATE_TEST_SUITE_P(ShippedLoads, LoadIdentification,
                         ::testing::Values(Load{"inertia-mismatch"}, Load{"resonance-250"},
                                           Load{"resonance-700"}, Load{"varying-stiffness"},
                                           Load{"high-friction"}),
                         [](const auto& info) {
                             std::string name = info.param.scenario;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace

namespace {

class DisabledMotor : public NetFixture, public ::testing::WithParamInterface<const char*> {};

TEST_P(DisabledMotor, StandsStillFromTheStart) {
    // A load hanging on its coupling starts at rest: the coupling already carries the load torque,
    // so nothing kicks the shaft loose before the motor is first enabled.
    const QString name = QString::fromLatin1(GetParam());
    start(name.isEmpty() ? netlib::sim::Scenario::builtIn() : netlib::sim::Scenario::load(name));
    openOnline(QStringLiteral("3"));
    netlib::PhysDriveObj* n = node(1);
    netlib::ValueObj* posn = n->Param(68);
    posn->Refresh();
    const double before = posn->Value()->DblValue();
    advance(2000);
    posn->Refresh();
    EXPECT_NEAR(posn->Value()->DblValue(), before, 1) << GetParam();
}

TEST_P(DisabledMotor, ComesToRestAndStaysThereHoweverItIsDisabled) {
    // Every load hangs on its shaft (its load torque is above the sliding friction): disabled, the
    // holding brake keeps it, at rest, after a fast move cut short and after a long move whose
    // enable request goes off. A rotary axis has no end to fall to.
    const QString name = QString::fromLatin1(GetParam());
    start(name.isEmpty() ? netlib::sim::Scenario::builtIn() : netlib::sim::Scenario::load(name));
    openOnline(QStringLiteral("3"));
    netlib::PhysDriveObj* n = node(1);
    auto position = [&] {
        n->Param(68)->Refresh();
        return n->Param(68)->Value()->DblValue();
    };
    auto expectAtRest = [&](const char* how) {
        advance(500); // the shaft comes to rest
        const double p0 = position();
        advance(3000);
        EXPECT_NEAR(position(), p0, 2) << how << " on " << GetParam();
    };
    expectAtRest("disabled from the start");

    struct Case {
        const char* how;
        double velocity; ///< counts/s of the move that is running when the motor is disabled
        bool positional; ///< a long positional move rather than a velocity move
    };
    const Case cases[] = {
        {"disabled at full speed", 100000, false},
        {"disabled at full speed the other way", -100000, false},
        {"enable request off during a long move", 20000, true},
    };
    for (const Case& c : cases) {
        n->setEnableReq(true);
        advance(300);
        ASSERT_EQ(n->NodeState(), 3) << c.how;
        netlib::MotionObj* m = n->Motion();
        m->setMoveAccel(1'000'000);
        if (c.positional) {
            m->setMoveSetting2(c.velocity);
            m->MovePosn(10'000'000, 1);
        } else {
            m->MoveVelocity(c.velocity);
        }
        advance(400);
        n->setEnableReq(false);
        expectAtRest(c.how);
    }
}

INSTANTIATE_TEST_SUITE_P(ShippedLoads, DisabledMotor,
                         ::testing::Values("", "inertia-mismatch", "resonance-250", "resonance-700",
                                           "varying-stiffness", "high-friction"),
                         [](const auto& info) {
                             std::string name = info.param;
                             if (name.empty()) name = "builtIn";
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

} // namespace
