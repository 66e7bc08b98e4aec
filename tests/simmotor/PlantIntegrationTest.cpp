// The plant's integration step follows its stiffest spring: a coupling that rings
// up to just under half the servo rate stays stable at every servo rate.

#include "MotorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using netlib::sim::MotorPlant;
using netlib::sim::SimMotor;

TEST(PlantIntegration, CouplingsUpToHalfTheServoRateStayStable) {
    const struct {
        double rateHz;
        double resonanceHz;
    } cases[] = {{8000, 250}, {8000, 3900}, {16000, 700}, {16000, 7800}};
    for (const auto& c : cases) {
        MotorPlant p;
        p.setResonanceHz(c.resonanceHz);
        SimMotor m(p);
        m.setParam(14, c.rateHz);
        m.setParam(1, 2000);
        m.setEnableRequest(true);
        m.advance(100);
        ASSERT_TRUE(m.isEnabled());
        // an open-loop torque step: the shaft speeds up along a line with the coupling's ring on it
        ASSERT_TRUE(m.stimGen().startStimulus(2, 20, 10000));
        const int n = 2048;
        std::vector<double> v(n);
        for (int i = 0; i < n; ++i) {
            m.step();
            v[i] = m.monitorVariable(3);
            ASSERT_TRUE(std::isfinite(v[i]) && std::isfinite(m.positionFine()))
                << c.rateHz << " " << c.resonanceHz << " sample " << i;
        }
        // the sample-to-sample change keeps the ring and drops the slow rise (back EMF bends it)
        double early = 0, late = 0;
        for (int i = 0; i + 1 < n; ++i) {
            const double d = v[i + 1] - v[i];
            (i < n / 4 ? early : late) = std::max(i < n / 4 ? early : late, std::abs(d));
        }
        // the shaft speeds up, and a ring that the integration cannot carry would grow without bound;
        // a stable one decays, down to the velocity's quantisation (rate / 16 counts/s per sample)
        EXPECT_GT(v[n - 1], 10000) << c.rateHz << " " << c.resonanceHz;
        EXPECT_LE(late, std::max(early, 2 * c.rateHz / 16)) << c.rateHz << " " << c.resonanceHz;
    }
}
