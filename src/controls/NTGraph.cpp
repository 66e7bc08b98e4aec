#include "controls/NTGraph.h"

#include "controls/GraphPlot.h"
#include "controls/NTGraphColumns.h"
#include "controls/NTGraphRaster.h"

#include <qcustomplot.h>

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace controls {

namespace {

constexpr long kMaxTraces = 32767;
constexpr double kGrabPixels = 5.0;

struct Trace {
    bool used = false;
    QString name;
    QColor colour = Qt::black;
    double width = 1.0;
    long mode = 10;
    bool shown = true;
    long markers = 0;
    bool sorted = true;
    /// When the trace was added: traces are drawn in the order they were added (a trace added
    /// into a deleted one's slot is drawn over the older ones, as an appended one would be).
    std::uint64_t serial = 0;
    /// The points PlotPoint adds to.
    std::vector<QPointF> own;
    /// The points of a shown plot, shared with it (GraphPlot): showing a plot copies no point.
    QList<QPointF> shared;
    /// The trace's points: the shown plot's while it has any, else its own.
    std::span<const QPointF> points() const {
        if (!shared.isEmpty()) return {shared.constData(), static_cast<std::size_t>(shared.size())};
        return own;
    }
    /// Bumped by every change of the points, so a drawing can tell its line is still good.
    std::uint64_t changes = 0;
    /// The line as last drawn, in pixels, and what it was drawn from: a redraw with the
    /// same points on the same axes (a repaint for a cursor, another trace's new sweep,
    /// the window uncovered) draws it again without walking the points.
    struct Drawn {
        std::uint64_t changes = ~std::uint64_t(0);
        double ax = 0, bx = 0, ay = 0, by = 0, lo = 0, hi = 0;
        bool logY = false;
        int columns = 0;
        QPolygonF line;
        std::size_t first = 0, last = 0;
    } drawn;
};

struct Cursor {
    double x = 0;
    double y = 0;
    long style = NTGraph::CursorVerticalLine;
    QColor colour = Qt::black;
    bool shown = false;
    bool dragX = false;
    QPixmap image;
};

/// A printf-style number format taken apart: the text before and after its one
/// conversion, and the conversion itself as the C library takes it.
struct NumberFormat {
    QString prefix;
    QByteArray conversion; ///< "%.3f", "%+5lld" ...
    QString suffix;
    bool integer = false;
};

/// Appends text with "%%" made into "%"; false when a lone "%" is left.
bool appendLiteral(QString& out, QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%') {
            if (i + 1 >= text.size() || text[i + 1] != u'%') return false;
            ++i;
        }
        out += text[i];
    }
    return true;
}

/// The format, or nullopt unless it holds exactly one conversion of f, e, g, d or i
/// with flags, a width and a precision of at most two digits each.
std::optional<NumberFormat> parseFormat(const QString& format) {
    if (format.isEmpty() || format.size() > 64) return std::nullopt;
    qsizetype start = -1;
    for (qsizetype i = 0; i < format.size(); ++i) {
        if (format[i] != u'%') continue;
        if (i + 1 < format.size() && format[i + 1] == u'%') {
            ++i;
            continue;
        }
        start = i;
        break;
    }
    if (start < 0) return std::nullopt;
    qsizetype i = start + 1;
    QByteArray flags;
    while (i < format.size() && QStringView(u"-+ 0#").contains(format[i]) && flags.size() < 5)
        flags += static_cast<char>(format[i++].unicode());
    auto digits = [&](QByteArray& into) {
        while (i < format.size() && format[i].isDigit() && format[i].unicode() < 128 && into.size() < 3)
            into += static_cast<char>(format[i++].unicode());
        return into.size() <= 2;
    };
    QByteArray width, precision;
    if (!digits(width)) return std::nullopt;
    bool hasPrecision = false;
    if (i < format.size() && format[i] == u'.') {
        hasPrecision = true;
        ++i;
        if (!digits(precision)) return std::nullopt;
    }
    if (i >= format.size()) return std::nullopt;
    const char16_t conv = format[i].unicode();
    NumberFormat f;
    f.integer = conv == u'd' || conv == u'i';
    if (!f.integer && !QStringView(u"fFeEgG").contains(QChar(conv))) return std::nullopt;
    f.conversion = "%" + flags + width + (hasPrecision ? "." + precision : QByteArray()) +
             (f.integer ? QByteArray("lld") : QByteArray(1, static_cast<char>(conv)));
    if (!appendLiteral(f.prefix, QStringView(format).left(start))) return std::nullopt;
    if (!appendLiteral(f.suffix, QStringView(format).mid(i + 1))) return std::nullopt;
    return f;
}

QString applyFormat(const NumberFormat& f, double value) {
    if (!std::isfinite(value)) return f.prefix + QString::number(value) + f.suffix;
    if (f.integer) {
        const double r = std::round(value);
        const long long n =
            std::abs(r) < 9.0e18 ? static_cast<long long>(r) : (r < 0 ? LLONG_MIN : LLONG_MAX);
        return f.prefix + QString::asprintf(f.conversion.constData(), n) + f.suffix;
    }
    return f.prefix + QString::asprintf(f.conversion.constData(), value) + f.suffix;
}

