// The graph's own one-pixel line drawing against QPainter's: every pixel the same, for lines
// like the graph's traces (a vertical run per pixel column) and for the awkward ones (steps
// shorter than a pixel, lines turning back, leaving the device, a clip inside it).

#include "controls/NTGraphRaster.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

#include <gtest/gtest.h>

#include <functional>
#include <random>

using controls::ThinLineRaster;

namespace {

constexpr QRgb kBackground = 0xff102030;

QImage blank(QSize size, QImage::Format format) {
    QImage image(size, format);
    image.fill(kBackground);
    return image;
}

/// The line as QPainter draws it: a cosmetic one-pixel pen, flat caps, no antialiasing; and
/// copies - 1 copies, each moved by a pixel each way from the one before (a wider trace).
QImage byPainter(const QPolygonF& line, QSize size, const QRect& clip, QRgb colour, int copies = 1,
                 QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image = blank(size, format);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipRect(clip);
    QPen pen{QColor::fromRgba(colour), 0.0};
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    p.setPen(pen);
    p.drawPolyline(line);
    QPolygonF copy = line;
    for (int k = 1; k < copies; ++k) {
        copy.translate(1, 1);
        p.drawPolyline(copy);
    }
    return image;
}

QImage byRaster(const QPolygonF& line, QSize size, const QRect& clip, QRgb colour, int copies = 1,
                QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    QImage image = blank(size, format);
    if (copies == 1)
        ThinLineRaster(image, clip).drawPolyline(line.constData(), line.size(), colour);
    else
        ThinLineRaster(image, clip).drawCopies(line, copies, colour);
    return image;
}

/// Where two pictures differ first, for the message.
QString firstDifference(const QImage& a, const QImage& b) {
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
    return QString();
}

/// A trace as the graph walks it: per pixel column a run from one value to another at the x of
/// the column's first point, the columns left to right.
QPolygonF columnRuns(std::mt19937& rng, double left, int columns, double top, double height, double jump) {
    std::uniform_real_distribution<double> frac(0.0, 1.0);
    std::normal_distribution<double> step(0.0, jump);
    QPolygonF line;
    double y = top + height * frac(rng);
    for (int c = 0; c < columns; ++c) {
        const double x = left + c + frac(rng);
        const double a = y + step(rng), b = a + step(rng);
        line << QPointF(x, a);
        if (frac(rng) < 0.8) line << QPointF(x, b);
        y = b;
    }
    return line;
}

/// Points anywhere in a box, in any order.
QPolygonF scattered(std::mt19937& rng, int n, QRectF box) {
    std::uniform_real_distribution<double> fx(box.left(), box.right()), fy(box.top(), box.bottom());
    QPolygonF line;
    for (int i = 0; i < n; ++i) line << QPointF(fx(rng), fy(rng));
    return line;
}

/// Many steps shorter than a pixel, wandering.
QPolygonF tinySteps(std::mt19937& rng, int n, QPointF start, double size) {
    std::uniform_real_distribution<double> d(-size, size);
    QPolygonF line{start};
    for (int i = 1; i < n; ++i) line << line.back() + QPointF(d(rng) + size * 0.3, d(rng));
    return line;
}

/// Steps of a pixel in all, split between across and down in tenths, from a point on a tenth:
/// lengths that come out a hair over or under one pixel, and differently so once moved.
QPolygonF tenthSteps(std::mt19937& rng, int n) {
    std::uniform_int_distribution<int> tenth(0, 10), start(5, 95), sign(0, 1);
    QPolygonF line{QPointF(start(rng) / 10.0 + 20, start(rng) / 10.0 + 20)};
    for (int i = 1; i < n; ++i) {
        const int across = tenth(rng);
        const double dx = across / 10.0 * (sign(rng) ? 1 : -1), dy = (10 - across) / 10.0 * (sign(rng) ? 1 : -1);
        line << line.back() + QPointF(dx, dy);
    }
    return line;
}

} // namespace

