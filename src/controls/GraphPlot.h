#pragma once
// What a graph shows, as plain data: its caption, axis labels, number formats, scale,
// ranges, traces of points and cursors. A window-less model keeps one per graph and
// changes it as its data arrives; the view hands it to the graph control in one call
// (NTGraph::showPlot), which replaces what the graph showed and asks for one repaint.
// A trace's points are implicitly shared: the graph shows the model's points without
// copying them, and the model's next write to a trace the graph still shows gets
// storage of its own. Tests read the model's plots without any widget.

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <vector>

namespace controls {

struct GraphPlot {
    struct Trace {
        QColor colour = Qt::black;
        double width = 1.0;
        /// Shared with the graph that shows it (copy on write).
        QList<QPointF> points;
        /// The writer vouches that the points are finite and in order of x, so the graph
        /// takes them without its own pass over them (false: the graph checks).
        bool finiteAndInOrder = false;
    };
    struct Cursor {
        bool shown = false;
        QColor colour = Qt::black;
        /// NTGraph::CursorPoint (0) or NTGraph::CursorVerticalLine (2).
        long style = 2;
        double x = 0;
        /// The Y of a point marker.
        double y = 0;
    };
    /// As SetAxisRanges takes them (on a log Y axis, the Y range in decades).
    struct Ranges {
        double xMin = 0;
        double xMax = 1;
        double yMin = -1;
        double yMax = 1;
    };

    QString caption;
    QString xLabel;
    QString yLabel;
    /// printf-style formats of the axis numbers; empty: automatic.
    QString xNumberFormat;
    QString yNumberFormat;
    bool yLog = false;
    /// Equal Y divisions; 0: automatic.
    long yGridNumber = 0;
    Ranges ranges;
    /// In order: the last one is the graph's current trace.
    std::vector<Trace> traces;
    std::vector<Cursor> cursors;

    /// A new trace, empty, of that colour and width.
    Trace& addTrace(const QColor& colour, double width = 1.0);
};

} // namespace controls