/// The ticks of one axis: automatic, or a fixed number of equal divisions; decades on a
/// log axis; numbers in the axis's format.
class GraphTicker : public QCPAxisTicker {
public:
    bool log = false;
    int divisions = 0;
    std::optional<NumberFormat> format;
    /// Labels in display units: each reads its tick times the scale (the axis keeps its values).
    double scale = 1.0;

    QString label(double value, const QLocale& locale, QChar formatChar, int precision) {
        return format ? applyFormat(*format, value * scale) : getTickLabel(value, locale, formatChar, precision);
    }

    void generate(const QCPRange& range, const QLocale& locale, QChar formatChar, int precision,
                  QVector<double>& ticks, QVector<double>* subTicks, QVector<QString>* tickLabels) override {
        if (!log && divisions <= 0 && scale != 1.0) {
            // Round numbers in display units (a range of 889.333 counts is marked at
            // multiples of 250, not at 444.667): the ticks are chosen on the scaled range
            // and mapped back onto the axis.
            const double s = scale;
            QCPRange shown(range.lower * s, range.upper * s);
            shown.normalize();
            scale = 1.0;
            QCPAxisTicker::generate(shown, locale, formatChar, precision, ticks, subTicks, tickLabels);
            scale = s;
            for (double& t : ticks)
                t /= s;
            if (subTicks)
                for (double& t : *subTicks)
                    t /= s;
            if (s < 0) {
                std::reverse(ticks.begin(), ticks.end());
                if (subTicks) std::reverse(subTicks->begin(), subTicks->end());
                if (tickLabels) std::reverse(tickLabels->begin(), tickLabels->end());
            }
        } else if (!log && divisions <= 0) {
            QCPAxisTicker::generate(range, locale, formatChar, precision, ticks, subTicks, tickLabels);
        } else {
            ticks.clear();
            if (subTicks) subTicks->clear();
            const bool logOk = log && range.lower > 0 && range.upper > range.lower;
            const double lo = logOk ? std::log10(range.lower) : range.lower;
            const double hi = logOk ? std::log10(range.upper) : range.upper;
            if (log && !logOk) {
                // nothing sensible to mark on a log axis that reaches zero
            } else if (divisions > 0) {
                for (int k = 0; k <= divisions; ++k) {
                    const double t = lo + (hi - lo) * k / divisions;
                    ticks << (log ? std::pow(10.0, t) : t);
                }
            } else {
                // Decades, at most about ten of them marked.
                const double first = std::ceil(lo - 1e-9), last = std::floor(hi + 1e-9);
                const double step = std::max(1.0, std::ceil((last - first + 1) / 10.0));
                for (double e = first; e <= last; e += step)
                    ticks << std::pow(10.0, e);
            }
            if (log && logOk && subTicks) {
                for (double e = std::floor(lo); e < hi; e += 1.0)
                    for (int m = 2; m <= 9; ++m) {
                        const double v = m * std::pow(10.0, e);
                        if (v > range.lower && v < range.upper) *subTicks << v;
                    }
            }
            if (tickLabels) *tickLabels = createLabelVector(ticks, locale, formatChar, precision);
        }
        if (tickLabels && format) {
            QVector<QString> formatted(ticks.size());
            for (int k = 0; k < ticks.size(); ++k)
                formatted[k] = applyFormat(*format, ticks[k] * scale);
            // A format too coarse for the range would write two ticks alike ("%.0f" over 0 to
            // 0.1): the automatic numbers stand in until the range suits it again.
            bool distinct = true;
            for (int k = 1; k < formatted.size() && distinct; ++k)
                distinct = formatted[k] != formatted[k - 1];
            if (distinct) *tickLabels = formatted;
        }
    }

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
        return QCPAxisTicker::getTickLabel(tick * scale, locale, formatChar, precision);
    }
};

} // namespace

// Draws every trace and cursor of the graph in one pass, from the graph's own
// point storage: no plottable object per trace, so thousands of short segments
// cost no more than their points.
class TraceLayer : public QCPLayerable {
public:
    explicit TraceLayer(QCustomPlot* plot)
        : QCPLayerable(plot, QString(), plot->axisRect()) {}
    std::vector<Trace>* traces = nullptr;
    std::vector<Cursor>* cursors = nullptr;

    /// The traces in use, in the order they were added.
    const std::vector<Trace*>& drawOrder() {
        m_order.clear();
        for (Trace& t : *traces)
            if (t.used) m_order.push_back(&t);
        std::sort(m_order.begin(), m_order.end(), [](const Trace* a, const Trace* b) { return a->serial < b->serial; });
        return m_order;
    }

protected:
    /// What the traces' picture was drawn for besides their lines: the axes' map, the plot area,
    /// the device, and each drawn trace's index and look.
    struct PictureKey {
        struct Look {
            std::size_t index;
            QRgb colour;
            double width;
            long mode, markers;
            bool operator==(const Look&) const = default;
        };
        double ax = 0, bx = 0, ay = 0, by = 0, lo = 0, hi = 0;
        bool logY = false;
        QRect area;
        QSize device;
        double pixelRatio = 1;
        std::vector<Look> looks;
        bool operator==(const PictureKey&) const = default;
    };
    /// The traces as last drawn, while every colour is opaque: a redraw with the same lines and
    /// looks (a cursor moved, the window uncovered, an unchanged replot) puts this picture down
    /// instead of drawing every line again. Empty while a trace is translucent.
    QImage m_picture;
    std::vector<Trace*> m_order;
    PictureKey m_pictureKey;

    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, false, QCP::aePlottables);
    }
    void draw(QCPPainter* painter) override;
};

