/*
 * Stands in for the real graph control by storing what it is told instead of painting, so a test
 * can read the drawing back as plain data. Adding a trace or a cursor makes it the current one,
 * and the property setters act on the current item, so a caller adds or selects first and sets
 * afterwards. Points are the exception: they go to a trace given by index. A deleted trace keeps
 * its slot, so indices handed out earlier stay valid.
 */
#pragma once
// A graph that keeps what the oscilloscope draws: traces with their settings and
// points, cursors, axis ranges and the number of repaint requests.

#include "controls/NTGraph.h"

#include <map>
#include <vector>

struct RecordingGraph : controls::GraphSurface {
    struct Trace {
        bool alive = true;
        QString name;
        QColor colour;
        double width = 1;
        long mode = 0;
        bool shown = true;
        long markers = 0;
        std::vector<std::pair<double, double>> points;
    };
    struct Cursor {
        double x = 0;
        QColor colour;
        bool shown = false;
        bool draggable = false;
    };
    std::vector<Trace> traces;
    std::vector<Cursor> cursors;
    long current = -1;
    long currentCursor = -1;
    std::map<long, double> markers;
    long markerIndex = 0;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int rangeSets = 0;
    int refreshes = 0;
    QColor frame, plot;

    // The index goes through at(), so a trace number of -1, which turns into a huge size_t, throws
    // std::out_of_range. A setter called before the first AddTrace, or after ClearTraces,
    // therefore fails loudly.
    Trace& t(long i) { return traces.at(static_cast<size_t>(i)); }
    void ClearTraces() override {
        traces.clear();
        current = -1;
    }
    void AddTrace() override {
        traces.emplace_back();
        current = static_cast<long>(traces.size()) - 1;
    }
    long CurrentTrace() const override { return current; }
    void setCurrentTrace(long i) override { current = i; }
    void DeleteTrace(std::int16_t i) override {
        // The slot is overwritten, not erased, because erasing would shift the index of each later
        // trace. Trace{false} gives just alive and leaves the rest at its defaults, with no
        // points. An index out of range is ignored.
        if (i >= 0 && i < static_cast<long>(traces.size())) traces[i] = Trace{false};
    }
    void setTraceName(const QString& n) override { t(current).name = n; }
    void setTraceColour(const QColor& c) override { t(current).colour = c; }
    void setTraceWidth(double w) override { t(current).width = w; }
    void setTraceMode(long m) override { t(current).mode = m; }
    void setTraceShown(bool s) override { t(current).shown = s; }
    void setTraceMarkers(long m) override { t(current).markers = m; }
    void PlotPoint(double x, double y, std::int16_t i) override { t(i).points.emplace_back(x, y); }
    bool GetTraceValue(double& v, long& index, std::int16_t i) const override {
        const auto& p = traces.at(static_cast<size_t>(i)).points;
        // With no point at this index, v keeps what the caller had in it, so the return value must
        // be checked first.
        if (index < 0 || index >= static_cast<long>(p.size())) return false;
        v = p[static_cast<size_t>(index)].second;
        return true;
    }
    void SetAxisRanges(double a, double b, double c, double d) override {
        xMin = a, xMax = b, yMin = c, yMax = d;
        ++rangeSets;
    }
    void AddCursor() override {
        cursors.emplace_back();
        currentCursor = static_cast<long>(cursors.size()) - 1;
    }
    long CurrentCursor() const override { return currentCursor; }
    void setCurrentCursor(long i) override { currentCursor = i; }
    double CursorPosition() const override { return cursors.at(static_cast<size_t>(currentCursor)).x; }
    void setCursorPosition(double x) override { cursors.at(static_cast<size_t>(currentCursor)).x = x; }
    void setCursorColour(const QColor& c) override { cursors.at(static_cast<size_t>(currentCursor)).colour = c; }
    void setCursorShown(bool s) override { cursors.at(static_cast<size_t>(currentCursor)).shown = s; }
    void setCursorDraggable(bool h, bool) override { cursors.at(static_cast<size_t>(currentCursor)).draggable = h; }
    void setCursorImage(const QPixmap&) override {}
    long MarkerIndex() const override { return markerIndex; }
    void setMarkerIndex(long i) override { markerIndex = i; }
    double MarkerPosition() const override { return markers.count(markerIndex) ? markers.at(markerIndex) : 0; }
    void setMarkerPosition(double x) override { markers[markerIndex] = x; }
    void setGraphColours(const QColor& f, const QColor& p) override { frame = f, plot = p; }
    QColor FrameColour() const override { return frame; }
    QColor PlotAreaColour() const override { return plot; }
    void Refresh() override { ++refreshes; }

    /// Traces added after the ten fixed ones of the strip chart.
    std::vector<const Trace*> segments() const {
        // The pointers lead into the traces vector. A later AddTrace may reallocate it and leave
        // them dangling, so fetch the list again after more drawing.
        std::vector<const Trace*> out;
        for (size_t i = 10; i < traces.size(); ++i) out.push_back(&traces[i]);
        return out;
    }
};
