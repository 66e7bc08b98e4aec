/*
 * Turns a stream of samples (an input word, a drive state and a move state) into stepped lines and
 * coloured bands on a graph. The reset method lays out ten fixed traces whose indexes the rest
 * relies on, so it has to run before the first sample. For each sample, process compares the new
 * levels with the remembered ones, plots an edge where a level changed, and closes and reopens a
 * band as a separate trace when its look changes. Since unchanged samples add few points or none,
 * extendTo and finish carry the held levels on to a given x.
 */
#include "panels/scope/osc/StripChart.h"

#include "controls/NTGraph.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace panels::osc {

namespace {
const QColor kGrey(192, 192, 192);
const QColor kBand(255, 192, 128);
} // namespace

// Maps a drive state to its line level and band look. State 0 and unlisted states such as 1 or 10
// keep the caller's previous band level; state 5 gives level 2.0 and a green band at 1.25, 8 wide.
// An unlisted state also clears the known flag, which process reports.
DriveLook exceptionToVolts(int state, double previousBandLevel) {
    // The colours of the drive states that draw a segment (made once: a sweep asks for a look per
    // sample).
    static const std::array<QColor, 16> kBands = [] {
        // Slots not filled here hold an invalid QColor, so a state added to the case list below
        // needs a colour here too.
        std::array<QColor, 16> c{};
        c[2] = QColor(128, 0, 255);
        c[3] = QColor(0, 227, 253);
        c[4] = QColor(128, 128, 0);
        c[5] = QColor(0, 255, 0);
        c[6] = QColor(255, 127, 255);
        c[7] = QColor(128, 0, 128);
        c[8] = QColor(255, 128, 0);
        c[9] = QColor(0, 0, 255);
        c[13] = QColor(255, 0, 0);
        c[14] = QColor(255, 255, 0);
        c[15] = QColor(64, 64, 64);
        return c;
    }();
    DriveLook l;
    l.bandLevel = previousBandLevel;
    switch (state) {
    case 0: l.level = 0.7; break;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 13:
    case 14:
    case 15:
        l.level = 2.0;
        l.bandLevel = 1.25;
        l.colour = kBands[static_cast<std::size_t>(state)];
        l.width = 8;
        break;
    default:
        l.level = 2.0;
        l.known = false;
        break;
    }
    return l;
}

MoveLook moveStateToVolts(int state) {
    static const std::array<MoveLook, 9> kLooks = {{
        {1.25, kLiveTraceColour, 0, 15.25, false, false, 0},
        {0.2, kLiveTraceColour, 0, 14.75, true, false, 0},
        {1.25, QColor(127, 255, 0), 4, 15.25, false, true, 15.85},
        {2.4, kLiveTraceColour, 0, 15.85, true, false, 0},
        {1.25, QColor(255, 0, 0), 4, 15.25, false, false, 0, false}, // 4: no move state
        {0.2, kBand, 4, 14.75, true, true, 14.85},
        {1.25, kBand, 4, 15.25, false, true, 15.85},
        {2.4, kBand, 4, 15.85, true, true, 15.85},
        {1.25, QColor(255, 0, 0), 4, 15.25, false, false, 0, false}, // every other code
    }};
    // Codes outside 0 to 7, negative ones included, share the last entry, so the index stays
    // within the table.
    return kLooks[state >= 0 && state < 8 ? static_cast<std::size_t>(state) : 8];
}

StripChart::StripChart(controls::GraphSurface& graph, Trace trace) : m_g(graph), m_trace(std::move(trace)) {}

// Drops points for a closed segment, marked by NoTrace, and for negative indexes, so callers may
// pass an index without testing it first.
void StripChart::plot(double x, double y, long trace) {
    if (trace < 0 || trace >= NoTrace) return;
    m_g.PlotPoint(x, y, static_cast<std::int16_t>(trace));
}

// The setters name no trace: they rely on AddTrace leaving the new one current, and so does the
// index returned.
long StripChart::addTrace(const QColor& colour, double width) {
    m_g.AddTrace();
    m_g.setTraceColour(colour);
    m_g.setTraceWidth(width);
    m_g.setTraceMode(10);
    return m_g.CurrentTrace();
}