namespace {

/// Draws a trace's line (copies one pixel apart for a thin wide line) and its point markers.
template <class Drawable, class MapY>
void drawLine(QCPPainter* painter, const Trace& t, const QPolygonF& line, int copies, std::size_t first,
              std::size_t last, int columns, Drawable drawable, double ax, double bx, MapY mapY) {
    if (line.isEmpty()) return;
    const std::span<const QPointF> pts = t.points();
    painter->drawPolyline(line);
    if (copies > 1) {
        QPolygonF copy = line;
        for (int k = 1; k < copies; ++k) {
            copy.translate(1, 1);
            painter->drawPolyline(copy);
        }
    }
    if (t.markers != 0 && last - first <= static_cast<std::size_t>(columns)) {
        painter->setPen(QPen(t.colour, 1));
        for (std::size_t i = first; i < last; ++i) {
            if (!drawable(pts[i].y())) continue;
            const QPointF p(ax * pts[i].x() + bx, mapY(pts[i].y()));
            painter->drawRect(QRectF(p.x() - 2, p.y() - 2, 4, 4));
        }
    }
}

} // namespace

void TraceLayer::draw(QCPPainter* painter) {
    auto* rect = parentPlot()->axisRect();
    QCPAxis* xa = rect->axis(QCPAxis::atBottom);
    QCPAxis* ya = rect->axis(QCPAxis::atLeft);
    const QRect area = rect->rect();
    const double lo = xa->range().lower, hi = xa->range().upper;
    const int columns = std::max(1, area.width());
    // One affine map per axis instead of a call per point; a log Y axis maps log10(y).
    const double ax = xa->coordToPixel(1.0) - xa->coordToPixel(0.0), bx = xa->coordToPixel(0.0);
    const bool logY = ya->scaleType() == QCPAxis::stLogarithmic;
    double ay = ya->coordToPixel(1.0) - ya->coordToPixel(0.0), by = ya->coordToPixel(0.0);
    if (logY) {
        const double l0 = std::log10(ya->range().lower), l1 = std::log10(ya->range().upper);
        const double p0 = ya->coordToPixel(ya->range().lower), p1 = ya->coordToPixel(ya->range().upper);
        ay = l1 != l0 ? (p1 - p0) / (l1 - l0) : 0.0;
        by = p0 - ay * l0;
    }
    // A value a log axis cannot show (zero or below) is left out.
    auto drawable = [logY](double y) { return !logY || y > 0; };
    auto mapY = [=](double y) { return logY ? ay * std::log10(y) + by : ay * y + by; };
    painter->save();
    painter->setClipRect(area);
    auto shownTrace = [](const Trace& t) { return t.used && t.shown && !t.points().empty(); };
    auto lineCurrent = [&](const Trace& t) {
        const Trace::Drawn& d = t.drawn;
        return d.changes == t.changes && d.ax == ax && d.bx == bx && d.ay == ay && d.by == by && d.lo == lo &&
               d.hi == hi && d.logY == logY && d.columns == columns;
    };
    QPolygonF poly;
    // The trace's line in pixels: walked again only when its points or the axes changed.
    auto lineOf = [&](Trace& t) -> const Trace::Drawn& {
        Trace::Drawn& d = t.drawn;
        if (lineCurrent(t)) return d;
        const std::span<const QPointF> pts = t.points();
        std::size_t first = 0, last = pts.size();
        if (t.sorted) {
            auto b = std::lower_bound(pts.begin(), pts.end(), lo,
                                      [](const QPointF& p, double x) { return p.x() < x; });
            auto e = std::upper_bound(pts.begin(), pts.end(), hi,
                                      [](double x, const QPointF& p) { return x < p.x(); });
            first = static_cast<std::size_t>(b - pts.begin());
            last = static_cast<std::size_t>(e - pts.begin());
            if (first > 0) --first; // keep the segment that enters the window
            if (last < pts.size()) ++last;
        }
        poly.clear();
        const std::size_t n = last - first;
        if (t.sorted && n > static_cast<std::size_t>(4 * columns)) {
            if (logY)
                walkColumns<true>(pts.subspan(first, n), ax, bx, ay, by, columns, poly);
            else if (ax > 0)
                walkColumnsRightwards(pts.subspan(first, n), ax, bx, ay, by, columns, poly);
            else
                walkColumns<false>(pts.subspan(first, n), ax, bx, ay, by, columns, poly);
        } else {
            poly.reserve(static_cast<int>(n));
            for (std::size_t i = first; i < last; ++i)
                if (drawable(pts[i].y()))
                    poly << QPointF(ax * pts[i].x() + bx, mapY(pts[i].y()));
        }
        if (poly.size() == 1) poly << poly.front() + QPointF(1, 0);
        d = Trace::Drawn{t.changes, ax, bx, ay, by, lo, hi, logY, columns, poly, first, last};
        return d;
    };
    // Thin lines are drawn as copies of a one-pixel line, one pixel apart: the raster engine
    // draws those on its fast path, a wide pen goes through the stroker.
    auto isThin = [](const Trace& t) { return t.width <= 3.0 && t.mode != 2; };
    auto copiesOf = [&](const Trace& t) { return isThin(t) ? std::max(1, static_cast<int>(std::lround(t.width))) : 1; };
    auto drawTrace = [&](QCPPainter* painter, Trace& t) {
        const bool thin = isThin(t);
        QPen pen(t.colour, thin ? 0.0 : std::max(0.0, t.width));
        pen.setCosmetic(thin);
        pen.setCapStyle(Qt::FlatCap);
        if (t.mode == 2) pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        const Trace::Drawn& d = lineOf(t);
        drawLine(painter, t, d.line, copiesOf(t), d.first, d.last, columns, drawable, ax, bx, mapY);
    };
    // Every colour opaque: the traces are drawn into a picture of their own, which is put down
    // (a line put down from it gives the very pixels it gives drawn) and kept; a redraw with the
    // same lines and looks (a cursor moved, the window uncovered, an unchanged replot) puts it
    // down again without drawing a line.
    const QPaintDevice* device = painter->device();
    PictureKey key{ax, bx, ay, by, lo, hi, logY, area, QSize(device->width(), device->height()),
                   device->devicePixelRatioF(), {}};
    bool opaque = true, unchanged = true;
    const std::vector<Trace*>& order = drawOrder();
    for (std::size_t i = 0; i < order.size() && opaque; ++i) {
        const Trace& t = *order[i];
        if (!shownTrace(t)) continue;
        opaque = t.colour.alpha() == 255;
        unchanged = unchanged && lineCurrent(t);
        key.looks.push_back({static_cast<std::size_t>(&t - traces->data()), t.colour.rgba(), t.width, t.mode, t.markers});
    }
    if (opaque) {
        // Where the picture is one pixel to a point (no scaling), only the plot area is ever
        // drawn into and put down; otherwise the whole of it.
        const QRect pixelArea = key.pixelRatio == 1.0 ? area & QRect(QPoint(0, 0), key.device) : QRect();
        if (!unchanged || m_picture.isNull() || !(key == m_pictureKey)) {
            if (m_picture.size() != key.device)
                m_picture = QImage(key.device, QImage::Format_ARGB32_Premultiplied);
            m_picture.setDevicePixelRatio(key.pixelRatio);
            if (pixelArea.isValid()) {
                for (int y = pixelArea.top(); y <= pixelArea.bottom(); ++y)
                    std::fill_n(reinterpret_cast<QRgb*>(m_picture.scanLine(y)) + pixelArea.left(), pixelArea.width(),
                                QRgb(0));
            } else {
                m_picture.fill(Qt::transparent);
            }
            // A one-pixel line (no markers) goes straight into the picture's scanlines, where
            // nothing scales or smooths it; the others are drawn by a painter on the picture.
            const bool direct = pixelArea.isValid() && !painter->antialiasing() && ThinLineRaster::supports(m_picture);
            std::optional<QCPPainter> onPicture;
            for (Trace* shown : order) {
                Trace& t = *shown;
                if (!shownTrace(t)) continue;
                const QPolygonF& line = lineOf(t).line;
                if (direct && isThin(t) && t.markers == 0 && ThinLineRaster::handles(line.constData(), line.size())) {
                    onPicture.reset();
                    ThinLineRaster raster(m_picture, area);
                    raster.drawCopies(line, copiesOf(t), t.colour.rgba64().toArgb32());
                    continue;
                }
                if (!onPicture) {
                    onPicture.emplace(&m_picture);
                    onPicture->setAntialiasing(painter->antialiasing());
                    onPicture->setClipRect(area);
                }
                drawTrace(&*onPicture, t);
            }
            m_pictureKey = std::move(key);
        }
        if (pixelArea.isValid())
            painter->drawImage(pixelArea.topLeft(), m_picture, pixelArea);
        else
            painter->drawImage(QPointF(0, 0), m_picture);
    } else {
        m_picture = QImage();
        for (Trace* t : order)
            if (shownTrace(*t)) drawTrace(painter, *t);
    }
    for (const Cursor& c : *cursors) {
        if (!c.shown) continue;
        const double x = xa->coordToPixel(c.x);
        if (c.style == NTGraph::CursorPoint) {
            if (!drawable(c.y)) continue;
            const QPointF p(x, mapY(c.y));
            painter->setPen(QPen(c.colour, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(p, 4.0, 4.0);
            painter->drawLine(p - QPointF(7, 0), p + QPointF(7, 0));
            painter->drawLine(p - QPointF(0, 7), p + QPointF(0, 7));
            continue;
        }
        QPen pen(c.colour, 1);
        if (!c.dragX) pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    painter->restore();
}

struct NTGraph::Impl {
    QCustomPlot* plot = nullptr;
    TraceLayer* layer = nullptr;
    std::vector<Trace> traces;
    std::uint64_t nextSerial = 0;
    std::vector<Cursor> cursors;
    long current = -1;
    long currentCursor = -1;
    std::vector<double> markers{0.0};
    long markerIndex = 0;
    QColor frame = QColor(224, 224, 224);
    QColor plotArea = Qt::white;
    int repaints = 0;
    /// A replot is queued (Refresh) and has not run yet.
    bool replotQueued = false;
    QCPTextElement* caption = nullptr;
    QString captionText;
    QSharedPointer<GraphTicker> xTicker = QSharedPointer<GraphTicker>::create();
    QSharedPointer<GraphTicker> yTicker = QSharedPointer<GraphTicker>::create();
    QString xFormat, yFormat;
    // Drag state.
    int dragCursor = -1;
    bool panning = false;
    double panLastX = 0;

    Trace* trace(long i) { return i >= 0 && i < static_cast<long>(traces.size()) && traces[i].used ? &traces[i] : nullptr; }
    const Trace* trace(long i) const {
        return i >= 0 && i < static_cast<long>(traces.size()) && traces[i].used ? &traces[i] : nullptr;
    }
    Cursor* cursor() { return currentCursor >= 0 && currentCursor < static_cast<long>(cursors.size()) ? &cursors[currentCursor] : nullptr; }
    const Cursor* cursor() const {
        return currentCursor >= 0 && currentCursor < static_cast<long>(cursors.size()) ? &cursors[currentCursor] : nullptr;
    }
    int cursorAt(double px) const {
        QCPAxis* xa = plot->xAxis;
        int best = -1;
        double bestDist = kGrabPixels;
        for (int i = 0; i < static_cast<int>(cursors.size()); ++i) {
            if (!cursors[i].shown || !cursors[i].dragX) continue;
            const double d = std::abs(xa->coordToPixel(cursors[i].x) - px);
            if (d <= bestDist) {
                bestDist = d;
                best = i;
            }
        }
        return best;
    }
};

NTGraph::NTGraph(QWidget* parent) : QWidget(parent), d(std::make_unique<Impl>()) {
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    d->plot = new QCustomPlot(this);
    lay->addWidget(d->plot);
    d->plot->setNotAntialiasedElements(QCP::aeAll);
    d->plot->setPlottingHint(QCP::phFastPolylines, true);
    d->plot->axisRect()->setAutoMargins(QCP::msLeft | QCP::msBottom);
    d->plot->axisRect()->setMargins(QMargins(0, 4, 6, 0));
    d->plot->xAxis->setRange(0, 1);
    d->plot->yAxis->setRange(-1, 1);
    d->plot->xAxis->setTicker(d->xTicker);
    d->plot->yAxis->setTicker(d->yTicker);
    d->layer = new TraceLayer(d->plot);
    d->layer->traces = &d->traces;
    d->layer->cursors = &d->cursors;
    setGraphColours(d->frame, d->plotArea);
    d->plot->setMouseTracking(true);

    connect(d->plot, &QCustomPlot::afterReplot, this, [this] { ++d->repaints; });
    connect(d->plot, &QCustomPlot::afterLayout, this, &NTGraph::LaidOut);
    connect(d->plot, &QCustomPlot::mousePress, this, [this](QMouseEvent* e) {
        if (e->button() != Qt::LeftButton) return;
        const double px = e->position().x();
        d->dragCursor = d->cursorAt(px);
        d->panning = d->dragCursor < 0;
        d->panLastX = px;
    });
    connect(d->plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        const double px = e->position().x();
        QCPAxis* xa = d->plot->xAxis;
        if (d->dragCursor >= 0 && (e->buttons() & Qt::LeftButton)) {
            const double x = std::clamp(xa->pixelToCoord(px), xa->range().lower, xa->range().upper);
            d->cursors[d->dragCursor].x = x;
            emit CursorMoved(d->dragCursor, x, d->plot->yAxis->pixelToCoord(e->position().y()));
            d->plot->replot(QCustomPlot::rpQueuedReplot);
            return;
        }
        if (d->panning && (e->buttons() & Qt::LeftButton)) {
            const double dx = xa->pixelToCoord(px) - xa->pixelToCoord(d->panLastX);
            d->panLastX = px;
            if (dx == 0) return;
            xa->setRange(xa->range().lower - dx, xa->range().upper - dx);
            emit Panned(dx, 0.0);
            d->plot->replot(QCustomPlot::rpQueuedReplot);
            return;
        }
        const int c = d->cursorAt(px);
        if (c >= 0 && !d->cursors[c].image.isNull())
            d->plot->setCursor(QCursor(d->cursors[c].image));
        else if (c >= 0)
            d->plot->setCursor(Qt::SizeHorCursor);
        else
            d->plot->unsetCursor();
    });
    connect(d->plot, &QCustomPlot::mouseRelease, this, [this](QMouseEvent*) {
        d->dragCursor = -1;
        d->panning = false;
    });
}

NTGraph::~NTGraph() = default;

void NTGraph::ClearTraces() {
    d->traces.clear();
    d->current = -1;
}

namespace {
// Empties a trace for its slot's next use, keeping the storage of its points (a scope that
// replaces its trace on every sweep then fills the same memory).
void recycle(Trace& t) {
    std::vector<QPointF> own = std::move(t.own);
    own.clear();
    t = Trace{};
    t.own = std::move(own);
}
} // namespace

void NTGraph::AddTrace() {
    // The first deleted slot takes the new trace, so a caller that replaces a trace again and
    // again (the scope, on every sweep) never runs the graph out of indexes.
    auto free = std::find_if(d->traces.begin(), d->traces.end(), [](const Trace& t) { return !t.used; });
    if (free == d->traces.end()) {
        if (static_cast<long>(d->traces.size()) >= kMaxTraces) {
            // No index left: what follows goes nowhere rather than onto another trace.
            d->current = -1;
            return;
        }
        free = d->traces.emplace(d->traces.end());
    }
    recycle(*free);
    free->used = true;
    free->serial = ++d->nextSerial;
    d->current = static_cast<long>(free - d->traces.begin());
}

long NTGraph::CurrentTrace() const { return d->current; }
void NTGraph::setCurrentTrace(long index) { d->current = index; }

void NTGraph::DeleteTrace(std::int16_t index) {
    if (Trace* t = d->trace(index)) recycle(*t);
}

QString NTGraph::TraceName() const { const Trace* t = d->trace(d->current); return t ? t->name : QString(); }
void NTGraph::setTraceName(const QString& name) { if (Trace* t = d->trace(d->current)) t->name = name; }
QColor NTGraph::TraceColour() const { const Trace* t = d->trace(d->current); return t ? t->colour : QColor(); }
void NTGraph::setTraceColour(const QColor& colour) { if (Trace* t = d->trace(d->current)) t->colour = colour; }
double NTGraph::TraceWidth() const { const Trace* t = d->trace(d->current); return t ? t->width : 0; }
void NTGraph::setTraceWidth(double width) {
    if (Trace* t = d->trace(d->current); t && std::isfinite(width)) t->width = std::max(0.0, width);
}
long NTGraph::TraceMode() const { const Trace* t = d->trace(d->current); return t ? t->mode : 0; }
void NTGraph::setTraceMode(long mode) { if (Trace* t = d->trace(d->current)) t->mode = mode; }
bool NTGraph::TraceShown() const { const Trace* t = d->trace(d->current); return t && t->shown; }
void NTGraph::setTraceShown(bool shown) { if (Trace* t = d->trace(d->current)) t->shown = shown; }
long NTGraph::TraceMarkers() const { const Trace* t = d->trace(d->current); return t ? t->markers : 0; }
void NTGraph::setTraceMarkers(long markers) { if (Trace* t = d->trace(d->current)) t->markers = markers; }

void NTGraph::PlotPoint(double x, double y, std::int16_t trace) {
    Trace* t = d->trace(trace);
    if (!t || !std::isfinite(x) || !std::isfinite(y)) return;
    if (!t->shared.isEmpty()) {
        // A point added to a shown plot: the trace takes the points over as its own.
        t->own.assign(t->shared.cbegin(), t->shared.cend());
        t->shared.clear();
    }
    if (!t->own.empty() && x < t->own.back().x()) t->sorted = false;
    t->own.emplace_back(x, y);
    ++t->changes;
}

bool NTGraph::GetTraceValue(double& value, long& index, std::int16_t trace) const {
    const Trace* t = d->trace(trace);
    if (!t || index < 0 || index >= static_cast<long>(t->points().size())) return false;
    value = t->points()[static_cast<std::size_t>(index)].y();
    return true;
}

void NTGraph::SetAxisRanges(double xMin, double xMax, double yMin, double yMax) {
    if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(yMin) || !std::isfinite(yMax)) return;
    if (xMax <= xMin) xMax = xMin + 1e-9;
    if (yMax <= yMin) yMax = yMin + 1e-9;
    d->plot->xAxis->setRange(xMin, xMax);
    if (d->yTicker->log) {
        // Decades: kept within what a double holds.
        yMin = std::clamp(yMin, -300.0, 299.0);
        yMax = std::clamp(yMax, yMin + 1e-9, 300.0);
        d->plot->yAxis->setRange(std::pow(10.0, yMin), std::pow(10.0, yMax));
    } else {
        d->plot->yAxis->setRange(yMin, yMax);
    }
}

void NTGraph::GetAxisRanges(double& xMin, double& xMax, double& yMin, double& yMax) const {
    const QCPRange x = d->plot->xAxis->range(), y = d->plot->yAxis->range();
    xMin = x.lower;
    xMax = x.upper;
    yMin = d->yTicker->log ? std::log10(y.lower) : y.lower;
    yMax = d->yTicker->log ? std::log10(y.upper) : y.upper;
}

int NTGraph::TraceCount() const { return static_cast<int>(d->traces.size()); }
int NTGraph::PointCount(std::int16_t trace) const {
    const Trace* t = d->trace(trace);
    return t ? static_cast<int>(t->points().size()) : 0;
}

void NTGraph::AddCursor() {
    d->cursors.emplace_back();
    d->currentCursor = static_cast<long>(d->cursors.size()) - 1;
}
long NTGraph::CurrentCursor() const { return d->currentCursor; }
void NTGraph::setCurrentCursor(long index) { d->currentCursor = index; }
double NTGraph::CursorPosition() const { const Cursor* c = d->cursor(); return c ? c->x : 0; }
void NTGraph::setCursorPosition(double x) { if (Cursor* c = d->cursor(); c && std::isfinite(x)) c->x = x; }
QColor NTGraph::CursorColour() const { const Cursor* c = d->cursor(); return c ? c->colour : QColor(); }
void NTGraph::setCursorColour(const QColor& colour) { if (Cursor* c = d->cursor()) c->colour = colour; }
bool NTGraph::CursorShown() const { const Cursor* c = d->cursor(); return c && c->shown; }
void NTGraph::setCursorShown(bool shown) { if (Cursor* c = d->cursor()) c->shown = shown; }
void NTGraph::setCursorDraggable(bool horizontal, bool) { if (Cursor* c = d->cursor()) c->dragX = horizontal; }
void NTGraph::setCursorImage(const QPixmap& image) { if (Cursor* c = d->cursor()) c->image = image; }
long NTGraph::CursorStyle() const {
    const Cursor* c = d->cursor();
    return c ? c->style : CursorVerticalLine;
}
void NTGraph::setCursorStyle(long style) {
    if (Cursor* c = d->cursor()) c->style = style;
}
double NTGraph::CursorY() const {
    const Cursor* c = d->cursor();
    return c ? c->y : 0;
}
void NTGraph::setCursorY(double y) {
    if (Cursor* c = d->cursor(); c && std::isfinite(y)) c->y = y;
}

// ---- caption, axis labels, number formats, scale and grid ------------------------

QString NTGraph::Caption() const {
    return d->captionText;
}
void NTGraph::setCaption(const QString& caption) {
    d->captionText = caption;
    QCPLayoutGrid* layout = d->plot->plotLayout();
    if (caption.isEmpty()) {
        if (d->caption) {
            layout->remove(d->caption); // deletes the element
            d->caption = nullptr;
            layout->simplify();
        }
        return;
    }
    if (!d->caption) {
        layout->insertRow(0);
        d->caption =
            new QCPTextElement(d->plot, caption, QFont(font().family(), font().pointSize(), QFont::Bold));
        layout->addElement(0, 0, d->caption);
    }
    d->caption->setText(caption);
}
QString NTGraph::XLabel() const {
    return d->plot->xAxis->label();
}
void NTGraph::setXLabel(const QString& label) {
    d->plot->xAxis->setLabel(label);
}
QString NTGraph::YLabel() const {
    return d->plot->yAxis->label();
}
void NTGraph::setYLabel(const QString& label) {
    d->plot->yAxis->setLabel(label);
}
QString NTGraph::XNumberFormat() const {
    return d->xFormat;
}
void NTGraph::setXNumberFormat(const QString& format) {
    d->xFormat = format;
    d->xTicker->format = parseFormat(format);
}
QString NTGraph::YNumberFormat() const {
    return d->yFormat;
}
void NTGraph::setYNumberFormat(const QString& format) {
    d->yFormat = format;
    d->yTicker->format = parseFormat(format);
}
bool NTGraph::YLog() const {
    return d->yTicker->log;
}
void NTGraph::setYLog(bool on) {
    if (on == d->yTicker->log) return;
    d->yTicker->log = on;
    QCPAxis* ya = d->plot->yAxis;
    if (on) {
        // A range a log axis cannot show becomes one decade.
        const QCPRange r = ya->range();
        ya->setScaleType(QCPAxis::stLogarithmic);
        ya->setRange(r.lower > 0 && r.upper > r.lower ? r : QCPRange(1.0, 10.0));
    } else {
        ya->setScaleType(QCPAxis::stLinear);
    }
}
long NTGraph::YGridNumber() const {
    return d->yTicker->divisions;
}
void NTGraph::setYGridNumber(long divisions) {
    // More divisions than pixel rows say nothing.
    d->yTicker->divisions = static_cast<int>(std::clamp(divisions, 0L, 1000L));
}
std::optional<QString> NTGraph::formatNumber(const QString& format, double value) {
    const std::optional<NumberFormat> f = parseFormat(format);
    if (!f) return std::nullopt;
    return applyFormat(*f, value);
}

long NTGraph::MarkerIndex() const { return d->markerIndex; }
void NTGraph::setMarkerIndex(long index) {
    if (index < 0 || index > kMaxTraces) return;
    d->markerIndex = index;
    if (static_cast<std::size_t>(index) >= d->markers.size()) d->markers.resize(static_cast<std::size_t>(index) + 1, 0.0);
}
double NTGraph::MarkerPosition() const { return d->markers[static_cast<std::size_t>(d->markerIndex)]; }
void NTGraph::setMarkerPosition(double x) {
    if (std::isfinite(x)) d->markers[static_cast<std::size_t>(d->markerIndex)] = x;
}

void NTGraph::showPlot(const GraphPlot& plot) {
    setCaption(plot.caption);
    setXLabel(plot.xLabel);
    setYLabel(plot.yLabel);
    setXNumberFormat(plot.xNumberFormat);
    setYNumberFormat(plot.yNumberFormat);
    // The scale first: the ranges are then taken as that scale takes them.
    setYLog(plot.yLog);
    setYGridNumber(plot.yGridNumber);
    SetAxisRanges(plot.ranges.xMin, plot.ranges.xMax, plot.ranges.yMin, plot.ranges.yMax);
    // The traces' storage is kept and written over: a plot of the same size costs no allocation.
    const std::size_t n = std::min<std::size_t>(plot.traces.size(), kMaxTraces);
    d->traces.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const GraphPlot::Trace& from = plot.traces[i];
        Trace& t = d->traces[i];
        t = Trace{};
        t.used = true;
        t.serial = i;
        t.colour = from.colour;
        t.width = std::isfinite(from.width) ? std::max(0.0, from.width) : 1.0;
        t.shared = from.points; // shared with the plot, not copied
        // One pass over the points: the order noted; points that are not finite go (rare;
        // only then does the graph get a copy of its own).
        if (from.finiteAndInOrder) continue;
        const std::span<const QPointF> pts = t.points();
        bool finite = true;
        for (std::size_t k = 0; k < pts.size(); ++k) {
            const QPointF& p = pts[k];
            finite = finite && std::isfinite(p.x()) && std::isfinite(p.y());
            if (k > 0 && p.x() < pts[k - 1].x()) t.sorted = false;
        }
        if (!finite) {
            t.shared.removeIf([](const QPointF& p) { return !std::isfinite(p.x()) || !std::isfinite(p.y()); });
            const std::span<const QPointF> kept = t.points();
            t.sorted = std::is_sorted(kept.begin(), kept.end(),
                                      [](const QPointF& a, const QPointF& b) { return a.x() < b.x(); });
        }
    }
    d->current = static_cast<long>(n) - 1;
    while (d->cursors.size() < plot.cursors.size())
        d->cursors.emplace_back();
    for (std::size_t i = 0; i < plot.cursors.size(); ++i) {
        const GraphPlot::Cursor& from = plot.cursors[i];
        Cursor& c = d->cursors[i];
        c.shown = from.shown;
        c.colour = from.colour;
        c.style = from.style;
        if (std::isfinite(from.x)) c.x = from.x;
        if (std::isfinite(from.y)) c.y = from.y;
    }
    if (d->currentCursor < 0 && !d->cursors.empty()) d->currentCursor = 0;
    Refresh();
}

