#pragma once
// Where the report view goes for a scroll key: positions in twips, clamped so
// the view never passes the end of the report (range - view height) nor the top.

namespace halvane {

enum class ReportScrollKey { Home, End, Up, Down, PageUp, PageDown, Wheel };

/// pos = current position, view = height of the view, range = the report's
/// scroll range, line = height of "M" in the report's last font; wheelDelta is
/// the signed wheel distance (120 per notch, away from the user positive).
double reportScrollTarget(ReportScrollKey key, double pos, double view, double range, double line,
                          double wheelDelta = 0);

} // namespace halvane