void StripChart::reset() {
    m_repeatKnown = false;
    m_drvBandTrace = m_moveBandTrace = m_moveMarkerTrace = NoTrace;
    m_lastDrvState = 65536;
    m_lastInputs = 0;
    m_rowLevelTrace.fill(NoTrace);
    m_rowBandTrace.fill(NoTrace);
    // Clearing comes before the fixed traces are added, so that these take the indexes from 0 up.
    m_g.ClearTraces();
    auto fixed = [this](long index, const char* name, const QColor& colour, long mode) {
        m_g.AddTrace();
        m_g.setCurrentTrace(index);
        m_g.setTraceWidth(1);
        m_g.setTraceName(QString::fromLatin1(name));
        m_g.setTraceMode(mode);
        m_g.setTraceColour(colour);
        m_g.setTraceShown(true);
    };
    // Row r gets trace 2r for its level and 2r+1 for its first band; row 2, for example, uses 4
    // and 5.
    for (int r = 0; r < 3; ++r) {
        fixed(2 * r, "overview", Qt::black, 10);
        m_rowLevelTrace[r] = m_g.CurrentTrace();
        fixed(2 * r + 1, "overlay", kGrey, 10);
        m_rowBandTrace[r] = m_g.CurrentTrace();
    }
    fixed(6, "overview", Qt::black, 10);
    fixed(7, "overview", Qt::black, 2);
    fixed(8, "overview", Qt::black, 10);
    fixed(9, "overview", kGrey, 10);
    m_drvActive = false;
    m_moveBandShown = false;
    m_lastMoveState = 0;
}

void StripChart::process(float inputWord, int drvState, int moveState, bool first, double t, bool inside) {
    const double rounded = std::nearbyint(static_cast<double>(inputWord)); // ties to even
    // Written as a negated range test so that NaN is refused too. A refused sample leaves all
    // remembered levels and open bands as they were.
    if (!(rounded >= -32768 && rounded <= 32767)) {
        if (m_trace) m_trace(QStringLiteral(".ProcessIOScope err=input word out of range"));
        return;
    }
    const int inputs = static_cast<int>(rounded);
    // A sample that repeats the last one of a sweep draws nothing (no row, no drive or move change).
    if (!first && m_repeatKnown && inputs == m_repeatInputs && drvState == m_repeatDrvState &&
        moveState == m_repeatMoveState)
        return;
    m_repeatKnown = false;
    // The bits that differ from the last sample: going from 2 to 6 gives 4, so only row 1 has
    // changed.
    const int changed = inputs ^ m_lastInputs;
    bool steps2 = false;
    for (int r = 0; r < 3; ++r) {
        const int bit = 1 << (r + 1);
        const double base = 3.5 * r;
        const bool steps = r == 2 && (inputs & 16) != 0;
        // Bit 16 is not the row's own bit, so its end has to be noticed separately: from 24 to 8
        // bit 8 stays set, yet the band must be reopened without the steps colour.
        const bool stepsEnded = r == 2 && m_lastStepsFlag && !steps;
        if (r == 2) steps2 = steps;
        const double oldLevel = m_rowLevel[r];
        const double oldBand = m_rowBandLevel[r];
        const bool set = (inputs & bit) != 0 || steps;
        m_rowLevel[r] = base + (set ? 2.0 : 1.0);
        m_rowBandLevel[r] = base + (set ? 1.25 : 1.0);
        // Two points at the same t draw a vertical edge; row 1 going from released to set steps
        // from 4.5 to 5.5. Outside the range the level is still remembered, only the edge is left
        // out.
        if (inside && (m_rowLevel[r] != oldLevel || first)) {
            plot(t, oldLevel, m_rowLevelTrace[r]);
            plot(t, m_rowLevel[r], m_rowLevelTrace[r]);
        }
        if ((changed & bit) != 0 || steps || stepsEnded || first) {
            // Colour and width belong to a whole trace, so the old band is ended at its old level
            // and a new trace begins at the same t.
            if (m_rowBandTrace[r] != NoTrace) {
                plot(t, oldBand, m_rowBandTrace[r]);
                m_rowBandTrace[r] = NoTrace;
            }
            const QColor colour = steps ? kStepsDetectedColour : set ? kInputAssertedColour : kInputReleasedColour;
            m_rowBandTrace[r] = addTrace(colour, set ? 6.5 : 1.0);
            plot(t, m_rowBandLevel[r], m_rowBandTrace[r]);
        }
    }
    m_lastInputs = inputs;
    m_lastStepsFlag = steps2;

    // Drive row.
    m_drvActive = drvState != 0;
    const double oldDrv = m_drvSeen ? DriveBase + m_drvLevel : DriveBase;
    const double oldDrvBand = DriveBase + m_drvBandLevel;
    const DriveLook look = exceptionToVolts(drvState, m_drvBandLevel);
    if (!look.known && m_trace) m_trace(QStringLiteral(".ExceptionToVolts unknown state %1").arg(drvState));
    m_drvLevel = look.level;
    m_drvBandLevel = look.bandLevel;
    m_drvSeen = true;
    if (inside && (DriveBase + m_drvLevel != oldDrv || first)) {
        plot(t, oldDrv, 6);
        plot(t, DriveBase + m_drvLevel, 6);
    }
    if (drvState != m_lastDrvState || first) {
        if (m_drvBandTrace != NoTrace) {
            plot(t, oldDrvBand, m_drvBandTrace);
            m_drvBandTrace = NoTrace;
        }
        // State 0 only ends the band; any other state, even an unknown one, opens a new one.
        if (m_drvActive) {
            m_drvBandTrace = addTrace(look.colour, look.width);
            plot(t, DriveBase + m_drvBandLevel, m_drvBandTrace);
        }
        m_lastDrvState = drvState;
    }

    // Move row.
    const double oldMove = m_moveLevel;
    const double oldMarker = m_moveMarkerLevel;
    const MoveLook mv = moveStateToVolts(moveState);
    if (!mv.known && m_trace) m_trace(QStringLiteral(".MoveStateToVolts: Unknown move state %1").arg(moveState));
    m_moveLevel = MoveBase + mv.level;
    m_moveMarkerLevel = mv.markerLevel;
    if (first) {
        plot(t, m_moveLevel, 8);
        plot(t, MoveReference, 7);
    } else if (inside && m_moveLevel != oldMove) {
        plot(t, oldMove, 8);
        plot(t, m_moveLevel, 8);
    }
    if (moveState != m_lastMoveState || first) {
        const bool bandNow = mv.band;
        bool markerEnded = false;
        // A marker is also ended when the band appears or disappears, even at an unchanged level.
        // The markerEnded flag then lets it reopen below, after the band's trace has been added.
        if (m_moveMarkerTrace != NoTrace && m_moveBandShown != bandNow) {
            plot(t, oldMarker, m_moveMarkerTrace);
            m_moveMarkerTrace = NoTrace;
            markerEnded = true;
        }
        // Has to come before m_moveBandLevel is overwritten, so that the old band ends at its own
        // level.
        if (m_moveBandShown) plot(t, m_moveBandLevel, m_moveBandTrace);
        m_moveBandShown = bandNow;
        if (bandNow) {
            m_moveBandLevel = mv.bandLevel;
            m_moveBandTrace = addTrace(mv.colour, mv.width);
            plot(t, m_moveBandLevel, m_moveBandTrace);
        }
        if (m_moveMarkerLevel != oldMarker || markerEnded || first) {
            if (m_moveMarkerTrace != NoTrace) {
                plot(t, oldMarker, m_moveMarkerTrace);
                m_moveMarkerTrace = NoTrace;
            }
            if (mv.marker) {
                m_moveMarkerTrace = addTrace(kMoveMarkerColour, 5);
                plot(t, m_moveMarkerLevel, m_moveMarkerTrace);
            }
        }
        m_lastMoveState = moveState;
    }
    // The same sample again would change and trace nothing: no steps bit (whose segment opens on
    // each sample) and only known drive and move codes (whose trace comes on each sample).
    m_repeatKnown = (inputs & 16) == 0 && !m_lastStepsFlag && look.known && mv.known;
    m_repeatInputs = inputs;
    m_repeatDrvState = drvState;
    m_repeatMoveState = moveState;
}

