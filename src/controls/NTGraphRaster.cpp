#include "controls/NTGraphRaster.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace controls {

namespace {

constexpr int kCapBegin = 1;
constexpr int kCapEnd = 2;
constexpr int kVertical = 3;   // TopToBottom | BottomToTop
constexpr int kHorizontal = 12; // LeftToRight | RightToLeft

/// A coordinate in 26.6 fixed point, cut toward zero as the engine does.
inline int fixed26(double v) { return static_cast<int>(v * 64.0); }

/// num / den in 16.16 fixed point (|num| < |den| along a line's longer axis); in 32 bits where
/// that holds it (the cheaper division).
inline std::int64_t slope16(int num, int den) {
    if (num == 0) return 0; // a vertical or horizontal segment: no division
    if (num >= -0x7fff && num <= 0x7fff) return num * 65536 / den;
    return static_cast<std::int64_t>(num) * 65536 / den;
}

} // namespace

ThinLineRaster::ThinLineRaster(QImage& image, const QRect& clip)
    : m_bits(reinterpret_cast<QRgb*>(image.bits())),
      m_stride(image.bytesPerLine() / 4),
      m_clip(clip & image.rect()),
      // Lines are cut in floating point one pixel outside the device, so that the fixed-point
      // steps never overflow and a line's pixels do not depend on the clip.
      m_xMin(-1.0),
      m_xMax(image.width() + 1.0),
      m_yMin(-1.0),
      m_yMax(image.height() + 1.0) {}

bool ThinLineRaster::supports(const QImage& image) {
    return !image.isNull() && (image.format() == QImage::Format_ARGB32_Premultiplied ||
                               image.format() == QImage::Format_RGB32);
}

bool ThinLineRaster::handles(const QPointF* points, qsizetype n) {
    return n >= 2 && !(points[0].x() == points[n - 1].x() && points[0].y() == points[n - 1].y());
}

/// Cuts the segment to the far bounds; true when nothing of it is left. A cut end forgets the
/// last pixel, so the next segment neither skips nor adds a corner pixel.
bool ThinLineRaster::cut(double& x1, double& y1, double& x2, double& y2) {
    if (x1 < m_xMin) {
        if (x2 <= m_xMin) return m_last.x = INT_MIN, true;
        y1 += (y2 - y1) / (x2 - x1) * (m_xMin - x1);
        x1 = m_xMin;
    } else if (x1 > m_xMax) {
        if (x2 >= m_xMax) return m_last.x = INT_MIN, true;
        y1 += (y2 - y1) / (x2 - x1) * (m_xMax - x1);
        x1 = m_xMax;
    }
    if (x2 < m_xMin) {
        m_last.x = INT_MIN;
        y2 += (y2 - y1) / (x2 - x1) * (m_xMin - x2);
        x2 = m_xMin;
    } else if (x2 > m_xMax) {
        m_last.x = INT_MIN;
        y2 += (y2 - y1) / (x2 - x1) * (m_xMax - x2);
        x2 = m_xMax;
    }
    if (y1 < m_yMin) {
        if (y2 <= m_yMin) return m_last.x = INT_MIN, true;
        x1 += (x2 - x1) / (y2 - y1) * (m_yMin - y1);
        y1 = m_yMin;
    } else if (y1 > m_yMax) {
        if (y2 >= m_yMax) return m_last.x = INT_MIN, true;
        x1 += (x2 - x1) / (y2 - y1) * (m_yMax - y1);
        y1 = m_yMax;
    }
    if (y2 < m_yMin) {
        m_last.x = INT_MIN;
        x2 += (x2 - x1) / (y2 - y1) * (m_yMin - y2);
        y2 = m_yMin;
    } else if (y2 > m_yMax) {
        m_last.x = INT_MIN;
        x2 += (x2 - x1) / (y2 - y1) * (m_yMax - y2);
        y2 = m_yMax;
    }
    return false;
}

