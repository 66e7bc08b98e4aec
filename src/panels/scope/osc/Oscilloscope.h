#pragma once
// The oscilloscope of the scope panel, without any window: acquisition modes and
// triggering, the walk of acquired blocks onto the scope graph and the strip chart,
// the monitor-variable lists, the two reference traces, the cursors and the
// section states. What the controls should show is kept in view(); the widget
// (ScopeOscilloscope) copies it onto its controls after each change (changed()).
//
// Every acquisition, reference and monitor-port event only sets a request; the
// panel's tick (tick()) does the work once, however many events arrived. The panel
// runs that tick once the network's tick has returned (stepAfterTick()): the
// redraw of a capture and the controls' showing are not the motors' work.

#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/ScopeObj.h"
#include "panels/scope/osc/OscMath.h"
#include "panels/scope/osc/StripChart.h"
#include "platform/TickGuard.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace controls {
class GraphSurface;
}
namespace panels::osc {

/// The node's scope settings, one text per name (the panel keys them per node).
class OscProfile {
public:
    virtual ~OscProfile() = default;
    virtual QString read(const QString& name, const QString& fallback) const = 0;
    virtual void write(const QString& name, const QString& value) = 0;
};

/// What the scope's controls show.
struct OscView {
    // Acquisition.
    int shownMode = -1; ///< mode whose option is selected (0, 1, 3, 4); -1 none
    bool singleGreen = false;
    bool normalGreen = false;
    bool forceEnabled = true;
    ListModel sources;
    bool levelEnabled = false;
    QString levelFormat = QStringLiteral("0.###");
    double levelValue = 0;
    double levelLimit = 0; ///< the level box accepts -limit..limit (0: only 0)
    QString levelCaption = QStringLiteral("Trigger Level:");
    TriggerOptions trigPos;
    QString caption;
    /// The value axis in display units: the normalised +-1 times valueScale, in valueUnit.
    double valueScale = 1.0;
    QString valueUnit;
    // Monitor frame.
    ListModel variables;
    ListModel filters;
    QString rangeUnit;
    // References.
    QString ref0Caption = QStringLiteral("On");
    QString ref1Caption = QStringLiteral("On");
    bool ref0Enabled = false;
    bool ref1Enabled = false;
    QString refToolTip;
    bool refToolTipEmpty = true;
    /// The summary of each stored reference, one line each (empty when none is stored).
    QStringList refLines;
    // Cursors.
    double x1 = 0;
    double x2 = 0;
    QString x1Label;
    QString x2Label;
    QString cursorsDiff;
    QString timeFormat = QStringLiteral("0.###");
    // Sections.
    SectionLayout section = sectionLayout(SCOPE_NONE);
};

class Oscilloscope : public QObject {
    Q_OBJECT
public:
    using Strings = std::function<QString(int id)>;
    using Trace = std::function<void(const QString&)>;
    using LogError = std::function<void(const QString& where, const QString& text)>;

    Oscilloscope(controls::GraphSurface& scopeGraph, controls::GraphSurface& stripChart, Strings strings,
                 QObject* parent = nullptr);
    ~Oscilloscope() override;

    void setTrace(Trace trace) { m_trace = std::move(trace); }
    void setLogError(LogError log) { m_log = std::move(log); }
    void setProfile(OscProfile* profile) { m_profile = profile; }
    /// The panel's enabled state: a disabled panel keeps every input control off,
    /// whatever a later redraw finds (trigger level, reference buttons).
    void setEnabled(bool on);

    /// One-time set-up of both graphs and their cursors.
    void initializeGraph(const QPixmap& x1Image, const QPixmap& x2Image);

    // ---- node ---------------------------------------------------------------
    struct Node {
        netlib::ScopeObj* scope = nullptr; ///< live acquisition and references
        netlib::MonitorPortObj* monitorPort = nullptr;
        NamedItems monitorVariables;
        NamedItems monitorFilters;
        /// Puts the variable, range and filter kept for the node on its monitor output
        /// (false while a tuning run owns the output).
        bool restoreMonitor = true;
    };
    /// Binds the node's scope: restores its stored settings (the monitor output's variable,
    /// range and filter among them), comes up stopped and applies the stored mode ("AcqMode",
    /// default Normal) on a later tick.
    void attach(const Node& node);
    /// Lets the node go; its references stay in its scope container.
    void release();
    bool attached() const { return m_acq != nullptr; }

    // ---- per tick -------------------------------------------------------------
    /// The deferred work: pending mode (applied when the scope is shown and the
    /// optimizer idle), option refresh, trigger controls, cursor saves, redraws,
    /// monitor frame. Returns true when the host must hear a new height.
    bool tick(bool optimizerRunning);
    /// The host's step (its tick() with what follows it): at once outside the network's tick;
    /// inside it, once the tick has returned, and then the view's showing still pending: one step
    /// and at most one showing for everything the network's tick changed. A later step asked for in
    /// the same tick takes the earlier one's place.
    void stepAfterTick(std::function<void()> step);
    /// Requests that the next tick raises (e.g. after a monitor-port change elsewhere).
    void requestMonitorFrame() { m_monFrameDirty = true; }
    void requestRedraw(bool quick) { m_pendingRedraw = quick ? 1 : 2; }