// Adds a point at x to each open trace at its held level, without changing any state.
void StripChart::carryTo(double x, bool moveLines) {
    for (int r = 0; r < 3; ++r) {
        if (m_rowBandTrace[r] != NoTrace) plot(x, m_rowBandLevel[r], m_rowBandTrace[r]);
        plot(x, m_rowLevel[r], m_rowLevelTrace[r]);
    }
    if (m_drvBandTrace != NoTrace) plot(x, DriveBase + m_drvBandLevel, m_drvBandTrace);
    plot(x, DriveBase + m_drvLevel, 6);
    if (m_moveMarkerTrace != NoTrace) plot(x, m_moveMarkerLevel, m_moveMarkerTrace);
    if (m_moveBandShown && m_moveBandTrace != NoTrace) plot(x, m_moveBandLevel, m_moveBandTrace);
    if (moveLines) {
        plot(x, m_moveLevel, 8);
        plot(x, MoveReference, 7);
    }
}

void StripChart::extendTo(double t) { carryTo(t, true); }

// Leaves the move level and reference lines where they are. Clearing m_repeatKnown makes the next
// sample go through in full even if it equals the last one.
void StripChart::finish(double x) {
    carryTo(x, false);
    m_repeatKnown = false;
    m_drvActive = false;
    m_moveBandShown = false;
    m_lastInputs = 0;
}

} // namespace panels::osc
