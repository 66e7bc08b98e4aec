#include "controls/NTGraphColumns.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace controls {

namespace {

/// The line being written, a column's run at a time: room for two corners per column inside the
/// plot and the points just outside it, grown when a trace far outside the plot has more columns.
class RunWriter {
public:
    RunWriter(QPolygonF& poly, int columns) : m_poly(poly) {
        poly.resize(2 * (static_cast<qsizetype>(columns) + 4));
        m_out = poly.data();
    }
    ~RunWriter() { m_poly.resize(m_out - m_poly.data()); }
    RunWriter(const RunWriter&) = delete;
    RunWriter& operator=(const RunWriter&) = delete;

    /// A column's run: its lowest and highest value in the order that ends nearer to where the
    /// trace goes on (yLast), or one point where they are the same.
    void put(double px, double yMin, double yMax, double yLast) {
        if (const qsizetype used = m_out - m_poly.data(); used + 2 > m_poly.size()) {
            m_poly.resize(2 * m_poly.size() + 2);
            m_out = m_poly.data() + used;
        }
        if (yMin == yMax) {
            *m_out++ = QPointF(px, yMin);
        } else if (std::abs(yLast - yMax) <= std::abs(yLast - yMin)) {
            *m_out++ = QPointF(px, yMin);
            *m_out++ = QPointF(px, yMax);
        } else {
            *m_out++ = QPointF(px, yMax);
            *m_out++ = QPointF(px, yMin);
        }
    }

private:
    QPolygonF& m_poly;
    QPointF* m_out;
};

/// The pixel column of a pixel x: floor(x) as an int without a library call; a column far outside
/// the plot only has to differ from those inside it (all beyond 1e9 pixels are one column).
constexpr int kFarColumn = 1000000000;
inline int columnOf(double x) {
    const double cx = x < -kFarColumn ? -kFarColumn : (x > kFarColumn ? kFarColumn : x);
    const int c = static_cast<int>(cx);
    return c - (cx < c);
}

} // namespace

/// The lowest and highest y of n > 0 points.
void extremes(const QPointF* p, std::ptrdiff_t n, double& lo, double& hi) {
#if defined(__SSE2__)
    // Two points (x, y, x, y) to a step, two steps at a time; only the y lane is used.
    const double* v = reinterpret_cast<const double*>(p);
    __m128d lo0 = _mm_loadu_pd(v), hi0 = lo0, lo1 = lo0, hi1 = lo0;
    std::ptrdiff_t i = 1;
    for (; i + 1 < n; i += 2) {
        const __m128d a = _mm_loadu_pd(v + 2 * i), b = _mm_loadu_pd(v + 2 * i + 2);
        lo0 = _mm_min_pd(lo0, a);
        hi0 = _mm_max_pd(hi0, a);
        lo1 = _mm_min_pd(lo1, b);
        hi1 = _mm_max_pd(hi1, b);
    }
    if (i < n) {
        const __m128d a = _mm_loadu_pd(v + 2 * i);
        lo0 = _mm_min_pd(lo0, a);
        hi0 = _mm_max_pd(hi0, a);
    }
    lo0 = _mm_min_pd(lo0, lo1);
    hi0 = _mm_max_pd(hi0, hi1);
    lo = _mm_cvtsd_f64(_mm_unpackhi_pd(lo0, lo0));
    hi = _mm_cvtsd_f64(_mm_unpackhi_pd(hi0, hi0));
#else
    lo = hi = p->y();
    for (std::ptrdiff_t i = 1; i < n; ++i) {
        lo = p[i].y() < lo ? p[i].y() : lo;
        hi = p[i].y() > hi ? p[i].y() : hi;
    }
#endif
}

