/*
 * Turns a scroll key or wheel step into the next top position of the view, kept inside the report
 * and rounded down to a whole number.
 */
#include "halvane/files/ReportScroll.h"

#include <algorithm>
#include <cmath>

namespace halvane {

double reportScrollTarget(ReportScrollKey key, double pos, double view, double range, double line,
                          double wheelDelta) {
    double target = pos;
    switch (key) {
    case ReportScrollKey::Home: target = 0; break;
    case ReportScrollKey::End: target = range - view; break;
    case ReportScrollKey::Up: target = pos - line; break;
    case ReportScrollKey::Down: target = pos + line; break;
    case ReportScrollKey::PageUp: target = pos - view + 2 * line; break;
    case ReportScrollKey::PageDown: target = pos + view - 2 * line; break;
    case ReportScrollKey::Wheel: target = pos - wheelDelta; break;
    }
    // Clamp instead of refusing, so the last full view can be reached.
    const double last = std::max(0.0, range - view);
    // A report shorter than its view makes last 0, which also keeps the upper bound of std::clamp
    // from falling below its lower one.
    return std::floor(std::clamp(target, 0.0, last));
}

} // namespace halvane