/// One segment: a pixel per row (a steep segment) or per column (a flat one), stepped in fixed
/// point from the pixel centre nearest its start. Where it meets the segment before, the shared
/// pixel is drawn once; where the line turns and would leave a gap, the gap pixel is added; a
/// segment that turns straight back along its axis starts half a pixel earlier. True when the
/// segment counts as drawn (one pixel long or more, something drawn, or nothing of it left inside
/// the far bounds): the next segment then starts at its end, else at its start.
template <bool Inside>
inline bool ThinLineRaster::segment(double fx1, double fy1, double fx2, double fy2) {
    bool drew = std::abs(fx2 - fx1) + std::abs(fy2 - fy1) >= 1.0;
    if constexpr (!Inside)
        if (cut(fx1, fy1, fx2, fy2)) return true;
    int x1 = fixed26(fx1), y1 = fixed26(fy1), x2 = fixed26(fx2), y2 = fixed26(fy2);
    Pixel last = m_last;

    // The long axis is u (the one stepped a pixel at a time), the other v: a steep segment steps
    // rows, a flat one columns. Written once for both, with the pixel's (x, y) put together at the end.
    const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    int u1 = steep ? y1 : x1, u2 = steep ? y2 : x2, v1 = steep ? x1 : y1, v2 = steep ? x2 : y2;
    if (!steep && u1 == u2) return true;
    const bool back = u1 > u2;
    if (back) {
        std::swap(u1, u2);
        std::swap(v1, v2);
    }
    const int dir = steep ? (back ? BottomToTop : TopToBottom) : (back ? RightToLeft : LeftToRight);
    const std::int64_t inc = slope16(v2 - v1, u2 - u1);
    std::int64_t v = static_cast<std::int64_t>(v1) * 1024;
    bool startsEarly = false;
    if ((m_lastDir ^ (steep ? kVertical : kHorizontal)) == dir) {
        // Straight back along the axis: half a pixel more at the turn.
        if (back) {
            u2 += 32;
        } else {
            startsEarly = true;
            u1 -= 32;
            v -= inc >> 1;
        }
    }
    int u = (u1 + 32) >> 6, us = (u2 + 32) >> 6;
    // ... but not onto the row (column) just past the last pixel.
    if (startsEarly && (steep ? m_last.y : m_last.x) == u + 1) ++u;
    if (u != us) {
        v += ((static_cast<std::int64_t>(u) * 64 + (inc > 0 ? 32 : 0) - u1) * inc) >> 6;
        auto pixel = [steep](int along, std::int64_t across) {
            const int a = static_cast<int>(across >> 16);
            return steep ? Pixel{a, along} : Pixel{along, a};
        };
        Pixel first = pixel(u, v);
        last = pixel(us - 1, v + (us - u - 1) * inc);
        if (back) std::swap(first, last);
        const bool aligned = std::abs(inc) < (1 << 14);
        if (m_last.x != INT_MIN) {
            if (first == m_last) {
                // The pixel the segment before ended on.
                if (back) {
                    --us;
                } else {
                    ++u;
                    v += inc;
                }
            } else if (m_lastDir != dir &&
                       ((aligned && m_lastAxisAligned && m_last.x != first.x && m_last.y != first.y) ||
                        std::abs(m_last.x - first.x) > 1 || std::abs(m_last.y - first.y) > 1)) {
                // A gap at the turn: one pixel more.
                if (back) {
                    ++us;
                } else {
                    --u;
                    v -= inc;
                }
            } else if (m_lastDir == dir && std::abs(m_last.x - first.x) <= 1 && std::abs(m_last.y - first.y) > 1) {
                // Going on the same way past a gap: half a step across.
                v += inc >> 1;
                (steep ? last.x : last.y) =
                    static_cast<int>((back ? v : v + (us - u - 1) * inc) >> 16);
            }
        }
        m_lastDir = dir;
        m_lastAxisAligned = aligned;
        if (steep) {
            do {
                put(static_cast<int>(v >> 16), u);
                v += inc;
            } while (++u < us);
        } else {
            do {
                put(u, static_cast<int>(v >> 16));
                v += inc;
            } while (++u < us);
        }
        drew = true;
    }
    m_last = last;
    return drew;
}

void ThinLineRaster::drawPolyline(const QPointF* points, qsizetype n, QRgb colour) {
    if (!handles(points, n)) return;
    m_colour = colour;
    m_last = Pixel{INT_MIN, INT_MIN};
    m_lastDir = NoDirection;
    m_lastAxisAligned = false;
    // A segment too short to count leaves its start where it was: a run of tiny steps is drawn as
    // one segment from the last point that counted (the first and last segments always move on).
    // A line that stays within the far bounds is never cut: its segments skip the test.
    bool inside = true;
    for (qsizetype i = 0; i < n && inside; ++i)
        inside = points[i].x() >= m_xMin && points[i].x() <= m_xMax && points[i].y() >= m_yMin &&
                 points[i].y() <= m_yMax;
    if (inside)
        walk<true>(points, n);
    else
        walk<false>(points, n);
}

template <bool Inside>
void ThinLineRaster::walk(const QPointF* points, qsizetype n) {
    QPointF from = points[0];
    for (qsizetype i = 1; i < n; ++i) {
        const QPointF to = points[i];
        if (segment<Inside>(from.x(), from.y(), to.x(), to.y()) || i == 1 || i == n - 1) from = to;
    }
}

} // namespace controls
