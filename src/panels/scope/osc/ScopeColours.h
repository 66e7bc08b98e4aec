#pragma once
// The colours the scope draws with, in one place: the graph and its strip chart
// use them, and so does anything that explains the scope's picture to the user
// (the trace legend draws its samples with them).

#include <QtGui/QColor>

namespace panels::osc {

/// The live trace; also the move row's neutral colour.
inline const QColor kLiveTraceColour(40, 127, 40);
/// The trigger-time cursor (not draggable).
inline const QColor kTriggerCursorColour(0, 239, 0);
/// The two measuring cursors, X1 ('A') and X2 ('B').
inline const QColor kX1CursorColour(255, 0, 255);
inline const QColor kX2CursorColour(0, 192, 255);
/// The input rows: the band of an asserted line, the line of a released one,
/// and the band while steps are detected.
inline const QColor kInputAssertedColour(192, 192, 192);
inline const QColor kInputReleasedColour(0, 0, 0);
inline const QColor kStepsDetectedColour(0, 255, 0);
/// The marker the move row draws at a move's start and end.
inline const QColor kMoveMarkerColour(192, 192, 192);

} // namespace panels::osc