TEST(ThinLineRaster, DrawsEveryPixelAsQPainterDoes) {
    const QSize size(160, 120);
    const QRect whole(QPoint(0, 0), size), inner(23, 11, 101, 87);
    struct Case {
        const char* what;
        QRect clip;
        std::function<QPolygonF(std::mt19937&)> make;
    };
    const Case cases[] = {
        {"a trace's column runs", whole,
         [](std::mt19937& r) { return columnRuns(r, 3.2, 150, 10, 100, 6); }},
        {"steep column runs", whole, [](std::mt19937& r) { return columnRuns(r, -4.7, 170, 0, 120, 40); }},
        {"flat column runs", inner, [](std::mt19937& r) { return columnRuns(r, 10.5, 130, 40, 20, 0.4); }},
        {"column runs beyond every edge", inner,
         [](std::mt19937& r) { return columnRuns(r, -30.3, 230, -60, 240, 30); }},
        {"a clip inside the device", inner, [](std::mt19937& r) { return scattered(r, 40, QRectF(-5, -5, 170, 130)); }},
        {"lines far outside", whole, [](std::mt19937& r) { return scattered(r, 30, QRectF(-900, -700, 2000, 1500)); }},
        {"steps shorter than a pixel", whole,
         [](std::mt19937& r) { return tinySteps(r, 400, QPointF(5.3, 60.1), 0.45); }},
        {"steps about a pixel long", inner,
         [](std::mt19937& r) { return tinySteps(r, 300, QPointF(20.7, 50.6), 1.1); }},
        {"column runs right to left", inner,
         [](std::mt19937& r) {
             QPolygonF l = columnRuns(r, 2.6, 155, 5, 110, 8);
             for (QPointF& p : l) p.setX(160.0 - p.x());
             return l;
         }},
        {"around the device's first pixel", whole,
         [](std::mt19937& r) { return scattered(r, 25, QRectF(-2.5, -2.5, 6, 6)); }},
        {"lines through the device's first pixels", whole,
         [](std::mt19937& r) { return scattered(r, 12, QRectF(-1, -1, 6, 6)); }},
        {"steps of a pixel in tenths", whole, [](std::mt19937& r) { return tenthSteps(r, 200); }},
        {"points on pixel corners and centres", whole,
         [](std::mt19937& r) {
             QPolygonF l = scattered(r, 60, QRectF(0, 0, 160, 120));
             for (QPointF& p : l) p = QPointF(std::round(p.x() * 2) / 2, std::round(p.y() * 2) / 2);
             return l;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 rng(1234);
        for (int k = 0; k < 200; ++k) {
            const QPolygonF line = c.make(rng);
            const int copies = 1 + k % 3; // the line alone, and as a trace 2 and 3 pixels wide
            const QImage want = byPainter(line, size, c.clip, 0xffe03010, copies);
            const QImage got = byRaster(line, size, c.clip, 0xffe03010, copies);
            ASSERT_EQ(got, want) << "line " << k << " in " << copies << " at "
                                 << firstDifference(got, want).toStdString();
        }
    }
}

TEST(ThinLineRaster, TakesOnlyOpenLinesOnImagesItCanWrite) {
    const QPointF open[] = {{1, 1}, {5, 9}, {9, 2}};
    const QPointF closed[] = {{1, 1}, {5, 9}, {1, 1}};
    const QPointF one[] = {{3, 3}};
    EXPECT_TRUE(ThinLineRaster::handles(open, 3));
    EXPECT_FALSE(ThinLineRaster::handles(closed, 3));
    EXPECT_FALSE(ThinLineRaster::handles(one, 1));
    EXPECT_TRUE(ThinLineRaster::supports(QImage(4, 4, QImage::Format_ARGB32_Premultiplied)));
    EXPECT_TRUE(ThinLineRaster::supports(QImage(4, 4, QImage::Format_RGB32)));
    EXPECT_FALSE(ThinLineRaster::supports(QImage(4, 4, QImage::Format_ARGB32)));
    EXPECT_FALSE(ThinLineRaster::supports(QImage()));
    // An opaque image takes the same pixels.
    std::mt19937 rng(7);
    const QPolygonF line = columnRuns(rng, 0.5, 60, 5, 50, 5);
    const QRect clip(0, 0, 64, 64);
    EXPECT_EQ(byRaster(line, QSize(64, 64), clip, 0xff00ff00, 2, QImage::Format_RGB32),
              byPainter(line, QSize(64, 64), clip, 0xff00ff00, 2, QImage::Format_RGB32));
}

