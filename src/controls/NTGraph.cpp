#include "controls/NTGraph.h"

#include <qcustomplot.h>

#include <QtGui/QCursor>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>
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
    std::vector<QPointF> points;
};

struct Cursor {
    double x = 0;
    QColor colour = Qt::black;
    bool shown = false;
    bool dragX = false;
    QPixmap image;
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

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override {
        applyAntialiasingHint(painter, false, QCP::aePlottables);
    }
    void draw(QCPPainter* painter) override;
};

void TraceLayer::draw(QCPPainter* painter) {
    auto* rect = parentPlot()->axisRect();
    QCPAxis* xa = rect->axis(QCPAxis::atBottom);
    QCPAxis* ya = rect->axis(QCPAxis::atLeft);
    const QRect area = rect->rect();
    const double lo = xa->range().lower, hi = xa->range().upper;
    const int columns = std::max(1, area.width());
    // Both axes are linear: one affine map per axis instead of a call per point.
    const double ax = xa->coordToPixel(1.0) - xa->coordToPixel(0.0), bx = xa->coordToPixel(0.0);
    const double ay = ya->coordToPixel(1.0) - ya->coordToPixel(0.0), by = ya->coordToPixel(0.0);
    painter->save();
    painter->setClipRect(area);
    QPolygonF poly;
    for (const Trace& t : *traces) {
        if (!t.used || !t.shown || t.points.empty()) continue;
        // Thin lines are drawn as copies of a one-pixel line, one pixel apart: the raster
        // engine draws those on its fast path, a wide pen goes through the stroker.
        const bool thin = t.width <= 3.0 && t.mode != 2;
        const int copies = thin ? std::max(1, static_cast<int>(std::lround(t.width))) : 1;
        QPen pen(t.colour, thin ? 0.0 : std::max(0.0, t.width));
        pen.setCosmetic(thin);
        pen.setCapStyle(Qt::FlatCap);
        if (t.mode == 2) pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        std::size_t first = 0, last = t.points.size();
        if (t.sorted) {
            auto b = std::lower_bound(t.points.begin(), t.points.end(), lo,
                                      [](const QPointF& p, double x) { return p.x() < x; });
            auto e = std::upper_bound(t.points.begin(), t.points.end(), hi,
                                      [](double x, const QPointF& p) { return x < p.x(); });
            first = static_cast<std::size_t>(b - t.points.begin());
            last = static_cast<std::size_t>(e - t.points.begin());
            if (first > 0) --first; // keep the segment that enters the window
            if (last < t.points.size()) ++last;
        }
        poly.clear();
        const std::size_t n = last - first;
        if (t.sorted && n > static_cast<std::size_t>(4 * columns)) {
            // More points than pixels: one vertical run from the column's lowest to its highest
            // value, in the order that ends nearer to where the trace goes on.
            int column = std::numeric_limits<int>::min();
            double yFirst = 0, yMin = 0, yMax = 0, yLast = 0, px = 0;
            auto flush = [&] {
                if (column == std::numeric_limits<int>::min()) return;
                const bool upwards = std::abs(yLast - yMax) <= std::abs(yLast - yMin);
                if (yMin == yMax)
                    poly << QPointF(px, yMin);
                else if (upwards)
                    poly << QPointF(px, yMin) << QPointF(px, yMax);
                else
                    poly << QPointF(px, yMax) << QPointF(px, yMin);
                Q_UNUSED(yFirst);
            };
            for (std::size_t i = first; i < last; ++i) {
                const double x = ax * t.points[i].x() + bx;
                const double y = ay * t.points[i].y() + by;
                const int c = static_cast<int>(std::floor(x));
                if (c != column) {
                    flush();
                    column = c;
                    px = x;
                    yFirst = yMin = yMax = yLast = y;
                } else {
                    yMin = std::min(yMin, y);
                    yMax = std::max(yMax, y);
                    yLast = y;
                }
            }
            flush();
        } else {
            poly.reserve(static_cast<int>(n));
            for (std::size_t i = first; i < last; ++i)
                poly << QPointF(ax * t.points[i].x() + bx, ay * t.points[i].y() + by);
        }
        if (poly.size() == 1) poly << poly.front() + QPointF(1, 0);
        for (int k = 0; k < copies; ++k) {
            if (k > 0) poly.translate(1, 1);
            painter->drawPolyline(poly);
        }
        if (t.markers != 0 && n <= static_cast<std::size_t>(columns)) {
            painter->setPen(QPen(t.colour, 1));
            for (std::size_t i = first; i < last; ++i) {
                const QPointF p(xa->coordToPixel(t.points[i].x()), ya->coordToPixel(t.points[i].y()));
                painter->drawRect(QRectF(p.x() - 2, p.y() - 2, 4, 4));
            }
        }
    }
    for (const Cursor& c : *cursors) {
        if (!c.shown) continue;
        const double x = xa->coordToPixel(c.x);
        QPen pen(c.colour, 1);
        if (!c.dragX) pen.setStyle(Qt::DashLine);
        painter->setPen(pen);
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    painter->restore();
}

// Value-axis labels in display units: the axis keeps its normalised range, each
// label shows the tick times the scale.
class ScaledTicker : public QCPAxisTicker {
public:
    double scale = 1.0;
    QString label(double value, const QLocale& locale, QChar formatChar, int precision) {
        return getTickLabel(value, locale, formatChar, precision);
    }

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
        return QCPAxisTicker::getTickLabel(tick * scale, locale, formatChar, precision);
    }
};

