// The index and hall references the motor latches (P165 the index position, P112 the
// last hall edge, P33 its angle): each crossing latches in the sample in which the shaft
// crosses it, whether the shaft creeps over an edge, stands at it, turns back or jumps
// several edges at once.

#include "netlib/sim/motor/SimMotor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using netlib::sim::MotorPlant;
using netlib::sim::SimMotor;

namespace {

/// What a shaft walked from 0 to a position should have latched: the last index mark and hall
/// edge it crossed (worked out from the shaft's position alone, sample by sample).
struct Expected {
    MotorPlant plant;
    long long rev = 0, sector = 0;
    double index = 0, hallPos = 0, hallAngle = 0;

    double degPerCount() const { return 360.0 * plant.poles / (2.0 * plant.countsPerRev); }
    long long revAt(double counts) const { return static_cast<long long>(std::floor(counts / plant.countsPerRev)); }
    long long sectorAt(double counts) const {
        return static_cast<long long>(std::floor((counts * degPerCount() + plant.commutationOffsetDeg) / 60.0));
    }
    void follow(double counts) {
        const long long r = revAt(counts), s = sectorAt(counts);
        if (r != rev) index = std::floor(static_cast<double>(std::max(r, rev)) * plant.countsPerRev);
        if (s != sector) {
            const double edge = static_cast<double>(std::max(s, sector)) * 60.0;
            hallPos = std::floor((edge - plant.commutationOffsetDeg) * (2.0 * plant.countsPerRev / plant.poles) / 360.0);
            hallAngle = std::fmod(std::fmod(edge, 360.0) + 360.0, 360.0) + plant.hallMisalignDeg;
        }
        rev = r;
        sector = s;
    }
    /// The shaft (known to 1/256 count) is clear of every edge.
    bool clearOfEdges(double fine) const {
        const double lo = fine - 0.01, hi = fine + 1.0 / 256 + 0.01;
        return revAt(lo) == revAt(hi) && sectorAt(lo) == sectorAt(hi);
    }
};

} // namespace

TEST(CommutationSignals, EveryIndexAndHallEdgeLatchesInTheSampleThatCrossesIt) {
    // walks of the disabled shaft by hand: (counts per sample, samples)
    const struct {
        double step;
        int samples;
    } walks[] = {
        {0.37, 23000},  // forward over many hall edges and the index at 8000
        {0.0, 200},     // standing
        {-0.05, 3000},  // creeping back
        {0.013, 4000},  // creeping forward over a few edges
        {-0.91, 14000}, // back over the index at 0 and below
        {2500.0, 9},    // jumps over several edges in one sample
        {-1234.5, 30},  // and back
    };
    MotorPlant plant;
    SimMotor m(plant);
    m.step();
    Expected want{plant};
    want.follow(m.positionFine());
    // the first sample sees the sector the shaft stands in as a change from sector 0
    want.index = m.param(165);
    want.hallPos = m.param(112);
    want.hallAngle = m.param(33);
    ASSERT_FALSE(m.isEnabled());
    int checked = 0;
    for (const auto& w : walks) {
        for (int i = 0; i < w.samples; ++i) {
            m.turnByHand(w.step);
            m.step();
            const double fine = m.positionFine();
            if (!want.clearOfEdges(fine)) continue; // the edge itself: the reference knows the shaft too coarsely
            want.follow(fine);
            ++checked;
            ASSERT_EQ(m.param(165), want.index) << "at " << fine;
            ASSERT_EQ(m.param(112), want.hallPos) << "at " << fine;
            ASSERT_EQ(m.param(33), want.hallAngle) << "at " << fine;
        }
    }
    EXPECT_GT(checked, 40000);
}

TEST(CommutationSignals, ANewPlantLatchesFromItsOwnEdges) {
    // the same shaft position under a plant with other poles and commutation offset: its first
    // sample latches the edge below the shaft as the new plant places it
    SimMotor m;
    m.turnByHand(1000.2);
    m.advance(1);
    MotorPlant other;
    other.poles = 4;
    other.commutationOffsetDeg = 250;
    m.setPlant(other);
    m.step();
    Expected want{other};
    want.follow(m.positionFine());
    for (int i = 0; i < 3000; ++i) {
        m.turnByHand(0.41);
        m.step();
        const double fine = m.positionFine();
        if (!want.clearOfEdges(fine)) continue;
        want.follow(fine);
        ASSERT_EQ(m.param(112), want.hallPos) << "at " << fine;
        ASSERT_EQ(m.param(33), want.hallAngle) << "at " << fine;
    }
}
