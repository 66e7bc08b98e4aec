#pragma once
// The strip chart below the scope: five logic-analyser rows (enable, input A,
// input B, drive state, move state) on a 0..17.5 value axis, one sample per
// acquired record. Traces 0..9 are fixed and rebuilt at the start of a sweep;
// band segments, drive segments, move markers and move bands are appended as
// states change. Works on any GraphSurface (the control or a recording fake).

#include <QtCore/QString>
#include <QtGui/QColor>
#include "panels/scope/osc/ScopeColours.h"

#include <array>
#include <functional>

namespace controls {
class GraphSurface;
}

namespace panels::osc {

inline constexpr long NoTrace = 65536;

struct DriveLook {
    double level = 0;     ///< level line above the row base
    double bandLevel = 0; ///< segment level above the row base (kept for states without one)
    QColor colour = Qt::black;
    double width = 0;
    bool known = true;
};
/// Drive-state code -> look of the drive row (levels relative to the row base 10.5).
DriveLook exceptionToVolts(int state, double previousBandLevel);

struct MoveLook {
    double level = 0; ///< relative to the row base 14.0
    QColor colour;
    double width = 0;
    double markerLevel = 15.25;
    bool marker = false;
    bool band = false;
    double bandLevel = 0;
    bool known = true;
};
MoveLook moveStateToVolts(int state);

class StripChart {
public:
    static constexpr double DriveBase = 10.5;
    static constexpr double MoveBase = 14.0;
    static constexpr double MoveReference = 15.25;

    using Trace = std::function<void(const QString&)>;
    StripChart(controls::GraphSurface& graph, Trace trace);

    /// Start of a sweep: previous-state members reset, traces 0..9 rebuilt.
    void reset();
    /// One sample at time t; inside = t is not past the end of the stored data.
    void process(float inputWord, int drvState, int moveState, bool first, double t, bool inside);
    /// Carries every row to time t with its latest level (after each block).
    void extendTo(double t);
    /// End of a sweep at x: every row drawn to x, open segments closed.
    void finish(double x);

    double rowLevel(int r) const { return m_rowLevel[r]; }
    double rowBandLevel(int r) const { return m_rowBandLevel[r]; }
    double driveLevel() const { return DriveBase + m_drvLevel; }
    double driveBandLevel() const { return DriveBase + m_drvBandLevel; }
    double moveLevel() const { return m_moveLevel; }
    long driveBandTrace() const { return m_drvBandTrace; }

private:
    void plot(double x, double y, long trace);
    void carryTo(double x, bool moveLines);
    long addTrace(const QColor& colour, double width);

    controls::GraphSurface& m_g;
    Trace m_trace;
    std::array<long, 3> m_rowLevelTrace{0, 2, 4};
    std::array<long, 3> m_rowBandTrace{NoTrace, NoTrace, NoTrace};
    std::array<double, 3> m_rowLevel{};
    std::array<double, 3> m_rowBandLevel{};
    int m_lastInputs = 0;
    bool m_lastStepsFlag = false;
    // Drive levels are kept relative to the row base, so a state that keeps the
    // previous band level never adds the base twice.
    double m_drvLevel = 0;
    double m_drvBandLevel = 0;
    bool m_drvSeen = false;
    long m_drvBandTrace = NoTrace;
    bool m_drvActive = false;
    long m_lastDrvState = 65536;
    double m_moveLevel = 0;
    double m_moveMarkerLevel = 0;
    long m_moveMarkerTrace = NoTrace;
    bool m_moveBandShown = false;
    long m_moveBandTrace = NoTrace;
    double m_moveBandLevel = 0;
    long m_lastMoveState = 0;
    // The last sample, when the same again would draw nothing (see process()).
    bool m_repeatKnown = false;
    int m_repeatInputs = 0;
    int m_repeatDrvState = 0;
    int m_repeatMoveState = 0;
};

} // namespace panels::osc