struct NTGraph::Impl {
    QCustomPlot* plot = nullptr;
    QSharedPointer<ScaledTicker> valueTicker;
    TraceLayer* layer = nullptr;
    std::vector<Trace> traces;
    std::vector<Cursor> cursors;
    long current = -1;
    long currentCursor = -1;
    std::vector<double> markers{0.0};
    long markerIndex = 0;
    QColor frame = QColor(224, 224, 224);
    QColor plotArea = Qt::white;
    int repaints = 0;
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
    d->valueTicker = QSharedPointer<ScaledTicker>::create();
    d->plot->yAxis->setTicker(d->valueTicker);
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

void NTGraph::AddTrace() {
    if (static_cast<long>(d->traces.size()) >= kMaxTraces) {
        // No index left: what follows goes nowhere rather than onto another trace.
        d->current = -1;
        return;
    }
    d->traces.emplace_back();
    d->traces.back().used = true;
    d->current = static_cast<long>(d->traces.size()) - 1;
}

long NTGraph::CurrentTrace() const { return d->current; }
void NTGraph::setCurrentTrace(long index) { d->current = index; }

void NTGraph::DeleteTrace(std::int16_t index) {
    if (Trace* t = d->trace(index)) *t = Trace{};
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
    if (!t->points.empty() && x < t->points.back().x()) t->sorted = false;
    t->points.emplace_back(x, y);
}

bool NTGraph::GetTraceValue(double& value, long& index, std::int16_t trace) const {
    const Trace* t = d->trace(trace);
    if (!t || index < 0 || index >= static_cast<long>(t->points.size())) return false;
    value = t->points[static_cast<std::size_t>(index)].y();
    return true;
}

void NTGraph::SetAxisRanges(double xMin, double xMax, double yMin, double yMax) {
    if (!std::isfinite(xMin) || !std::isfinite(xMax) || !std::isfinite(yMin) || !std::isfinite(yMax)) return;
    if (xMax <= xMin) xMax = xMin + 1e-9;
    if (yMax <= yMin) yMax = yMin + 1e-9;
    d->plot->xAxis->setRange(xMin, xMax);
    d->plot->yAxis->setRange(yMin, yMax);
}

int NTGraph::TraceCount() const { return static_cast<int>(d->traces.size()); }
int NTGraph::PointCount(std::int16_t trace) const {
    const Trace* t = d->trace(trace);
    return t ? static_cast<int>(t->points.size()) : 0;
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
    if (scale == d->valueTicker->scale) return;
    d->valueTicker->scale = scale;
    Refresh();
}

double NTGraph::valueAxisScale() const { return d->valueTicker->scale; }

QString NTGraph::valueAxisLabel(double value) const {
    QCPAxis* y = d->plot->yAxis;
    const QChar format = y->numberFormat().isEmpty() ? QLatin1Char('g') : y->numberFormat().at(0);
    return d->valueTicker->label(value, d->plot->locale(), format, y->numberPrecision());
}

int NTGraph::valueToPixel(double y) const {
    return static_cast<int>(std::lround(d->plot->yAxis->coordToPixel(y))) + d->plot->y();
}

void NTGraph::Refresh() { d->plot->replot(QCustomPlot::rpQueuedReplot); }
void NTGraph::replotNow() { d->plot->replot(QCustomPlot::rpImmediateRefresh); }
int NTGraph::repaintCount() const { return d->repaints; }

void NTGraph::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Refresh();
}

} // namespace controls
