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
// What makes a segment count as drawn (see segment()).
constexpr int kLong = 1;
constexpr int kPixels = 2;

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
    if (cutAlong(x1, y1, x2, y2, m_xMin, m_xMax) || cutAlong(y1, x1, y2, x2, m_yMin, m_yMax)) {
        m_last.x = INT_MIN;
        return true;
    }
    return false;
}

/// Cuts the segment to lo <= a <= hi, moving b along: true when it lies wholly outside.
bool ThinLineRaster::cutAlong(double& a1, double& b1, double& a2, double& b2, double lo, double hi) {
    if (a1 < lo) {
        if (a2 <= lo) return true;
        b1 += (b2 - b1) / (a2 - a1) * (lo - a1);
        a1 = lo;
    } else if (a1 > hi) {
        if (a2 >= hi) return true;
        b1 += (b2 - b1) / (a2 - a1) * (hi - a1);
        a1 = hi;
    }
    if (a2 < lo) {
        m_last.x = INT_MIN;
        b2 += (b2 - b1) / (a2 - a1) * (lo - a2);
        a2 = lo;
    } else if (a2 > hi) {
        m_last.x = INT_MIN;
        b2 += (b2 - b1) / (a2 - a1) * (hi - a2);
        a2 = hi;
    }
    return false;
}

/// One segment: a pixel per row (a steep segment) or per column (a flat one), stepped in fixed
/// point from the pixel centre nearest its start. Where it meets the segment before, the shared
/// pixel is drawn once; where the line turns and would leave a gap, the gap pixel is added; a
/// segment that turns straight back along its axis starts half a pixel earlier. The segment counts
/// as drawn (the next one then starts at its end, else at its start) when it is one pixel long or
/// more (kLong, measured on the coordinates), or in whole pixels (kPixels: something drawn, nothing
/// of it left inside the far bounds, or no column to step).
template <bool Inside, bool Record>
inline int ThinLineRaster::segment(double fx1, double fy1, double fx2, double fy2) {
    const int isLong = std::abs(fx2 - fx1) + std::abs(fy2 - fy1) >= 1.0 ? kLong : 0;
    if constexpr (!Inside)
        if (cut(fx1, fy1, fx2, fy2)) return isLong | kPixels;
    int x1 = fixed26(fx1), y1 = fixed26(fy1), x2 = fixed26(fx2), y2 = fixed26(fy2);
    Pixel last = m_last;

    // The long axis is u (the one stepped a pixel at a time), the other v: a steep segment steps
    // rows, a flat one columns. Written once for both, with the pixel's (x, y) put together at the end.
    const bool steep = std::abs(x2 - x1) < std::abs(y2 - y1);
    int u1 = steep ? y1 : x1, u2 = steep ? y2 : x2, v1 = steep ? x1 : y1, v2 = steep ? x2 : y2;
    if (!steep && u1 == u2) return isLong | kPixels;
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
                plot<Record>(static_cast<int>(v >> 16), u);
                v += inc;
            } while (++u < us);
        } else {
            do {
                plot<Record>(u, static_cast<int>(v >> 16));
                v += inc;
            } while (++u < us);
        }
        m_last = last;
        return isLong | kPixels;
    }
    m_last = last;
    return isLong;
}

void ThinLineRaster::drawPolyline(const QPointF* points, qsizetype n, QRgb colour) {
    if (!handles(points, n)) return;
    m_colour = colour;
    if (inside(points, n))
        walk<true, false>(points, n);
    else
        walk<false, false>(points, n);
}

void ThinLineRaster::drawCopies(const QPolygonF& line, int copies, QRgb colour) {
    const QPointF* points = line.constData();
    const qsizetype n = line.size();
    if (!handles(points, n)) return;
    m_colour = colour;
    if (!inside(points, n)) {
        drawCopiesOneByOne(line, copies);
        return;
    }
    m_pixels.clear();
    m_steps.clear();
    walk<true, true>(points, n);
    QPolygonF copy = line;
    for (int k = 1; k < copies; ++k) {
        copy.translate(1, 1);
        if (!sameStepsMoved(copy, k)) {
            // Drawn on its own from here on.
            for (; k < copies; ++k) {
                drawPolyline(copy.constData(), n, colour);
                copy.translate(1, 1);
            }
            return;
        }
        for (const Pixel& p : m_pixels) put(p.x + k, p.y + k);
    }
}

void ThinLineRaster::drawCopiesOneByOne(const QPolygonF& line, int copies) {
    drawPolyline(line.constData(), line.size(), m_colour);
    QPolygonF copy = line;
    for (int k = 1; k < copies; ++k) {
        copy.translate(1, 1);
        drawPolyline(copy.constData(), copy.size(), m_colour);
    }
}

bool ThinLineRaster::inside(const QPointF* points, qsizetype n) const {
    for (qsizetype i = 0; i < n; ++i)
        if (!(points[i].x() >= m_xMin && points[i].x() <= m_xMax && points[i].y() >= m_yMin && points[i].y() <= m_yMax))
            return false;
    return true;
}

/// Whether the line walked last, moved by k pixels each way (copy), gives the same pixels moved:
/// it stays inside the far bounds, each of its points is exactly k pixels from the line's in fixed
/// point, and each of its segments counts as drawn or not as the line's did (so it goes through
/// the same corners). Every other step of the drawing is then the same in whole pixels.
bool ThinLineRaster::sameStepsMoved(const QPolygonF& copy, int k) const {
    const QPointF* from = m_walked;
    const QPointF* to = copy.constData();
    const qsizetype n = copy.size();
    if (!inside(to, n)) return false;
    for (qsizetype i = 0; i < n; ++i)
        if (fixed26(to[i].x()) != fixed26(from[i].x()) + 64 * k || fixed26(to[i].y()) != fixed26(from[i].y()) + 64 * k)
            return false;
    for (qsizetype i = 1; i < n; ++i) {
        const Step& s = m_steps[static_cast<std::size_t>(i - 1)];
        const QPointF a = to[s.from], b = to[i];
        const bool isLong = std::abs(b.x() - a.x()) + std::abs(b.y() - a.y()) >= 1.0;
        if (isLong != s.isLong && !s.pixels) return false;
    }
    return true;
}

template <bool Inside, bool Record>
void ThinLineRaster::walk(const QPointF* points, qsizetype n) {
    m_last = Pixel{INT_MIN, INT_MIN};
    m_lastDir = NoDirection;
    m_lastAxisAligned = false;
    if constexpr (Record) m_walked = points;
    // A segment too short to count leaves its start where it was: a run of tiny steps is drawn as
    // one segment from the last point that counted (the first and last segments always move on).
    qsizetype from = 0;
    for (qsizetype i = 1; i < n; ++i) {
        const int outcome = segment<Inside, Record>(points[from].x(), points[from].y(), points[i].x(), points[i].y());
        if constexpr (Record)
            m_steps.push_back({static_cast<int>(from), (outcome & kLong) != 0, (outcome & kPixels) != 0});
        if (outcome != 0 || i == 1 || i == n - 1) from = i;
    }
}

} // namespace controls
