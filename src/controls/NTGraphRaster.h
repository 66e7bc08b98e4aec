#pragma once
// The graph's one-pixel lines, written straight into the scanlines of a 32-bit image.
//
// A trace drawn with a thin pen is a polyline of a few thousand corners (a vertical run per pixel
// column and the step to the next column). QPainter draws such a line through its raster engine's
// cosmetic stroker, whose per-segment set-up (state, clipping, span blending) costs far more than
// the few pixels each segment has. ThinLineRaster puts down the very pixels that stroker puts down
// for a solid, aliased, opaque pen of width 0 under an identity transform: the same 26.6 fixed-point
// steps along the longer axis, the same far clipping against the device, the same corner pixels
// left out where two segments meet and added where a line turns, the same short segments skipped.
// Anything else (wide or dashed pens, translucent colours, antialiasing, a scaled device) is drawn
// by QPainter.

#include <QtCore/QPointF>
#include <QtCore/QRect>
#include <QtGui/QImage>
#include <QtGui/QPolygonF>

#include <vector>

namespace controls {

class ThinLineRaster {
public:
    /// Draws into image (Format_ARGB32_Premultiplied or Format_RGB32, at least 1 x 1), never outside
    /// clip (cut to the image). The image stands for the whole device: lines far outside it are cut
    /// against its edges as a painter on it cuts them.
    ThinLineRaster(QImage& image, const QRect& clip);

    /// Whether an image can be drawn on (its format).
    static bool supports(const QImage& image);

    /// Whether drawPolyline draws this line: two points or more, not closed (a line that ends where
    /// it starts is left to QPainter).
    static bool handles(const QPointF* points, qsizetype n);

    /// The polyline through n points (handles() true) in an opaque colour (alpha 255): the pixels
    /// QPainter::drawPolyline gives with QPen(colour, 0) (cosmetic, solid, flat cap), no
    /// antialiasing and no transform, on a painter whose clip rectangle is clip.
    void drawPolyline(const QPointF* points, qsizetype n, QRgb colour);

    /// The line and copies - 1 copies of it, each moved by QPolygonF::translate(1, 1) from the one
    /// before, drawn as drawPolyline draws each; a copy that provably gives the same pixels moved
    /// (nearly always) is put down from the line's pixels instead of being walked again.
    void drawCopies(const QPolygonF& line, int copies, QRgb colour);

private:
    enum Direction { NoDirection = 0, TopToBottom = 1, BottomToTop = 2, LeftToRight = 4, RightToLeft = 8 };
    struct Pixel {
        int x, y;
        bool operator==(const Pixel&) const = default;
    };

    /// A segment as the last recorded walk went: the point it started from, and what made it count.
    struct Step {
        int from;
        bool isLong, pixels;
    };

    bool inside(const QPointF* points, qsizetype n) const;
    bool cut(double& x1, double& y1, double& x2, double& y2);
    bool cutAlong(double& a1, double& b1, double& a2, double& b2, double lo, double hi);
    template <bool Inside, bool Record>
    void walk(const QPointF* points, qsizetype n);
    template <bool Inside, bool Record>
    int segment(double x1, double y1, double x2, double y2);
    bool sameStepsMoved(const QPolygonF& copy, int k) const;
    void drawCopiesOneByOne(const QPolygonF& line, int copies);
    void put(int x, int y) {
        if (x >= m_clip.left() && x <= m_clip.right() && y >= m_clip.top() && y <= m_clip.bottom())
            m_bits[static_cast<qsizetype>(y) * m_stride + x] = m_colour;
    }
    template <bool Record>
    void plot(int x, int y) {
        if constexpr (Record) m_pixels.push_back({x, y});
        put(x, y);
    }

    QRgb* m_bits;
    qsizetype m_stride;
    QRect m_clip;
    double m_xMin, m_xMax, m_yMin, m_yMax;
    QRgb m_colour = 0;
    Pixel m_last{-1, -1};
    int m_lastDir = NoDirection;
    bool m_lastAxisAligned = false;
    // The last recorded walk: its points, its segments and its pixels (clipped or not).
    const QPointF* m_walked = nullptr;
    std::vector<Step> m_steps;
    std::vector<Pixel> m_pixels;
};

} // namespace controls
