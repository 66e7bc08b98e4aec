#pragma once
// A trace of more points than the plot has pixel columns, made into the line the graph draws: per
// pixel column one vertical run from the column's lowest to its highest value, the runs in order.

#include <QtCore/QPointF>
#include <QtGui/QPolygonF>

#include <span>

namespace controls {

/// The runs of points in order of x, mapped to pixels by x * ax + bx and y * ay + by (on a log axis
/// log10(y) * ay + by, a value of zero or below left out), into poly: a point at the x of a column's
/// first point for each end of its run, the one nearer to where the trace goes on last (one point
/// where they are the same). A point at a time: any axis, either direction.
template <bool LogY>
void walkColumns(std::span<const QPointF> pts, double ax, double bx, double ay, double by, int columns,
                 QPolygonF& poly);

/// The same runs as walkColumns<false>, for an axis growing to the right (ax > 0), a column at a time.
void walkColumnsRightwards(std::span<const QPointF> pts, double ax, double bx, double ay, double by, int columns,
                           QPolygonF& poly);

} // namespace controls