    // ---- sections ----------------------------------------------------------
    void scopeButton(bool optimizerRunning);
    void advancedButton();
    /// Shows the sections of a state (attach: the stored state; release: none).
    void showState(ScopeState state, bool optimizerRunning, bool remember);
    ScopeState scopeState() const { return m_scopeState; }
    bool scopeVisible() const { return m_view.section.scopeShown; }

    // ---- user actions (the controls' handlers) ------------------------------------
    void chooseMode(int mode);
    void force();
    void chooseSource(int listIndex);
    /// Level typed in display units; false (nothing written) for a refused entry.
    bool typeLevel(double displayValue);
    void chooseTriggerPosition(int index);
    void chooseVariable(int listIndex);
    void chooseFilter(int listIndex);
    /// A range the user entered in the range box (already on the monitor output): kept for the node.
    void rangeEntered();
    /// F3..F6 (key 3..6): selects the tagged variable while the scope is shown.
    void hotKey(int fKey);
    void refOnOff(int ref);
    void refStore(int ref);
    void clearRefs();
    void showCursors();
    /// A typed cursor time; false (nothing changed, nothing stored) when refused.
    bool typeCursor(int cursor, double time);
    /// A cursor dragged on the scope graph.
    void cursorMoved(int cursor, double x);
    void panned(double dx);

    const OscView& view() const { return m_view; }
    bool updatingUI() const { return m_updatingUI; }

    // ---- exposed for tests -----------------------------------------------------
    long liveTrace() const { return m_liveTrace; }
    long refTrace(int ref) const { return ref == 0 ? m_ref0Trace : m_ref1Trace; }
    double timeOffset() const { return m_timeOffset; }
    /// The sample at each cursor, as its capture delivered it (normalised to the capture's own full scale).
    double valueAtX1() const { return m_valueAtX1; }
    double valueAtX2() const { return m_valueAtX2; }
    /// The value cursor 1 or 2 shows, in display units as its readout rounds it;
    /// none while the cursor shows no value ("[n/a]") or no node is attached.
    std::optional<double> cursorValue(int cursor) const;
    bool stopAtBufferEnd() const { return m_stopAtBufferEnd; }
    int pendingAcqMode() const { return m_pendingAcqMode; }
    /// Walks records as a delivered block (also the full redraw's replay).
    void walkBlock(std::span<const netlib::AcqSampleRec> block);
    void setCursorTrigger(double location, bool apply);
    void setCursorX(int cursor, double position, bool moveScopeCursor);
    void updateFromAcquisition(bool quick, bool refreshTrigger);

signals:
    /// view() changed: the widget copies it onto its controls.
    void changed();

private:
    void connectNode();
    /// Auto and the two Normal modes arm the next sweep when one ends.
    static bool runsOn(int mode);
    void setupAcqMode(int mode);
    void showAcqModeOptions(int mode);
    void storeMode(int mode);
    /// The acquisition's settings are the user's to store in the node's profile: no procedure
    /// holds the acquisition for its captures (ScopeHolds), and no binding is under way.
    bool storesAcquisition() const;
    void updateScopeCaption();
    void refreshLevelBox();
    /// "Trigger Level (" and the unit of the live acquisition, "):".
    QString levelCaption() const;
    /// The trigger-level box and label are usable: panel enabled, and a source that takes a level.
    bool levelUsable() const;
    /// The on/off button of reference r is usable: panel enabled and the reference holds samples.
    bool refButtonUsable(int r) const;
    void onTriggerModeChanged(int mode);
    void onStopAcquire();
    void onBufferComplete();
    void onTriggerArmed(bool armed);
    void onTriggered();
    /// Starts drawing the sweep that triggered last, once its first records have come.
    void beginTriggeredSweep();
    void resetGraph();
    void replotDisplay();
    void createMainValueTrace();
    void createRefTraces();
    void plotReference(int ref, std::span<const netlib::AcqSampleRec> block);
    void cacheRefStartTimes();
    void clearGraphs();
    void adjustRanges(double delta, bool setScopeRange);
    void updateRefTooltip();
    void refreshCursorValues();
    /// Reads the capture on screen at the cursor and shows it ("[n/a]" where it has no sample).
    void readCursor(int cursor);
    /// Index of the live trace's sample nearest to the cursor.
    long cursorIndex(int cursor) const;
    void showValue(int cursor, bool valid);
    void updateCursorReadouts();
    double stripCursorPosition(int cursor) const;
    void saveCursor(int cursor);
    void updateMonFrame();
    /// The monitor output's variable, range and filter kept for the node ("monVar", "monRange",
    /// "monFilter"): written on the user's choices, put back at binding where the node offers them.
    void storeMonitor();
    void restoreMonitor();
    void selectVariable(int variable);
    /// The tick's steps, the view's changes held for one showing at the tick's end.
    void tickSteps(bool optimizerRunning);
    /// Raises changed() now; at the end of this or the next tick when an acquisition event or the
    /// tick's steps are being served; once for all of the network tick's changes when one comes from
    /// that tick (the tuner setting up its next capture): once the network's tick has returned,
    /// after the panel's step that waits for it.
    void emitChanged() {
        if (m_inAcqEvent) {
            m_changePending = true;
            return;
        }
        if (platform::TickGuard::inTick()) {
            showAfterTick();
            return;
        }
        showChanged();
    }
    void showChanged() {
        m_changePending = false;
        emit changed();
    }
    /// The view's showing waits for the network's tick to return.
    void showAfterTick();
    /// Once the network's tick has returned: the host's step, then the showing still pending.
    void runAfterTick();
    netlib::DataAcq* ref(int r) const;
    void trace(const QString& text) const {
        if (m_trace) m_trace(text);
    }