void NTGraph::setGraphColours(const QColor& frame, const QColor& plotArea) {
    d->frame = frame;
    d->plotArea = plotArea;
    d->plot->setBackground(QBrush(frame));
    d->plot->axisRect()->setBackground(QBrush(plotArea));
}
QColor NTGraph::FrameColour() const { return d->frame; }
QColor NTGraph::PlotAreaColour() const { return d->plotArea; }

void NTGraph::setValueLabelsShown(bool shown) {
    d->plot->yAxis->setTickLabels(shown);
    d->plot->yAxis->setTicks(shown);
}

void NTGraph::setValueAxisScale(double scale) {
    if (!std::isfinite(scale) || scale == 0) scale = 1.0;
    if (scale == d->yTicker->scale) return;
    d->yTicker->scale = scale;
    Refresh();
}

double NTGraph::valueAxisScale() const { return d->yTicker->scale; }

QString NTGraph::valueAxisLabel(double value) const {
    QCPAxis* y = d->plot->yAxis;
    const QChar format = y->numberFormat().isEmpty() ? QLatin1Char('g') : y->numberFormat().at(0);
    return d->yTicker->label(value, d->plot->locale(), format, y->numberPrecision());
}

int NTGraph::valueToPixel(double y) const {
    return static_cast<int>(std::lround(d->plot->yAxis->coordToPixel(y))) + d->plot->y();
}

void NTGraph::Refresh() {
    // Queued as a call, not as the plot's own queued replot: that one finds its slot by name each
    // time (a meta-object look-up, in the scope's tick for every capture).
    if (std::exchange(d->replotQueued, true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (std::exchange(d->replotQueued, false)) d->plot->replot(QCustomPlot::rpRefreshHint);
        },
        Qt::QueuedConnection);
}
void NTGraph::replotNow() {
    d->replotQueued = false; // drawn now: a replot still queued has nothing to add
    d->plot->replot(QCustomPlot::rpImmediateRefresh);
}

QPointF NTGraph::pixelOf(double x, double y) const {
    const QPointF p(d->plot->xAxis->coordToPixel(x), d->plot->yAxis->coordToPixel(y));
    return d->plot->mapTo(this, p.toPoint()) + (p - p.toPoint());
}

QStringList NTGraph::tickLabels(Qt::Orientation axis) const {
    const QCPAxis* a = axis == Qt::Horizontal ? d->plot->xAxis : d->plot->yAxis;
    const QVector<QString> labels = a->tickVectorLabels();
    return QStringList(labels.cbegin(), labels.cend());
}
int NTGraph::repaintCount() const { return d->repaints; }

void NTGraph::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Refresh();
}

} // namespace controls
