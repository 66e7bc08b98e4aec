/*
 * Appends traces to a plot; another append may invalidate references returned earlier.
 */
#include "controls/GraphPlot.h"

namespace controls {

GraphPlot::Trace& GraphPlot::addTrace(const QColor& colour, double width) {
    Trace& t = traces.emplace_back();
    t.colour = colour;
    t.width = width;
    return t;
}

} // namespace controls
