// The calibrations' arithmetic without a motor: the spectrum length and target
// bucket, the rotation speed, the phase grids and the parabolic best phase, the
// amplitude search, and the RO run speed, first estimate, bad runs, scaled mean,
// speed ladder and secant search.
#include "halvane/tuning/calibration/CalibrationSteps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace halvane::calib;

TEST(CalibrationSteps, TheSpectrumTakesThePowerOfTwoNearestTheLastSampleIndex) {
    const struct {
        long u;
        int n;
    } cases[] = {{0, 0},         {-3, 0},        {1, 1},         {3, 4}, // 4 - 3 = 3 - 2: a tie goes up
                 {511, 512},     {700, 512},     {767, 512},     {768, 1024},    {1040, 1024},
                 {16384, 16384}, {24575, 16384}, {24576, 16384}, {100000, 16384}};
    for (const auto& c : cases)
        EXPECT_EQ(fftLength(c.u), c.n) << c.u;
}

TEST(CalibrationSteps, TheTargetBucketAndItsWidth) {
    // P14 8000: maximum frequency 4000 Hz; a 130 ms sweep gives the last index 1040.
    EXPECT_NEAR(bucketWidth(4000, 1040), 3.84615, 1e-5);
    EXPECT_EQ(bucketWidth(4000, 0), 0.0);
    const double w = 4.0;
    const struct {
        double target;
        std::optional<long> bucket;
    } cases[] = {{46.9667, 12}, {10.0, 2}, {14.0, 4}, {1.9, 0}, {2.0, 0}, {2.1, 1}, {0.0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(targetBucket(c.target, w), c.bucket) << c.target;
    EXPECT_EQ(targetBucket(10, 0), std::nullopt);
    EXPECT_EQ(targetBucket(std::numeric_limits<double>::quiet_NaN(), w), std::nullopt);

    EXPECT_EQ(timeBaseMs(8000), 13);
    EXPECT_EQ(timeBaseMs(16000), 7);
    EXPECT_EQ(timeBaseMs(0), 0);
    // Axis A: the speed limit (50 rev/s) is below the voltage speed (75 rev/s), cut to 6 buckets of 7.83 Hz.
    ASSERT_TRUE(rotationFrequency(48, 8, 533333, 8000, 8000));
    EXPECT_NEAR(*rotationFrequency(48, 8, 533333, 8000, 8000), 6 * 4000.0 / 511, 1e-9);
    EXPECT_NEAR(*rotationFrequency(24, 8, 533333, 8000, 8000), 4 * 4000.0 / 511, 1e-9); // 37.5 rev/s
    EXPECT_EQ(*rotationFrequency(48, 8, 100, 8000, 8000), 0.0);                         // below one bucket
    EXPECT_EQ(rotationFrequency(48, 0, 533333, 8000, 8000), std::nullopt);
    EXPECT_EQ(rotationFrequency(48, 8, 533333, 0, 8000), std::nullopt);
    EXPECT_EQ(rotationFrequency(48, 8, 533333, 8000, 0), std::nullopt);
}

TEST(CalibrationSteps, PhaseGridsAndTheirWrapIntoOneRevolution) {
    const PhaseGrid coarse = PhaseGrid::coarse(6000);
    ASSERT_EQ(coarse.count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(coarse.phaseOf(i), 1000.0 * i);
    const PhaseGrid fine = PhaseGrid::fine(coarse, 3000);
    EXPECT_EQ(fine.count, 8);
    EXPECT_DOUBLE_EQ(fine.step, 250);
    EXPECT_DOUBLE_EQ(fine.start, 2000);
    EXPECT_DOUBLE_EQ(fine.phaseOf(7), 3750);
    // A fine grid around the first coarse point starts below 0: the node is given the same phase in 0..P18.
    EXPECT_DOUBLE_EQ(PhaseGrid::fine(coarse, 0).start, -1000);
    const struct {
        double phase, wrapped;
    } wraps[] = {{-1000, 5000}, {6000, 0}, {6250, 250}, {5999.5, 5999.5}, {0, 0}, {-6000, 0}};
    for (const auto& w : wraps)
        EXPECT_DOUBLE_EQ(wrapPhase(w.phase, 6000), w.wrapped) << w.phase;
    EXPECT_DOUBLE_EQ(wrapPhase(-5, 0), -5);
}

TEST(CalibrationSteps, TheBestPhaseFollowsTheParabolaButNotPastEitherEnd) {
    const PhaseGrid g{100, 10, 6};
    auto sums = [](double minAt) {
        std::vector<double> s;
        for (int i = 0; i < 6; ++i)
            s.push_back((i - minAt) * (i - minAt) + 1);
        return s;
    };
    EXPECT_NEAR(bestPhase(sums(2.3), g), 123, 1e-9); // the parabola's own minimum
    EXPECT_NEAR(bestPhase(sums(3.0), g), 130, 1e-9); // on a point
    EXPECT_DOUBLE_EQ(bestPhase(sums(-0.4), g), 100); // at the first point: no move
    EXPECT_DOUBLE_EQ(bestPhase(sums(5.4), g), 150);  // at the last point: no move
    EXPECT_DOUBLE_EQ(bestPhase({3, 1, 1, 2, 5, 6}, g),
                     100 + 10 * (1 + (3 - 1) * 0.5 / (1 + 3 - 2))); // first of equals
    EXPECT_DOUBLE_EQ(bestPhase({2, 2, 2, 2, 2, 2}, g), 100);
}

TEST(CalibrationSteps, TheAmplitudeSearchDoublesThenHalvesTheBracket) {
    // Each sum is |a - best| for a true amplitude; the search tries these, in this order.
    const struct {
        int truth;
        std::vector<int> tried;
    } cases[] = {
        {6, {0, 4, 8, 6, 7, 5}},
        {20, {0, 4, 8, 16, 32, 24, 20, 22, 18, 21, 19}},
        {8, {0, 4, 8, 16, 12, 10, 6, 9, 7}},
        {13, {0, 4, 8, 16, 32, 24, 20, 12, 14, 10, 13}},
        {0, {0, 4, 2, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.truth);
        AmplitudeSearch s;
        std::vector<int> tried;
        int a = 0;
        while (!s.done() && tried.size() < 30) {
            tried.push_back(a);
            a = s.next(a, std::abs(a - c.truth));
        }
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(a, c.truth) << "the last capture is made at the best amplitude";
    }
    // 12 passes, 13 is "Runout too high".
    EXPECT_FALSE(12.0 > kMaxRunout);
    EXPECT_TRUE(13.0 > kMaxRunout);
}

TEST(CalibrationSteps, RoRunsTheirSpeedDistanceAndFirstEstimate) {
    ASSERT_TRUE(roRunSpeed(48, 0.25, 8, 533333, 8000));
    EXPECT_DOUBLE_EQ(*roRunSpeed(48, 0.25, 8, 533333, 8000), 25);   // the bus-voltage speed
    EXPECT_NEAR(*roRunSpeed(480, 0.25, 8, 533333, 8000), 50, 1e-4); // the speed limit
    EXPECT_EQ(roRunSpeed(48, 0.25, 0, 533333, 8000), std::nullopt);
    EXPECT_EQ(roRunSpeed(48, 0.25, 8, 533333, 0), std::nullopt);
    EXPECT_DOUBLE_EQ(roMoveDistance(100, 8, 200000), 118400);
    EXPECT_DOUBLE_EQ(roMoveDistance(100, 8, 0.001), 1);

    // k = 2 x 8000 / 8 = 2000 counts per electrical cycle.
    const struct {
        double p33, p112, p165;
        double ro;
    } cases[] = {
        {43, 0, 0, 43},
        {403, 0, 0, 43}, // reduced by 360
        {-317, 0, 0, -317},
        {43, 4000, 0, 43 - 720}, // the sign of n is kept
        {42.5, 0, 0, 42},
        {43.5, 0, 0, 44},                        // halves to even
        {100, 8000 + 2000, 8000, 100 - 360 + 0}, // one electrical cycle past the index
    };
    for (const auto& c : cases) {
        const std::optional<double> ro = roFirstEstimate(c.p33, c.p112, c.p165, 8000, 8);
        ASSERT_TRUE(ro) << c.p33;
        EXPECT_DOUBLE_EQ(*ro, std::fmod(c.ro, 360.0)) << c.p33 << " " << c.p112;
    }
    EXPECT_EQ(roFirstEstimate(43, 0, 0, 8000, 0), std::nullopt);
    EXPECT_EQ(roFirstEstimate(43, 0, 0, 0, 8), std::nullopt);
}

TEST(CalibrationSteps, BadRunsScaledMeansAndTheSpeedLadder) {
    auto recs = [](std::initializer_list<int> states) {
        std::vector<netlib::AcqSampleRec> v;
        for (int s : states) {
            netlib::AcqSampleRec r;
            r.driveState = s;
            v.push_back(r);
        }
        return v;
    };
    EXPECT_TRUE(badSampleRun(recs({5, 2, 3, 4, 6, 5})));
    EXPECT_TRUE(badSampleRun(recs({6, 6, 6, 6})));
    EXPECT_FALSE(badSampleRun(recs({5, 2, 3, 4, 5, 2, 3, 4})));  // three, then another three
    EXPECT_FALSE(badSampleRun(recs({2, 3, 5, 4, 6, 13, 8, 9}))); // other codes break the run
    EXPECT_FALSE(badSampleRun({}));

    std::vector<netlib::AcqSampleRec> v(4);
    const float values[] = {0.1f, 0.2f, 0.3f, 0.6f};
    for (int i = 0; i < 4; ++i)
        v[static_cast<std::size_t>(i)].channel0 = values[i];
    EXPECT_NEAR(meanScaled(v, 0, 3, 100), 30, 1e-5);
    EXPECT_NEAR(meanScaled(v, 1, 2, 100), 25, 1e-5);
    EXPECT_EQ(meanScaled(v, 2, 1, 100), 0);
    EXPECT_EQ(meanScaled({}, 0, -1, 100), 0);

    std::vector<double> ladder{kFirstSpeedFraction};
    while (ladder.back() > kLastSpeedFraction)
        ladder.push_back(nextSpeedFraction(ladder.back()));
    EXPECT_EQ(ladder, (std::vector<double>{0.25, 0.125, 0.0625, 0.05}));

    EXPECT_NEAR(plannedMoveSeconds(8000, 200000, 500000), 2 * std::sqrt(8000 / 500000.0), 1e-12);
    EXPECT_NEAR(plannedMoveSeconds(118400, 200000, 500000), 118400 / 200000.0 + 0.4, 1e-12);
    EXPECT_TRUE(std::isinf(plannedMoveSeconds(100, 0, 500000)));
}

TEST(CalibrationSteps, TheRoSearchProbesFiveThenFollowsTheSecant) {
    // The first probe goes up when the forward mean is below the backward mean.
    for (const auto& [diff, next] : {std::pair{-10.0, 48.0}, {10.0, 38.0}, {0.0, 38.0}}) {
        ROSearch s;
        s.restart(43);
        const auto st = s.step(43, diff);
        ASSERT_TRUE(st);
        EXPECT_DOUBLE_EQ(st->newRO, next) << diff;
        EXPECT_FALSE(st->converged);
        EXPECT_DOUBLE_EQ(s.stepBound(), 5);
    }
    // A difference of 100 sin(37 - RO): the secant through (43, d) and (48, d) reaches 37.
    auto d = [](double ro) { return 100 * std::sin((37 - ro) * M_PI / 180); };
    ROSearch s;
    s.restart(43);
    auto st = s.step(43, d(43));
    st = s.step(st->newRO, d(48));
    ASSERT_TRUE(st);
    EXPECT_NEAR(st->newRO, 37, 0.2);
    EXPECT_DOUBLE_EQ(s.referenceRO(), 43) << "43 stays the reference: it is nearer zero than 48";
    EXPECT_NEAR(s.stepBound(), 6, 0.2);
    const double third = st->newRO;
    st = s.step(third, d(third));
    ASSERT_TRUE(st);
    EXPECT_DOUBLE_EQ(s.referenceRO(), third) << "the better point becomes the reference";
    EXPECT_TRUE(st->converged);
    EXPECT_NEAR(st->newRO, 37, 0.01);

    // A secant step beyond the first accepted step ends the search at the reference.
    ROSearch b;
    b.restart(10);
    b.step(10, -1);      // -> 15
    st = b.step(15, -2); // -> 5, reference (10, -1), bound 5
    ASSERT_TRUE(st);
    EXPECT_DOUBLE_EQ(st->newRO, 5);
    st = b.step(5, -1.5); // the secant says 20: 10 away from 10
    ASSERT_TRUE(st);
    EXPECT_DOUBLE_EQ(st->newRO, 10);
    EXPECT_TRUE(st->converged);
    EXPECT_DOUBLE_EQ(b.stepBound(), 0);

    // A step of more than 30 is cut to 30, on its side.
    ROSearch c;
    c.restart(0);
    c.step(0, -1);        // -> 5
    st = c.step(5, -1.1); // the secant says -50
    ASSERT_TRUE(st);
    EXPECT_DOUBLE_EQ(st->newRO, -30);
    EXPECT_FALSE(st->converged);

    // Equal differences at two points have no zero.
    ROSearch e;
    e.restart(0);
    e.step(0, -1);
    EXPECT_EQ(e.step(5, -1), std::nullopt);
}

TEST(CalibrationSteps, TheWindowsStatusLine) {
    EXPECT_EQ(statusText(Running, QString()).toStdString(), "Running...");
    EXPECT_EQ(statusText(Finished, QString()).toStdString(), "Finished");
    EXPECT_EQ(statusText(Aborted, QString()).toStdString(), "Aborted");
    EXPECT_EQ(statusText(Failed, QStringLiteral("Runout too high")).toStdString(), "Runout too high");
    EXPECT_EQ(statusText(Failed, QString()).toStdString(), "Failed");

    StatusLine line;
    EXPECT_EQ(line.text(false, Finished, QString()).toStdString(), "") << "before Configure";
    line.configured();
    EXPECT_EQ(line.text(false, Finished, QString()).toStdString(), "")
        << "a start refused, told by its message";
    EXPECT_EQ(line.text(true, Running, QString()).toStdString(), "Running...");
    EXPECT_EQ(line.text(false, Finished, QString()).toStdString(), "Finished");
    // A later failure of the idle procedure (a pulled cable) does not rewrite how the run ended.
    EXPECT_EQ(line.text(false, Failed, QStringLiteral("RO setup failed")).toStdString(), "Finished");
    line.configured();
    EXPECT_EQ(line.text(false, Failed, QStringLiteral("The motor does not answer")).toStdString(),
              "The motor does not answer");
}
