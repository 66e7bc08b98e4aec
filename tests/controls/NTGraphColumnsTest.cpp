// The walk of a long trace into one vertical run per pixel column: a column at a time gives the
// very runs a point at a time gives, whatever the spacing of the points and the maps.

#include "controls/NTGraphColumns.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

using controls::walkColumns;
using controls::walkColumnsRightwards;

namespace {

// Runs the same points through walkColumns<false>, the reference, and walkColumnsRightwards, and
// requires exactly equal lines from both. The points come from trace, which builds them in order
// of x from a step and a value function, and the four numbers of Map go unchanged to both walks.
// firstDifference then reduces the two lines to one index, which the test expects to be -1.
struct Map {
    double ax, bx, ay, by;
};

/// Points in order of x: n of them, each step drawn by `step`, y by `value`.
std::vector<QPointF> trace(int n, double x0, const std::function<double(int)>& step,
                           const std::function<double(int, double)>& value) {
    std::vector<QPointF> pts;
    double x = x0;
    for (int i = 0; i < n; ++i) {
        // The point is stored before x moves on, so the first lies at x0 and step(i) is the gap
        // after point i. A step of 0 makes two points share an x; a negative one would break the
        // order of x.
        pts.emplace_back(x, value(i, x));
        x += step(i);
    }
    return pts;
}

/// Where two lines differ first (exactly, not QPointF's fuzzy comparison), or -1.
qsizetype firstDifference(const QPolygonF& a, const QPolygonF& b) {
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i].x() != b[i].x() || a[i].y() != b[i].y()) return i;
    // When one line is the start of the other, the shorter length is the answer: 5 and 7 corners,
    // alike in the first 5, give 5.
    return a.size() == b.size() ? -1 : std::min(a.size(), b.size());
}

} // namespace

TEST(ColumnWalk, AColumnAtATimeGivesTheRunsAPointAtATimeGives) {
    // The fixed seed repeats the same points from run to run. The cases draw from this one
    // generator in turn, so adding or moving a random case changes the points of those after it.
    std::mt19937 rng(99);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    struct Case {
        const char* what;
        Map map;
        std::vector<QPointF> points;
    };
    // The points are built once, here, so both walks get the same ones. In the halfway case four
    // steps of 0.25 span one unit of x with the values -1, 1, 0.5 and 0, ending midway between the
    // extremes.
    const Case cases[] = {
        {"a capture of 16,000 samples on a 560-pixel plot", {0.28, 56.0, -110.0, 125.0},
         trace(16000, -200, [](int) { return 0.125; }, [](int i, double) { return 0.8 * std::sin(i * 0.003); })},
        {"a value axis pointing up, a step signal", {0.28, 56.0, 90.0, 10.0},
         trace(16000, -200, [](int) { return 0.125; }, [](int i, double) { return ((i / 400) % 2) * 2.0; })},
        {"each column ending halfway between its extremes", {1.0, 0.0, -1.0, 0.0},
         trace(3000, 0, [](int) { return 0.25; },
               [](int i, double) { return std::array{-1.0, 1.0, 0.5, 0.0}[static_cast<std::size_t>(i % 4)]; })},
        {"a flat value map", {0.5, 3.0, 0.0, 40.0},
         trace(3000, 0, [](int) { return 0.3; }, [](int i, double) { return std::cos(i * 0.1); })},
        {"uneven steps, many points sharing an x", {1.7, -12.25, -3.3, 200.0},
         trace(20000, -10, [&](int) { return u(rng) < 0.4 ? 0.0 : u(rng) * u(rng) * 0.2; },
               [&](int, double) { return u(rng) * 50 - 25; })},
        {"bursts and gaps", {0.9, 7.5, -1.0, 100.0},
         trace(20000, 0, [&](int i) { return (i % 500) == 0 ? 40.0 * u(rng) : 0.01; },
               [&](int i, double) { return std::sin(i * 0.01) * 60 + u(rng); })},
        {"about a point per column", {1.0, 0.3, -2.0, 50.0},
         trace(5000, 0, [&](int) { return 0.6 + u(rng) * 0.9; }, [&](int, double) { return u(rng) * 40; })},
        {"points far outside the plot on both sides", {3.0e6, -1.5e12, -1.0, 0.0},
         trace(20000, 0, [&](int i) { return i < 10000 ? 2.0e1 * u(rng) : 1.0e-6 * u(rng); },
               [&](int, double) { return u(rng); })},
        {"beyond the farthest column", {1.0e7, 0.0, -1.0, 0.0},
         trace(4000, 99.99, [&](int) { return 1.0e-5; }, [&](int, double) { return u(rng); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QPolygonF byPoint, byColumn;
        walkColumns<false>(c.points, c.map.ax, c.map.bx, c.map.ay, c.map.by, 560, byPoint);
        walkColumnsRightwards(c.points, c.map.ax, c.map.bx, c.map.ay, c.map.by, 560, byColumn);
        // Two empty lines would compare as equal, so the reference must have at least two corners
        // before the comparison means something.
        ASSERT_GT(byPoint.size(), 1);
        const qsizetype at = firstDifference(byColumn, byPoint);
        EXPECT_EQ(at, -1) << "corner " << at << " of " << byPoint.size();
    }
}