    controls::GraphSurface& m_graph;
    controls::GraphSurface& m_strip;
    Strings m_strings;
    Trace m_trace;
    LogError m_log;
    OscProfile* m_profile = nullptr;
    StripChart m_stripChart;
    OscView m_view;

    QPointer<netlib::ScopeObj> m_scope;
    QPointer<netlib::DataAcq> m_acq;
    QPointer<netlib::MonitorPortObj> m_port;
    NamedItems m_variables;
    NamedItems m_filters;
    std::vector<QMetaObject::Connection> m_links;

    bool m_enabled = true;
    bool m_updatingUI = false;
    bool m_binding = false;
    bool m_inSetupAcqMode = false;
    bool m_stopAtBufferEnd = false;
    bool m_stoppingForHide = false;
    bool m_acqModeChanged = false;
    bool m_trigSrcChanged = false;
    bool m_trigCursorDragged = false;
    bool m_x1Dragged = false;
    bool m_x2Dragged = false;
    bool m_monFrameDirty = false;
    bool m_refsDirty = false;
    bool m_plotted = false;
    /// A sweep has triggered and brought no records yet: the graph still shows the sweep before.
    bool m_sweepTriggered = false;
    bool m_inAcqEvent = false;    ///< an event of the acquisition or the tick's steps are being served
    bool m_changePending = false; ///< the view changed since the controls last heard of it
    platform::AfterTickOnce m_afterTick;   ///< runAfterTick() waits for the network's tick to return
    std::function<void()> m_stepAfterTick; ///< the host's step waiting for the network's tick to return
    int m_pendingAcqMode = 0;
    int m_pendingRedraw = 0;
    ScopeState m_scopeState = SCOPE_PLUS_STRIP_CHART;
    int m_lastHostHeight = -1;

    long m_liveTrace = NoTrace;
    long m_ref0Trace = NoTrace;
    long m_ref1Trace = NoTrace;
    double m_plotTime = 0;
    double m_samplePeriod = 1.0;
    /// The buffer a full redraw last walked into the live trace and the strip chart, while
    /// nothing else has touched them since: a full redraw of the same buffer (the tuner
    /// choosing a trigger source or a time base for its next capture) walks nothing again.
    struct WalkedBuffer {
        const netlib::AcqSampleRec* data = nullptr;
        std::size_t size = 0;
        double start = 0, end = 0, period = 0;
        bool markers = false;
        double factor = 1.0;
        bool drawn = true;
        bool operator==(const WalkedBuffer&) const = default;
    };
    std::optional<WalkedBuffer> m_walked;
    WalkedBuffer walkedKey(std::span<const netlib::AcqSampleRec> records) const;
    bool liveTraceMarkers() const;
    /// What a capture holds: its variable, the full scale its samples are normalised to, unit and format.
    struct CaptureDesc {
        double fullScale = 1.0;
        QString name, units, format;
    };
    static CaptureDesc describe(const netlib::DataAcq& acq);
    /// The factor that draws samples normalised to fullScale on the value axis of the acquisition's
    /// present full scale (the axis is -1..1 of it), so every capture is drawn in its own units.
    double axisFactor(double fullScale) const;
    /// A capture is drawn only under the variable it holds: the axis names the present one.
    bool drawnUnderPresentVariable(const CaptureDesc& capture) const;
    /// The capture the acquisition's buffer holds (taken when its sweep triggered).
    CaptureDesc m_capture;
    /// The capture the live trace shows, and how: its first sample's time, its factor onto
    /// the axis, whether it is drawn at all, and the samples walked into it (as delivered).
    CaptureDesc m_traceCapture;
    double m_traceStart = 0;
    double m_traceFactor = 1.0;
    bool m_traceDrawn = true;
    std::vector<double> m_traceValues;
    /// The full scale and variable the graph's traces were last drawn for.
    double m_axisScale = 1.0;
    QString m_axisName;
    double m_ref0Start = 0;
    double m_ref1Start = 0;
    double m_timeOffset = 0;
    double m_cursorX1 = 0;
    double m_cursorX2 = 0;
    /// The cursors' places as the profile keeps them ("CursorX1", "CursorX2"; none stored: each
    /// capture places them at a third and two thirds of its sweep).
    std::optional<double> m_keptCursor[2];
    double m_valueAtX1 = 0;
    double m_valueAtX2 = 0;
    bool m_x1HasValue = false;
    bool m_x2HasValue = false;
};

} // namespace panels::osc