/// More points than pixels: one vertical run per pixel column (see RunWriter::put). The axis kind is a
/// template argument, so the walk has no branch on it per point, and the run being gathered
/// stays in registers; on a log axis a value of zero or below is left out.
template <bool LogY>
void walkColumns(std::span<const QPointF> pts, double ax, double bx, double ay, double by, int columns,
                 QPolygonF& poly) {
    RunWriter line(poly, columns);
    const QPointF* p = pts.data();
    const QPointF* const end = p + pts.size();
    auto valueAt = [&](const QPointF* q) {
        if constexpr (LogY) return ay * std::log10(q->y()) + by;
        else return ay * q->y() + by;
    };
    if constexpr (LogY)
        while (p != end && !(p->y() > 0))
            ++p;
    if (p == end) return;
    double px = ax * p->x() + bx;
    int column = columnOf(px);
    // The points are in order of x; on an axis that grows to the right their pixels never go
    // back, so a point stays in its column until it reaches the column's right edge.
    const bool rightwards = ax > 0;
    double edge = column + 1.0;
    double yMin = valueAt(p), yMax = yMin, yLast = yMin;
    for (++p; p != end; ++p) {
        if constexpr (LogY)
            if (!(p->y() > 0)) continue;
        const double x = ax * p->x() + bx;
        const double y = valueAt(p);
        if (!(rightwards ? x < edge : columnOf(x) == column)) {
            const int c = columnOf(x);
            if (c != column) { // else a column far outside the plot
                line.put(px, yMin, yMax, yLast);
                column = c;
                edge = column + 1.0;
                px = x;
                yMin = yMax = yLast = y;
                continue;
            }
        }
        yMin = y < yMin ? y : yMin;
        yMax = y > yMax ? y : yMax;
        yLast = y;
    }
    line.put(px, yMin, yMax, yLast);
}

/// The walk of walkColumns<false> for the usual axes (linear, x growing to the right), a column at a
/// time instead of a point at a time, giving the very same runs. The points are in order of x and
/// the map to pixels never goes back (nor does its rounding), so a column's points are the ones
/// before the first whose pixel reaches the column's right edge: found from where the column before
/// ended (columns hold about as many points each), by the same test on the same pixel values. The
/// column's lowest and highest value are those of its raw values mapped (the map keeps their order),
/// taken two points at a time.
void walkColumnsRightwards(std::span<const QPointF> pts, double ax, double bx, double ay, double by, int columns,
                           QPolygonF& poly) {
    RunWriter line(poly, columns);
    const QPointF* p = pts.data();
    const QPointF* const end = p + pts.size();
    std::ptrdiff_t length = 1; // of the column before
    while (p != end) {
        const double px = ax * p->x() + bx;
        const int column = columnOf(px);
        const double edge = column + 1.0;
        auto inColumn = [&](const QPointF* q) { return ax * q->x() + bx < edge; };
        const QPointF* stop = end; // the far column beyond the plot's right takes every point left
        if (column < kFarColumn) {
            // Every point before `in` is in the column; `beyond` and every point after it are not.
            const QPointF* in = p + 1;
            const QPointF* beyond = end;
            // Where the column before says it ends, give or take a point.
            if (const QPointF* guess = p + length; guess < end) {
                if (inColumn(guess)) {
                    in = guess + 1;
                    if (in < end && !inColumn(in)) beyond = in;
                } else {
                    beyond = guess;
                    if (guess - 1 >= in && inColumn(guess - 1)) in = guess;
                }
            }
            // Else in steps doubling from there, then halving.
            for (std::ptrdiff_t step = 1; beyond == end && in < end; step *= 2) {
                const QPointF* probe = std::min(in + step, end) - 1;
                if (!inColumn(probe)) beyond = probe;
                else in = probe + 1;
            }
            while (in < beyond) {
                const QPointF* mid = in + (beyond - in) / 2;
                if (inColumn(mid))
                    in = mid + 1;
                else
                    beyond = mid;
            }
            stop = in;
        }
        double rawLo, rawHi;
        extremes(p, stop - p, rawLo, rawHi);
        const double mappedLo = ay * rawLo + by, mappedHi = ay * rawHi + by;
        const double yMin = ay >= 0 ? mappedLo : mappedHi, yMax = ay >= 0 ? mappedHi : mappedLo;
        line.put(px, yMin, yMax, ay * (stop - 1)->y() + by);
        length = stop - p;
        p = stop;
    }
}

template void walkColumns<false>(std::span<const QPointF>, double, double, double, double, int, QPolygonF&);
template void walkColumns<true>(std::span<const QPointF>, double, double, double, double, int, QPolygonF&);

} // namespace controls
