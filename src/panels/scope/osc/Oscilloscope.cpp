/*
 * Connects a node's acquisition and monitor port to two graphs and a view model. Sweeps arrive as
 * blocks of records, which are walked into the live trace, the strip chart and a list of values
 * that the cursor readouts index. Acquisition events mostly change the view or set flags; the
 * periodic tick then acts on the flags, starts a waiting mode, redraws and repaints once. Binding
 * starts with a release, reads the stored settings while profile writes are held back, and
 * connects the signals last. Two flags keep the panel from answering its own changes: one while it
 * updates the controls, one while it binds.
 */
#include "panels/scope/osc/Oscilloscope.h"

#include "panels/scope/osc/ScopeHolds.h"

#include "controls/NTGraph.h"
#include "netlib/api/AcqSampleRec.h"
#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorPortObj.h"
#include "netlib/api/NumberFormat.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "platform/TickParts.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

namespace panels::osc {

namespace {

const QColor kRef0Colour(255, 128, 128);
const QColor kRef1Colour(0, 192, 192);
/// Typed cursor times beyond this (ms) are refused: no sweep is that long.
constexpr double kFarthestCursorMs = 1e7;

// Trace numbers are kept as long, while the graph's plot and delete calls are given 16-bit ones.
std::int16_t idx(long trace) { return static_cast<std::int16_t>(trace); }

// On failure the output keeps its old value, and callers rely on that by loading their default
// first. Text that parses as infinity or NaN is refused too.
bool toNumber(const QString& text, double& out) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    out = v;
    return true;
}

/// Restores a Boolean when leaving a scope.
class Guard {
public:
    // The value found on entry is put back, not simply false, so guards on the same flag can be
    // nested and an exception still restores it.
    Guard(bool& flag, bool value) : m_flag(flag), m_saved(flag) { m_flag = value; }
    ~Guard() { m_flag = m_saved; }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    bool& m_flag;
    bool m_saved;
};

} // namespace

Oscilloscope::Oscilloscope(controls::GraphSurface& scopeGraph, controls::GraphSurface& stripChart, Strings strings,
                           QObject* parent)
    : QObject(parent), m_graph(scopeGraph), m_strip(stripChart), m_strings(std::move(strings)),
      m_stripChart(stripChart, [this](const QString& t) { trace(t); }) {
    m_view.section = sectionLayout(SCOPE_NONE);
}

// Cuts the node's connections before the members their handlers use are destroyed.
Oscilloscope::~Oscilloscope() { release(); }

void Oscilloscope::setEnabled(bool on) {
    m_enabled = on;
    m_view.forceEnabled = on;
    m_view.levelEnabled = levelUsable();
    m_view.ref0Enabled = refButtonUsable(0);
    m_view.ref1Enabled = refButtonUsable(1);
    emitChanged();
}

bool Oscilloscope::levelUsable() const {
    if (!m_enabled || !m_acq) return false;
    // The level can be edited with trigger sources 13 and 14; with others the box stays disabled.
    const int src = m_acq->TriggerSource();
    return src == 13 || src == 14;
}

bool Oscilloscope::refButtonUsable(int r) const {
    const netlib::DataAcq* ra = ref(r);
    return m_enabled && ra && ra->HasSamples(1);
}

netlib::DataAcq* Oscilloscope::ref(int r) const {
    if (!m_scope) return nullptr;
    return r == 0 ? m_scope->RefTrace0() : m_scope->RefTrace1();
}

Oscilloscope::CaptureDesc Oscilloscope::describe(const netlib::DataAcq& acq) {
    return {acq.FullScale(), acq.ValueName(), acq.UnitsText(), acq.ValueFormat()};
}

// Samples are normalised to the full scale they were taken at, so drawing them on the present axis
// needs this ratio. A capture taken at 5 on an axis of 10 has factor 0.5, and its sample 0.8 is
// plotted at 0.4. Zero or non-finite scales give 1, which plots the sample as it is.
double Oscilloscope::axisFactor(double fullScale) const {
    const double axis = m_acq ? m_acq->FullScale() : 0.0;
    if (!std::isfinite(fullScale) || !std::isfinite(axis) || fullScale == 0 || axis == 0) return 1.0;
    return fullScale / axis;
}

// Captures are matched by value name, because a ratio of full scales means nothing between two
// different variables.
bool Oscilloscope::drawnUnderPresentVariable(const CaptureDesc& capture) const {
    return !m_acq || capture.name == m_acq->ValueName();
}

// ---------------------------------------------------------------- set-up

void Oscilloscope::initializeGraph(const QPixmap& x1Image, const QPixmap& x2Image) {
    m_graph.setGraphColours(QColor(224, 224, 224), QColor(255, 255, 255));
    // The order of adding fixes the cursor numbers used everywhere else: 0 is the trigger, 1 is X1
    // and 2 is X2. Both graphs must therefore be filled by this same routine.
    auto cursors = [&](controls::GraphSurface& g, bool images) {
        const double sweep = m_acq ? m_acq->SweepLength() : 0;
        g.AddCursor();
        g.setCursorShown(true);
        g.setCursorColour(kTriggerCursorColour);
        g.setCursorDraggable(false, false);
        g.setCursorPosition(m_acq ? m_acq->TriggerTime() : 0);
        g.AddCursor();
        g.setCursorShown(true);
        g.setCursorColour(kX1CursorColour);
        g.setCursorDraggable(true, true);
        if (images) {
            g.setCursorPosition(sweep * 0.33333);
            g.setCursorImage(x1Image);
        }
        g.AddCursor();
        g.setCursorShown(true);
        g.setCursorColour(kX2CursorColour);
        g.setCursorDraggable(true, true);
        if (images) {
            g.setCursorPosition(sweep * 0.66667);
            g.setCursorImage(x2Image);
        }
    };
    cursors(m_graph, true);
    m_strip.ClearTraces();
    // The strip chart copies its colours from the scope graph, so those must be set first.
    m_strip.setGraphColours(m_graph.FrameColour(), m_graph.PlotAreaColour());
    cursors(m_strip, false);
    adjustRanges(0, true);
    m_view.trigPos = TriggerOptions{};
    clearGraphs();
}

// ---------------------------------------------------------------- node

void Oscilloscope::attach(const Node& node) {
    // Releasing first means binding twice never leaves two sets of connections. A node without a
    // scope or live acquisition therefore leaves the panel unbound.
    release();
    if (!node.scope || !node.scope->LiveAcq()) return;
    Guard updating(m_updatingUI, true);
    // Held to the end of the function, so that settings read from the profile are not written
    // straight back to it by the handlers.
    Guard binding(m_binding, true);
    m_scope = node.scope;
    m_port = node.monitorPort;
    m_variables = node.monitorVariables;
    m_filters = node.monitorFilters;
    clearGraphs();
    createMainValueTrace();

    // A missing entry reads as -1 and shows the reference. Text that is not a number hides it, as
    // does anything that truncates to 0.
    auto shownFlag = [this](const char* name) {
        double v = 0;
        return toNumber(m_profile ? m_profile->read(QString::fromLatin1(name), QStringLiteral("-1"))
                                  : QStringLiteral("-1"),
                        v) &&
               std::trunc(v) != 0;
    };
    m_scope->setRef0Shown(shownFlag("refA"));
    m_scope->setRef1Shown(shownFlag("refB"));
    m_view.ref0Caption = m_scope->Ref0Shown() ? QStringLiteral("0ff") : QStringLiteral("0n");
    m_view.ref1Caption = m_scope->Ref1Shown() ? QStringLiteral("0ff") : QStringLiteral("0n");
    // Must follow the two shown flags, which it reads to set the visibility of the new traces.
    createRefTraces();

    // The cursors' stored places, read once: every capture drawn places the cursors again.
    for (int c = 0; c < 2; ++c) {
        double v = 0;
        m_keptCursor[c].reset();
        if (m_profile && toNumber(m_profile->read(c == 0 ? QStringLiteral("CursorX1") : QStringLiteral("CursorX2"),
                                                  QString()),
                                  v))
            m_keptCursor[c] = v;
    }
    m_acq = m_scope->LiveAcq();
    // A buffer taken before this binding: its description is the acquisition's present one.
    m_capture = describe(*m_acq);
    // Runs after the description above is taken, so the capture keeps the scale and name from
    // before any monitor set-up written here.
    if (node.restoreMonitor) restoreMonitor();
    // Gives the fallback when there is no profile and when the stored text is not a finite number.
    auto stored = [this](const char* name, double fallback) {
        double v = fallback;
        if (m_profile && toNumber(m_profile->read(QString::fromLatin1(name), QString::number(fallback)), v)) return v;
        return fallback;
    };
    const double sweep = stored("sweepSetting", 50);
    // A stored time base of zero or less is ignored, and an unchanged one is not written again.
    if (sweep != m_acq->TimeBaseMs() && sweep > 0) m_acq->TimeBaseValue()->writeRaw(sweep);
    const double loc = clampTriggerLocation(stored("trigLoc", m_acq->TriggerLocation()));
    if (loc != m_acq->TriggerLocation()) m_acq->setTriggerLocation(loc);
    const double level = std::clamp(stored("trigLevel", 0), -1.0, 1.0);
    if (level != m_acq->TriggerLevel()) m_acq->setTriggerLevel(level);
    // The wanted mode is only noted here and the acquisition is set to 0. The tick starts the
    // noted mode once the scope is visible and no optimizer is running.
    m_pendingAcqMode = static_cast<int>(std::trunc(stored("AcqMode", 4)));
    m_acq->setAcquireMode(0);
    m_acq->setTriggerSource(static_cast<int>(std::trunc(stored("trigSrc", 0))));
    // Connected after the stored settings are applied, so those writes do not come back through
    // this class's handlers.
    connectNode();
    updateScopeCaption();
    // A full update with the trigger part: it draws a buffer that already exists, fills the source
    // list and places the cursors.
    updateFromAcquisition(false, true);
    m_monFrameDirty = true;
    requestRedraw(true);
    emitChanged();
}

// Needs the acquisition and the scope to be set. Each connection goes into the list that release()
// empties; one left out would still call into this object after the node has gone.
void Oscilloscope::connectNode() {
    using netlib::DataAcq;
    auto* a = m_acq.data();
    auto& L = m_links;
    L.push_back(connect(a, &DataAcq::TriggerModeChanged, this, &Oscilloscope::onTriggerModeChanged));
    // The acquisition's own events (several sweeps a tick at a short time base) change the
    // view without showing it: the controls follow once, on the next tick.
    L.push_back(connect(a, &DataAcq::StartAcquire, this, [this] {
        Guard deferred(m_inAcqEvent, true);
        showAcqModeOptions(m_acq->AcquireMode());
    }));
    L.push_back(connect(a, &DataAcq::StopAcquire, this, [this] {
        Guard deferred(m_inAcqEvent, true);
        onStopAcquire();
    }));
    L.push_back(connect(a, &DataAcq::BufferComplete, this, [this] {
        Guard deferred(m_inAcqEvent, true);
        onBufferComplete();
    }));
    L.push_back(connect(a, &DataAcq::TriggerArmed, this, [this](bool armed) {
        Guard deferred(m_inAcqEvent, true);
        onTriggerArmed(armed);
    }));
    L.push_back(connect(a, &DataAcq::Triggered, this, [this] {
        Guard deferred(m_inAcqEvent, true);
        onTriggered();
    }));
    L.push_back(connect(a, &DataAcq::ProgressBlock, this, [this](const std::vector<netlib::AcqSampleRec>& b) {
        Guard deferred(m_inAcqEvent, true);
        // New records make the remembered buffer out of date. The pending sweep has to begin
        // before the walk, or its records would be added to the trace of the sweep before.
        m_walked.reset();
        beginTriggeredSweep();
        walkBlock(b);
    }));
    // While the panel itself is updating, the change causes no extra redraw, but the level box and
    // its caption are still refreshed.
    L.push_back(connect(a, &DataAcq::UpdateView, this, [this] {
        // Another range or variable: the captures on screen are drawn again on the new axis.
        if (!m_updatingUI && (m_acq->FullScale() != m_axisScale || m_acq->ValueName() != m_axisName))
            requestRedraw(false);
        refreshLevelBox();
        // The level's caption names the unit its box now shows (another variable was chosen).
        m_view.levelCaption = levelCaption();
        emitChanged();
    }));
    L.push_back(connect(a, &DataAcq::TimeBaseChanged, this, [this] {
        if (!m_updatingUI) requestRedraw(false);
    }));
    L.push_back(connect(a, &DataAcq::ErrorDetected, this,
                        [this](int, const QString& text) { trace(QStringLiteral(".m_dataAcq_ErrorDetected ") + text); }));
    L.push_back(connect(a->TimeBaseValue(), &netlib::ValueObj::ValueChanged, this, [this] {
        if (storesAcquisition()) m_profile->write(QStringLiteral("sweepSetting"), QString::number(m_acq->TimeBaseMs()));
        updateScopeCaption();
        emitChanged();
    }));
    L.push_back(connect(a->TriggerLocationValue(), &netlib::ValueObj::ValueChanged, this, [this] {
        if (storesAcquisition()) m_profile->write(QStringLiteral("trigLoc"), QString::number(m_acq->TriggerLocation()));
        // Not only drags set this flag: any change of location uses it, and the next tick brings
        // the option buttons and cursor readouts into line.
        m_trigCursorDragged = true;
    }));
    L.push_back(connect(a->TriggerSourceValue(), &netlib::ValueObj::ValueChanged, this, [this] {
        if (storesAcquisition()) m_profile->write(QStringLiteral("trigSrc"), QString::number(m_acq->TriggerSource()));
        // The tick answers with a full update that rebuilds the source list, so nothing is redrawn
        // inside the notification.
        m_trigSrcChanged = true;
    }));
    for (int r = 0; r < 2; ++r) {
        netlib::DataAcq* ra = ref(r);
        // Plotting a reference moves its start time forward, so it is set back to the start of the
        // data whenever the reference reports a change.
        L.push_back(connect(ra, &DataAcq::UpdateView, this, [this, r] {
            m_refsDirty = true;
            (r == 0 ? m_ref0Start : m_ref1Start) = ref(r)->DataStart();
        }));
        L.push_back(connect(ra, &DataAcq::ProgressBlock, this,
                            [this, r](const std::vector<netlib::AcqSampleRec>& b) { plotReference(r, b); }));
    }
    L.push_back(connect(m_scope.data(), &netlib::ScopeObj::RefreshDisplay, this, [this] {
        if (m_updatingUI || !m_acq) return;
        // 1 asks the tick for a quick update, which leaves the live trace alone; 2 asks for a full
        // one, used when there are no samples.
        m_pendingRedraw = m_acq->HasSamples(1) ? 1 : 2;
    }));
    // The monitor port is optional. Its changes only mark the frame, and the lists are rebuilt on
    // the tick.
    if (m_port)
        L.push_back(connect(m_port.data(), &netlib::MonitorPortObj::UpdateView, this, [this] { m_monFrameDirty = true; }));
}

// Connections are cut before the pointers are cleared, since the handlers use those pointers
// unchecked in places. Waiting modes, redraws and drag flags go too, so that work noted for this
// node is not carried out on the next one.
void Oscilloscope::release() {
    m_x1HasValue = m_x2HasValue = false;
    for (auto& c : m_links) disconnect(c);
    m_links.clear();
    m_acq = nullptr;
    m_scope = nullptr;
    m_port = nullptr;
    m_pendingAcqMode = 0;
    m_pendingRedraw = 0;
    m_stopAtBufferEnd = false;
    m_acqModeChanged = m_trigSrcChanged = m_trigCursorDragged = m_monFrameDirty = false;
    m_x1Dragged = m_x2Dragged = false;
}

// ---------------------------------------------------------------- acquisition modes

bool Oscilloscope::runsOn(int mode) {
    // In these modes the acquisition is started again if a buffer ends with it stopped and not
    // armed. Mode 0 is stopped, and mode 3 ends after one buffer.
    return mode == 1 || mode == 2 || mode == 4;
}

bool Oscilloscope::storesAcquisition() const {
    // Settings count as the user's when there is a profile and an acquisition, binding is over and
    // no hold is on the acquisition.
    return m_profile && m_acq && !m_binding && !ScopeHolds::held(m_acq.data());
}

void Oscilloscope::storeMode(int mode) {
    // Binding's own Stop, parking for a hidden scope and a procedure's captures are not the
    // user's choice.
    if (m_stoppingForHide || !storesAcquisition()) return;
    m_profile->write(QStringLiteral("AcqMode"), QString::number(mode));
}

// Starts or stops the acquisition to suit a mode. It is reached from the mode notification and
// from the tick, which hands over a waiting mode.
void Oscilloscope::setupAcqMode(int mode) {
    if (!m_acq) return;
    // Setting AcquireMode reports the mode back, which applies it again: once is enough.
    if (m_inSetupAcqMode) return;
    Guard inside(m_inSetupAcqMode, true);
    try {
        switch (mode) {
        case 0:
            // In state 2 the stop waits for the buffer to complete, and onBufferComplete() carries
            // it out. When the scope is being hidden there is no waiting.
            if (m_acq->AcqState() == 2 && !m_stoppingForHide) {
                m_stopAtBufferEnd = true;
            } else {
                m_acq->StopAcq();
                m_acq->setAcquireMode(0);
            }
            break;
        case 3:
            // Mode 3 takes one buffer, so the stop is asked for before the start.
            m_stopAtBufferEnd = true;
            m_acq->setAcquireMode(3);
            if (!m_acq->AcqRunning()) m_acq->StartAcq();
            break;
        default:
            // Withdraws a stop still waiting from an earlier mode, which would otherwise end this
            // one after its first buffer.
            m_stopAtBufferEnd = false;
            m_acq->setAcquireMode(mode);
            if (!m_acq->AcqRunning()) m_acq->StartAcq();
            break;
        }
    } catch (const std::exception& e) {
        // A failure is traced and goes no further, so the caller carries on and the Force button
        // is still updated below.
        trace(QStringLiteral(".SetupAcqMode err=") + QString::fromUtf8(e.what()));
    }
    m_view.forceEnabled = m_enabled;
}

void Oscilloscope::showAcqModeOptions(int mode) {
    if (!m_acq) return;
    Guard updating(m_updatingUI, true);
    // Mode 2 has no option of its own and shows as -1, with nothing selected.
    m_view.shownMode = (mode == 0 || mode == 1 || mode == 3 || mode == 4) ? mode : -1;
    // Looks at the acquisition's own mode, which can differ from the argument: a finished mode 3
    // is shown as 0 while the acquisition still reports 3.
    if (m_acq->AcquireMode() == 3) m_stopAtBufferEnd = true;
    const bool armed = m_acq->Armed();
    m_view.singleGreen = mode == 3 && armed;
    m_view.normalGreen = mode == 4 && armed;
    emitChanged();
}

void Oscilloscope::onTriggerModeChanged(int mode) {
    setupAcqMode(mode);
    // Parking for a hidden scope must leave no mark: the mode shown and the one stored stay as the
    // user left them.
    if (!m_stoppingForHide) {
        m_acqModeChanged = true;
        storeMode(mode);
    }
}

void Oscilloscope::onStopAcquire() {
    if (!m_acq || m_updatingUI) return;
    const int mode = m_acq->AcquireMode();
    if (mode == 0) {
        if (!m_stoppingForHide) showAcqModeOptions(0);
        m_view.singleGreen = m_view.normalGreen = false;
        emitChanged();
    } else if (mode == 3 && !m_acq->Armed()) {
        // Mode 3 has taken its buffer, so it is shown and stored as stopped. While it is still
        // armed, nothing changes here.
        showAcqModeOptions(0);
        storeMode(0);
    }
}

void Oscilloscope::onBufferComplete() {
    m_walked.reset();
    // If no block arrived for this trigger, the previous sweep is still on screen, and this call
    // clears it.
    beginTriggeredSweep();
    replotDisplay();
    if (!m_acq) return;
    if (m_stopAtBufferEnd) {
        // Cleared before stopping, so that one request ends one buffer. Setting mode 0 then
        // reports back through onTriggerModeChanged().
        m_stopAtBufferEnd = false;
        m_acq->StopAcq();
        m_acq->setAcquireMode(0);
        storeMode(0);
        showAcqModeOptions(0);
    } else if (m_acq->AcquireMode() == 0) {
        storeMode(0);
        if (!m_stoppingForHide) showAcqModeOptions(0);
    } else if (runsOn(m_acq->AcquireMode()) && m_acq->AcqState() == 0 && !m_acq->Armed()) {
        // A capture taken once (Force while stopped, or another window's capture that was cut
        // short when it gave the scope back) has ended under a mode that runs on: without this
        // the scope would show that mode over a stopped acquisition until the next Force.
        m_acq->StartAcq();
    }
}

void Oscilloscope::onTriggerArmed(bool armed) {
    if (!m_acq) return;
    m_view.singleGreen = m_acq->AcquireMode() == 3 && armed;
    m_view.normalGreen = m_acq->AcquireMode() == 4 && armed;
    emitChanged();
}

void Oscilloscope::chooseMode(int mode) {
    if (!m_acq || m_updatingUI) return;
    // Starting and stopping are not done here: the acquisition reports the new mode, and
    // onTriggerModeChanged() passes it to setupAcqMode().
    m_acq->setAcquireMode(mode);
}

void Oscilloscope::force() {
    if (!m_acq) return;
    // From a stopped acquisition, Force takes a single buffer: the stop is noted, force arming is
    // set and the acquisition started before the trigger is forced. In a running mode the trigger
    // alone is enough.
    if (m_acq->AcquireMode() == 0) {
        m_stopAtBufferEnd = true;
        m_acq->setForceArm(true);
        if (!m_acq->AcqRunning()) m_acq->StartAcq();
    }
    m_acq->ForceTrigger();
}

// ---------------------------------------------------------------- trigger controls

void Oscilloscope::chooseSource(int i) {
    if (m_updatingUI || !m_acq || i < 0 || i >= static_cast<int>(m_view.sources.entries.size())) return;
    const ListEntry& e = m_view.sources.entries[static_cast<std::size_t>(i)];
    if (e.synthetic) return; // a mode the acquisition already has; nothing to choose
    // Set before the level box is updated, because levelUsable() reads the source back from the
    // acquisition.
    m_acq->setTriggerSource(e.data);
    m_view.levelEnabled = levelUsable();
    m_view.sources.selected = i;
    emitChanged();
}

QString Oscilloscope::levelCaption() const {
    return QStringLiteral("Trigger Level (") + m_acq->UnitsText() + QStringLiteral("):");
}

void Oscilloscope::refreshLevelBox() {
    if (!m_acq) return;
    const double scale = m_acq->FullScale();
    m_view.levelFormat = m_acq->ValueFormat();
    // The acquisition holds the level as a fraction of full scale, while the box works in display
    // units: a level of 0.25 at full scale 40 shows as 10, with a limit of 40 either way.
    m_view.levelValue = m_acq->TriggerLevel() * scale;
    m_view.levelLimit = std::abs(scale);
    m_view.valueScale = scale;
    m_view.valueUnit = m_acq->UnitsText();
}

bool Oscilloscope::typeLevel(double displayValue) {
    if (!m_acq || !std::isfinite(displayValue)) return false;
    const double scale = m_acq->FullScale();
    double level = 0;
    // With full scale 40, typing 30 gives 0.75 and is accepted, while 50 gives 1.25 and is
    // refused. With a zero or non-finite full scale, any finite entry sets level 0.
    if (scale != 0 && std::isfinite(scale)) {
        level = displayValue / scale;
        // Beyond full scale the trigger could never fire: refuse rather than pass it on.
        if (!(std::abs(level) <= 1.0)) {
            refreshLevelBox();
            emitChanged();
            return false;
        }
    }
    m_acq->setTriggerLevel(level);
    // What is stored is the level read back from the acquisition, not the number typed.
    if (m_profile && !ScopeHolds::held(m_acq.data()))
        m_profile->write(QStringLiteral("trigLevel"), QString::number(m_acq->TriggerLevel()));
    refreshLevelBox();
    emitChanged();
    return true;
}

void Oscilloscope::chooseTriggerPosition(int index) {
    if (m_updatingUI || !m_acq || index < 0 || index > 2) return;
    static const double kPercent[] = {10, 50, 90};
    double percent = kPercent[index];
    // Option 0 may carry another percentage as its caption, for example 25, and choosing it must
    // write 0.25. If the caption is not a number, the 10 already loaded stands.
    if (index == 0) toNumber(m_view.trigPos.caption0, percent);
    m_acq->TriggerLocationValue()->writeRaw(percent / 100.0);
    requestRedraw(false);
}

void Oscilloscope::updateScopeCaption() {
    if (!m_acq) return;
    auto* v = m_acq->TimeBaseValue();
    // The time base's unit may already be per division ("ms/div" in the panel's value style).
    QString unit = v->Value()->UnitText(0);
    if (!unit.endsWith(QStringLiteral("/div"))) unit += QStringLiteral("/div");
    const QString caption = m_strings(7205) + QStringLiteral(": ") + v->Value()->Text() + QStringLiteral(" (") + unit +
                            QStringLiteral(".)");
    if (caption != m_view.caption) m_view.caption = caption;
}

// ---------------------------------------------------------------- plotting

void Oscilloscope::clearGraphs() {
    m_walked.reset();
    m_sweepTriggered = false;
    m_graph.ClearTraces();
    // The old trace numbers no longer refer to anything once the graph is emptied. Marking them as
    // none keeps later code from deleting or plotting to them.
    m_ref0Trace = m_ref1Trace = m_liveTrace = NoTrace;
    m_strip.ClearTraces();
}

bool Oscilloscope::liveTraceMarkers() const {
    // Markers appear with fewer than four samples per division: 1 ms at a sample time of 0.5 ms
    // gives 2 and shows them, 5 ms gives 10 and does not. A zero sample time is tested first to
    // avoid dividing by it.
    return m_acq && m_acq->SampleTime() != 0 && m_acq->TimeBaseMs() / m_acq->SampleTime() < 4.0;
}

// Gathers what decides how a buffer is drawn: where its records are, its times, the markers, the
// scale factor and whether it is drawn at all. It cannot see records overwritten in place, so each
// new block or completed buffer must reset the remembered key.
Oscilloscope::WalkedBuffer Oscilloscope::walkedKey(std::span<const netlib::AcqSampleRec> records) const {
    return {records.data(),
            records.size(),
            m_acq->DataStart(),
            m_acq->DataEnd(),
            m_acq->SamplePeriod(),
            liveTraceMarkers(),
            axisFactor(m_capture.fullScale),
            drawnUnderPresentVariable(m_capture)};
}

// Replaces the live trace instead of emptying it, so its number may change and must be read back.
// The setters that follow act on the current trace, which is the one just added.
void Oscilloscope::createMainValueTrace() {
    m_walked.reset();
    if (m_liveTrace != NoTrace) m_graph.DeleteTrace(idx(m_liveTrace));
    m_graph.AddTrace();
    m_liveTrace = m_graph.CurrentTrace();
    m_graph.setTraceColour(kLiveTraceColour);
    m_graph.setTraceWidth(2);
    m_graph.setTraceMode(10);
    m_graph.setTraceName(QStringLiteral("MainValue"));
    if (liveTraceMarkers()) m_graph.setTraceMarkers(1);
}

// Rewinds both references to the start of their data, since drawing them moves these times
// forward.
void Oscilloscope::cacheRefStartTimes() {
    if (auto* r0 = ref(0)) m_ref0Start = r0->DataStart();
    if (auto* r1 = ref(1)) m_ref1Start = r1->DataStart();
}

// The offset adds up over calls, so a delta of 0 simply applies the present range again. A sweep
// from -5 with length 50 and offset 3 shows -8 to 42. Without an acquisition both ends are 0.
void Oscilloscope::adjustRanges(double delta, bool setScopeRange) {
    m_timeOffset += delta;
    double xMin = 0, xMax = 0;
    if (m_acq) {
        xMin = m_acq->SweepStart() - m_timeOffset;
        xMax = xMin + m_acq->SweepLength();
    }
    if (setScopeRange) m_graph.SetAxisRanges(xMin, xMax, -1.0, 1.0);
    m_strip.SetAxisRanges(xMin, xMax, 0.0, 17.5);
}

// The strip chart alone is moved; the scope graph's range is left as it is.
void Oscilloscope::panned(double dx) { adjustRanges(dx, false); }

// Gets everything ready for walking a buffer from its first record. It must run before walkBlock()
// for each new sweep, because that function continues at the plot time and the value list it
// finds.
void Oscilloscope::resetGraph() {
    m_walked.reset();
    m_sweepTriggered = false;
    if (m_acq) {
        m_plotTime = m_acq->DataStart();
        m_samplePeriod = m_acq->SamplePeriod();
        m_axisScale = m_acq->FullScale();
        m_axisName = m_acq->ValueName();
    }
    // Fixed for the whole walk, so a range or variable chosen while blocks still arrive does not
    // rescale half a trace.
    m_traceCapture = m_capture;
    m_traceStart = m_plotTime;
    m_traceFactor = axisFactor(m_traceCapture.fullScale);
    m_traceDrawn = drawnUnderPresentVariable(m_traceCapture);
    m_traceValues.clear();
    // The sweep before leaves the screen: until the new one reaches a cursor, it shows no value there.
    refreshCursorValues();
    cacheRefStartTimes();
    createMainValueTrace();
    m_stripChart.reset();
    adjustRanges(0, true);
}

void Oscilloscope::onTriggered() {
    // Described at the trigger, because the acquisition's own description may change before the
    // sweep is drawn or stored as a reference.
    if (m_acq) m_capture = describe(*m_acq);
    // The sweep on screen stays until the new one brings its first records. A short sweep (1 ms/div
    // holds fewer records than one block) brings all of them with its end, and the screen shows one
    // picture per tick: drawn at once, the empty graph of a sweep just begun took every other picture.
    m_sweepTriggered = true;
}

void Oscilloscope::beginTriggeredSweep() {
    // Taking the flag lets blocks and the buffer's end both call this, while each trigger resets
    // the graph once.
    if (!std::exchange(m_sweepTriggered, false) || !m_acq) return;
    resetGraph();
    const auto first = m_acq->SamplesView(m_plotTime, m_plotTime);
    if (first.empty()) {
        trace(QStringLiteral(".m_dataAcq_Triggered err="));
        return;
    }
    // The first record gives the strip chart its starting state; the same record is walked again
    // with its block.
    m_stripChart.process(first[0].channel1, first[0].driveState, first[0].moveState, true, m_plotTime,
                         m_plotTime <= m_acq->DataEnd());
}

void Oscilloscope::walkBlock(std::span<const netlib::AcqSampleRec> block) {
    // There is no trace after the graphs are cleared, as when the scope is hidden, so blocks
    // arriving then are dropped.
    if (m_liveTrace == NoTrace || !m_acq) {
        trace(QStringLiteral(".m_dataAcq_ProgressBlock err="));
        return;
    }
    updateScopeCaption();
    const double dataEnd = m_acq->DataEnd();
    const double dataStart = m_acq->DataStart();
    bool plotted = false;
    double value = 0;
    // Worked out once per block, since the trace start, the sample period and the cursors stay put
    // during the loop.
    const long x1 = cursorIndex(1), x2 = cursorIndex(2);
    for (const netlib::AcqSampleRec& r : block) {
        // A record whose channel 0 is not valid counts as 0. It still takes its place in the list,
        // so that index and time stay in step.
        value = r.channel0Valid != 0 ? static_cast<double>(r.channel0) : 0.0;
        if (m_plotTime > dataEnd) break;
        plotted = true;
        // The sample nearest to a cursor is the one its readout shows (the same rule as a cursor
        // move), from the moment it is drawn.
        const auto index = static_cast<long>(m_traceValues.size());
        // Added before the cursor is read, because readCursor() accepts only indexes that are
        // already in the list.
        m_traceValues.push_back(value);
        if (index == x1) readCursor(1);
        if (index == x2) readCursor(2);
        // Values are collected even when the trace is not drawn, and the strip chart below is fed
        // either way.
        if (m_traceDrawn) m_graph.PlotPoint(m_plotTime, value * m_traceFactor, idx(m_liveTrace));
        m_stripChart.process(r.channel1, r.driveState, r.moveState, m_plotTime == dataStart, m_plotTime,
                             m_plotTime <= dataEnd);
        m_plotTime += m_samplePeriod;
    }
    // A block that is empty or lies wholly past the end of the data asks for no repaint.
    if (!plotted) return;
    // When the walk has passed the end of the data, one more point at the advanced plot time
    // closes the trace.
    if (m_plotTime > dataEnd && m_traceDrawn) m_graph.PlotPoint(m_plotTime, value * m_traceFactor, idx(m_liveTrace));
    m_stripChart.extendTo(m_plotTime);
    m_plotted = true;
}

void Oscilloscope::replotDisplay() {
    if (!m_acq) return;
    // Closes the strip chart at the end of the data. The live trace needs nothing more, as the
    // blocks have already drawn it.
    m_stripChart.finish(m_acq->DataEnd());
    refreshCursorValues();
    // The repaint and the controls wait for the tick: at a short time base several
    // sweeps end between two ticks, and the screen shows one picture per tick.
    m_plotted = true;
}

void Oscilloscope::createRefTraces() {
    for (long* t : {&m_ref0Trace, &m_ref1Trace}) {
        if (*t != NoTrace) m_graph.DeleteTrace(idx(*t));
        *t = NoTrace;
    }
    for (int r = 0; r < 2; ++r) {
        m_graph.AddTrace();
        (r == 0 ? m_ref0Trace : m_ref1Trace) = m_graph.CurrentTrace();
        m_graph.setTraceWidth(2);
        m_graph.setTraceMode(10);
        m_graph.setTraceName(r == 0 ? QStringLiteral("Ref0") : QStringLiteral("Ref1"));
        m_graph.setTraceColour(r == 0 ? kRef0Colour : kRef1Colour);
        // Without a scope to ask, both traces are created hidden.
        m_graph.setTraceShown(m_scope && (r == 0 ? m_scope->Ref0Shown() : m_scope->Ref1Shown()));
    }
}

// Draws a whole reference as a new trace and drops its old one, so a second block would replace
// the first, not extend it. The start time is a reference to the member and ends one period past
// the last record: callers must rewind it before drawing again.
void Oscilloscope::plotReference(int r, std::span<const netlib::AcqSampleRec> block) {
    long& t = r == 0 ? m_ref0Trace : m_ref1Trace;
    double& start = r == 0 ? m_ref0Start : m_ref1Start;
    if (t != NoTrace) m_graph.DeleteTrace(idx(t));
    m_graph.AddTrace();
    t = m_graph.CurrentTrace();
    m_graph.setTraceWidth(2);
    m_graph.setTraceMode(10);
    m_graph.setTraceName(r == 0 ? QStringLiteral("Ref0") : QStringLiteral("Ref1"));
    m_graph.setTraceColour(r == 0 ? kRef0Colour : kRef1Colour);
    m_graph.setTraceShown(m_scope && (r == 0 ? m_scope->Ref0Shown() : m_scope->Ref1Shown()));
    // A reference keeps the sample period it was taken with.
    const netlib::DataAcq* ra = ref(r);
    const double period = ra && ra->SamplePeriod() > 0 ? ra->SamplePeriod() : m_samplePeriod;
    // ... and its own full scale: it is drawn in its units on the present axis.
    const double factor = ra ? axisFactor(ra->FullScale()) : 1.0;
    for (const netlib::AcqSampleRec& rec : block) {
        m_graph.PlotPoint(start, rec.channel0 * factor, idx(t));
        start += period;
    }
}

// Brings graphs and view into line with the acquisition. A quick update keeps the live trace and
// redraws the references only if they changed; a full one also redraws the live buffer or confirms
// that it is still right. The trigger controls are rebuilt on request.
void Oscilloscope::updateFromAcquisition(bool quick, bool refreshTrigger) {
    if (!m_acq) return;
    Guard updating(m_updatingUI, true);
    if (!quick) {
        // Remembered so that the UpdateView handler can tell a new range or variable from other
        // changes.
        m_axisScale = m_acq->FullScale();
        m_axisName = m_acq->ValueName();
        const bool has = m_acq->HasSamples(1);
        const std::span<const netlib::AcqSampleRec> records =
            has ? m_acq->SamplesView(m_acq->DataStart(), m_acq->DataEnd()) : std::span<const netlib::AcqSampleRec>();
        if (!records.empty() && m_liveTrace != NoTrace && m_walked == walkedKey(records)) {
            // The traces hold this very buffer as a walk would lay it down again: only the
            // caption, the ranges and the reference start times follow the new settings.
            updateScopeCaption();
            cacheRefStartTimes();
            adjustRanges(0, true);
            refreshCursorValues();
            m_plotted = true;
        } else {
            resetGraph();
            if (has) {
                walkBlock(records);
                replotDisplay();
                // Taken after the walk, because resetGraph() clears the key on the way.
                if (!records.empty()) m_walked = walkedKey(records);
            }
        }
    }
    // References are drawn again after a full update because their factor depends on the present
    // axis.
    if (!quick || m_refsDirty) {
        m_refsDirty = false;
        cacheRefStartTimes();
        for (int r = 0; r < 2; ++r) {
            netlib::DataAcq* ra = ref(r);
            const bool shown = m_scope && (r == 0 ? m_scope->Ref0Shown() : m_scope->Ref1Shown());
            long& t = r == 0 ? m_ref0Trace : m_ref1Trace;
            if (ra && ra->HasSamples(1) && shown) {
                plotReference(r, ra->SamplesView(ra->DataStart(), ra->DataEnd()));
            } else if (t != NoTrace) {
                // A reference that is hidden or has no samples loses its trace. Switching it on
                // later draws it anew.
                m_graph.DeleteTrace(idx(t));
                t = NoTrace;
            }
        }
    }
    m_view.ref0Enabled = refButtonUsable(0);
    m_view.ref1Enabled = refButtonUsable(1);
    updateRefTooltip();
    if (refreshTrigger) {
        ListModel sources;
        for (netlib::ValNumObj* item : m_acq->TriggerSources()) {
            sources.entries.push_back({item->ItemName(), item->ItemNumber(), false});
            if (item->ItemNumber() == m_acq->TriggerSource()) sources.selected = static_cast<int>(sources.entries.size()) - 1;
        }
        // A source the acquisition has but does not list still needs an entry to select. Marked
        // synthetic, it is refused by chooseSource().
        if (sources.selected < 0) {
            sources.entries.push_back(
                {QStringLiteral("Internal Mode: ") + QString::number(m_acq->TriggerSource()), m_acq->TriggerSource(), true});
            sources.selected = static_cast<int>(sources.entries.size()) - 1;
        }
        m_view.sources = sources;
        showAcqModeOptions(m_acq->AcquireMode());
        refreshLevelBox();
        m_view.levelEnabled = levelUsable();
    }
    if (!quick) m_view.levelCaption = levelCaption();
    adjustRanges(0, false);
    refreshCursorValues();
    // The user's stored place wins; otherwise the cursors stand at one and two thirds of the sweep
    // length, about 16.67 and 33.33 for a length of 50. The kept places are numbered from 0, the
    // cursors from 1.
    setCursorX(1, m_keptCursor[0].value_or(m_acq->SweepLength() * 0.33333), true);
    setCursorX(2, m_keptCursor[1].value_or(m_acq->SweepLength() * 0.66667), true);
    setCursorTrigger(m_acq->TriggerLocation(), true);
    updateCursorReadouts();
    m_graph.Refresh();
    m_strip.Refresh();
    emitChanged();
}

// ---------------------------------------------------------------- references

void Oscilloscope::updateRefTooltip() {
    QString tip;
    m_view.refLines.clear();
    for (int r = 0; r < 2; ++r) {
        netlib::DataAcq* ra = ref(r);
        if (!ra || !ra->HasSamples(1)) continue;
        if (!tip.isEmpty()) tip += QStringLiteral("   ");
        QString source;
        // References store the source as a number, so its name is looked up among the live
        // acquisition's sources. If it is not listed, the line ends without a name.
        if (m_acq)
            for (netlib::ValNumObj* item : m_acq->TriggerSources())
                if (item->ItemNumber() == ra->TriggerSource()) {
                    source = item->ItemName();
                    break;
                }
        const QString line = m_strings(r == 0 ? 7215 : 7216) + QStringLiteral(": ") + ra->ValueName() +
                             QStringLiteral(" (") +
                             netlib::NumberFormat::FormatNumber(ra->FullScale(), QStringLiteral("#,##0.###")) +
                             (ra->UnitsText().isEmpty() ? QString() : QStringLiteral(" ") + ra->UnitsText()) +
                             QStringLiteral(")") + QStringLiteral(" ") + source;
        tip += line;
        m_view.refLines << line;
    }
    m_view.refToolTipEmpty = tip.isEmpty();
    m_view.refToolTip = tip.isEmpty() ? m_strings(7214) : tip;
}

void Oscilloscope::refOnOff(int r) {
    if (m_updatingUI || !m_scope) return;
    const bool shown = !(r == 0 ? m_scope->Ref0Shown() : m_scope->Ref1Shown());
    r == 0 ? m_scope->setRef0Shown(shown) : m_scope->setRef1Shown(shown);
    (r == 0 ? m_view.ref0Caption : m_view.ref1Caption) = shown ? QStringLiteral("0ff") : QStringLiteral("0n");
    // Written as -1 or 0, which is how attach() reads the flag back.
    if (m_profile) m_profile->write(r == 0 ? QStringLiteral("refA") : QStringLiteral("refB"), shown ? QStringLiteral("-1") : QStringLiteral("0"));
    const long t = r == 0 ? m_ref0Trace : m_ref1Trace;
    // A reference that was hidden may have no trace at all; the redraw asked for below then
    // creates it.
    if (t != NoTrace) {
        m_graph.setCurrentTrace(t);
        m_graph.setTraceShown(ref(r)->HasSamples(1) && shown);
    }
    requestRedraw(false);
    emitChanged();
}

void Oscilloscope::refStore(int r) {
    if (!m_acq || !m_scope) return;
    m_acq->StoreTo(ref(r));
    // The samples are normalised to the full scale they were taken at, which a range chosen
    // since (the acquisition's description) no longer is.
    ref(r)->setDescription(m_capture.fullScale, m_capture.units, m_capture.format, m_capture.name);
    // Storing into a hidden reference also switches it on, and refOnOff() asks for the redraw
    // itself. A reference already shown has to be refreshed here.
    if (!(r == 0 ? m_scope->Ref0Shown() : m_scope->Ref1Shown())) {
        refOnOff(r);
    } else {
        m_scope->UpdateRefs();
        requestRedraw(true);
    }
    m_refsDirty = true;
    updateRefTooltip();
    emitChanged();
}

// Tests the acquisition alone, because it is bound and released together with the scope.
void Oscilloscope::clearRefs() {
    if (m_updatingUI || !m_acq) return;
    trace(QStringLiteral("clrRefsCmd click-in"));
    ref(0)->ClearData();
    ref(1)->ClearData();
    m_refsDirty = true;
    m_scope->UpdateRefs();
    requestRedraw(true);
    trace(QStringLiteral("clrRefsCmd click-out"));
}

// ---------------------------------------------------------------- cursors

void Oscilloscope::setCursorX(int cursor, double position, bool moveScopeCursor) {
    (cursor == 1 ? m_cursorX1 : m_cursorX2) = position;
    // The cursor's time was stored just above and must be, since readCursor() works from it. The
    // strip cursor and the markers of both graphs always follow; the scope's own cursor moves only
    // on request.
    if (moveScopeCursor) {
        m_graph.setCurrentCursor(cursor);
        m_graph.setCursorPosition(position);
    }
    m_strip.setCurrentCursor(cursor);
    m_strip.setCursorPosition(position);
    m_strip.setMarkerIndex(cursor);
    m_strip.setMarkerPosition(position);
    m_graph.setMarkerIndex(cursor);
    m_graph.setMarkerPosition(position);
    readCursor(cursor);
    updateCursorReadouts();
}

long Oscilloscope::cursorIndex(int cursor) const {
    // Counts from the start of the trace that was drawn, not from the acquisition's present start,
    // so the index fits the collected values even after a new buffer has begun.
    return sampleIndexAt(cursor == 1 ? m_cursorX1 : m_cursorX2, m_traceStart, m_samplePeriod);
}

void Oscilloscope::readCursor(int cursor) {
    // The samples walked into the live trace, not its points: a walk repeats the last value of
    // each block one period on, so the trace's point numbers drift from the sample numbers.
    const long index = cursorIndex(cursor);
    const bool valid = m_liveTrace != NoTrace && m_traceDrawn && index >= 0 &&
                       index < static_cast<long>(m_traceValues.size());
    // An invalid reading leaves the old number in place, so the value must be used together with
    // the has-value flag set by showValue().
    if (valid) (cursor == 1 ? m_valueAtX1 : m_valueAtX2) = m_traceValues[static_cast<std::size_t>(index)];
    showValue(cursor, valid);
}

void Oscilloscope::showValue(int cursor, bool valid) {
    if (!m_acq) return;
    QString& label = cursor == 1 ? m_view.x1Label : m_view.x2Label;
    // Scale and format are those of the drawn capture, so the readout stays right after another
    // range is chosen.
    label = valid ? cursorValueText(m_traceCapture.fullScale, cursor == 1 ? m_valueAtX1 : m_valueAtX2,
                                    m_traceCapture.format)
                  : QStringLiteral("[n/a]");
    (cursor == 1 ? m_x1HasValue : m_x2HasValue) = valid;
}

// Gives the same rounded number as the label, without the question mark, and nothing while the
// label shows [n/a].
std::optional<double> Oscilloscope::cursorValue(int cursor) const {
    if (!m_acq || (cursor != 1 && cursor != 2)) return std::nullopt;
    if (!(cursor == 1 ? m_x1HasValue : m_x2HasValue)) return std::nullopt;
    return cursorDisplayValue(m_traceCapture.fullScale, cursor == 1 ? m_valueAtX1 : m_valueAtX2);
}

void Oscilloscope::refreshCursorValues() {
    readCursor(1);
    readCursor(2);
}

// Takes the times from the scope graph and leaves cursor 2 as its current cursor, so callers must
// select theirs again before using it. The difference keeps its sign: 10 and 35 give 25, swapped
// they give -25.
void Oscilloscope::updateCursorReadouts() {
    m_graph.setCurrentCursor(1);
    const double x1 = m_graph.CursorPosition();
    m_graph.setCurrentCursor(2);
    const double x2 = m_graph.CursorPosition();
    m_view.x1 = x1;
    m_view.x2 = x2;
    m_view.cursorsDiff = netlib::NumberFormat::FormatNumber(x2 - x1, m_view.timeFormat);
    emitChanged();
}

void Oscilloscope::setCursorTrigger(double location, bool apply) {
    Guard updating(m_updatingUI, true); // restores the caller's state, whatever it was
    location = clampTriggerLocation(location);
    if (!m_acq) return;
    if (apply) {
        if (m_acq->TriggerLocation() != location) m_acq->setTriggerLocation(location);
        m_graph.setCurrentCursor(0);
        // Time 0 on the axis is the trigger itself, so the cursor stays there whatever the
        // location. A new location moves the ends of the sweep instead.
        m_graph.setCursorPosition(0);
    }
    m_strip.setCurrentCursor(0);
    m_strip.setCursorPosition(0);
    m_graph.setMarkerIndex(0);
    m_graph.setMarkerPosition(0);
    m_view.trigPos = triggerOptionsFor(location);
    emitChanged();
}

double Oscilloscope::stripCursorPosition(int cursor) const {
    // Selects the cursor on the strip chart as a side effect, although the method is const.
    m_strip.setCurrentCursor(cursor);
    return m_strip.CursorPosition();
}

// Reads the place from the strip chart, so the cursor must already have been moved there. The kept
// copy is what the next full or quick update puts back.
void Oscilloscope::saveCursor(int cursor) {
    if (!m_profile || !m_acq) return;
    const QString text = QString::number(stripCursorPosition(cursor), 'g', 15);
    m_profile->write(cursor == 1 ? QStringLiteral("CursorX1") : QStringLiteral("CursorX2"), text);
    // Kept as it reads back from the profile.
    double v = 0;
    if (toNumber(text, v)) m_keptCursor[cursor - 1] = v;
}

void Oscilloscope::showCursors() {
    if (!m_acq) return;
    const ShowPlacement p =
        placeCursorsForShow(m_acq->TimeBaseMs(), m_acq->TriggerLocation(), m_timeOffset, m_cursorX1, m_cursorX2);
    // A cursor without a new place is neither moved nor stored again.
    if (p.x1) {
        setCursorX(1, *p.x1, true);
        saveCursor(1);
    }
    if (p.x2) {
        setCursorX(2, *p.x2, true);
        saveCursor(2);
    }
    m_graph.Refresh();
    m_strip.Refresh();
}

// A refused time changes no cursor and is not stored. An accepted one is stored at once, unlike a
// drag, which waits for the tick.
bool Oscilloscope::typeCursor(int cursor, double time) {
    if (!m_acq || (cursor != 1 && cursor != 2) || !std::isfinite(time) || std::abs(time) > kFarthestCursorMs) {
        updateCursorReadouts(); // the box shows the cursor's time again
        return false;
    }
    setCursorX(cursor, time, true);
    saveCursor(cursor);
    m_graph.Refresh();
    m_strip.Refresh();
    return true;
}

void Oscilloscope::cursorMoved(int cursor, double x) {
    if (m_acq && m_acq->SweepLength() == 0) x = 0;
    if (cursor == 0) {
        // Dragging the trigger cursor does not change the location: the next tick puts the strip
        // chart's trigger cursor back to 0.
        m_trigCursorDragged = true;
        m_strip.setCurrentCursor(0);
        m_strip.setCursorPosition(x);
    } else if (cursor == 1 || cursor == 2) {
        setCursorX(cursor, x, true);
        (cursor == 1 ? m_x1Dragged : m_x2Dragged) = true;
    }
    m_graph.Refresh();
    m_strip.Refresh();
}

// ---------------------------------------------------------------- monitor frame

void Oscilloscope::updateMonFrame() {
    if (!m_port) return;
    // Sets the flag to the value it already has, purely so that it is restored at the end. The
    // flag is raised further down, after the unit has been read.
    Guard updating(m_updatingUI, m_updatingUI);
    try {
        m_view.rangeUnit = m_port->GainValue()->DisplayValue()->UnitText(0);
        m_updatingUI = true;
        m_view.variables = variableList(m_variables, m_port->VariableValue()->Value()->DblValue(), m_strings(2398));
        m_view.filters = filterList(m_filters, m_port->FilterValue()->Value()->DblValue(), m_strings(4026));
    } catch (const netlib::OutsideError& e) {
        // If reading the port fails part way, the items not yet reached keep their earlier
        // contents. The error goes to the log when there is one, otherwise to the trace.
        if (m_log) m_log(QStringLiteral("ScopeFormOwz.UpdateMonFrame"), e.what());
        else trace(QStringLiteral(".UpdateMonFrameProc err=") + QString::fromUtf8(e.what()));
    }
    emitChanged();
}

void Oscilloscope::selectVariable(int variable) {
    if (!m_port) return;
    // A failed change is passed over, and storing then records what the port actually reports, not
    // what was asked for.
    netlib::skipFailure([&] { m_port->SetVariable(variable); });
    storeMonitor();
}

// The range is already in the port by now; the variable and filter are stored along with it.
void Oscilloscope::rangeEntered() { storeMonitor(); }

void Oscilloscope::storeMonitor() {
    // While a procedure holds the monitor output, its end puts back the set-up from before.
    if (!m_profile || !m_port || m_binding || ScopeHolds::held(m_port.data())) return;
    // The values are written one after another, so a failure leaves the remaining entries as they
    // were.
    netlib::skipFailure([&] {
        m_profile->write(QStringLiteral("monVar"), QString::number(m_port->VariableValue()->Value()->DblValue(), 'g', 15));
        m_profile->write(QStringLiteral("monRange"), QString::number(m_port->GainValue()->Value()->DblValue(), 'g', 15));
        m_profile->write(QStringLiteral("monFilter"), QString::number(m_port->FilterValue()->Value()->DblValue(), 'g', 15));
    });
}

void Oscilloscope::restoreMonitor() {
    if (!m_profile || !m_port) return;
    auto stored = [this](const char* name, double& out) {
        return toNumber(m_profile->read(QString::fromLatin1(name), QString()), out);
    };
    auto offered = [](const NamedItems& items, double v) {
        // Whole numbers are compared exactly: a stored 2.5 matches no item and is ignored.
        return std::any_of(items.begin(), items.end(), [v](const auto& item) { return item.first == v; });
    };
    netlib::skipFailure([&] {
        // Each value starts as the port has it and is replaced only by a usable stored one, so a
        // missing entry changes nothing.
        double variable = m_port->VariableValue()->Value()->DblValue();
        double range = m_port->GainValue()->Value()->DblValue();
        double filter = m_port->FilterValue()->Value()->DblValue();
        double v = 0;
        // Only what this node offers: a value kept for another motor at this number is left out.
        if (stored("monVar", v) && offered(m_variables, v)) variable = v;
        if (stored("monRange", v) && v > 0) range = v;
        if (stored("monFilter", v) && offered(m_filters, v)) filter = v;
        // All three are sent in one call, and only if at least one differs, so a matching port is
        // not written to.
        if (variable != m_port->VariableValue()->Value()->DblValue() ||
            range != m_port->GainValue()->Value()->DblValue() || filter != m_port->FilterValue()->Value()->DblValue())
            m_port->Configure(static_cast<int>(variable), range, filter);
    });
}

void Oscilloscope::chooseVariable(int i) {
    if (!m_port || m_updatingUI || i < 0 || i >= static_cast<int>(m_view.variables.entries.size())) return;
    const ListEntry& e = m_view.variables.entries[static_cast<std::size_t>(i)];
    if (e.synthetic) return; // the node's own value, shown because the list lacks it
    selectVariable(e.data);
}

void Oscilloscope::chooseFilter(int i) {
    if (!m_port || m_updatingUI || i < 0 || i >= static_cast<int>(m_view.filters.entries.size())) return;
    const ListEntry& e = m_view.filters.entries[static_cast<std::size_t>(i)];
    // Re-picking "Filter: 2.2" would write 2: the entry only shows what the node has.
    if (e.synthetic) return;
    netlib::skipFailure([&] { m_port->FilterValue()->Value()->setDblValue(e.data); });
    storeMonitor();
}

void Oscilloscope::hotKey(int fKey) {
    if (!scopeVisible() || fKey < 3 || fKey > 6) return;
    // Built in the same form, leading space included, as the tags variableList() adds to the
    // names. Changing one without the other would disable the keys.
    const QString tag = QStringLiteral(" [F%1]").arg(fKey);
    const int i = findTagged(m_view.variables, tag);
    if (i >= 0) selectVariable(m_view.variables.entries[static_cast<std::size_t>(i)].data);
}

// ---------------------------------------------------------------- sections

void Oscilloscope::showState(ScopeState state, bool optimizerRunning, bool remember) {
    // Read before the section is replaced, because hiding and showing act on the change. Moving
    // between the two shown states does neither and leaves the traces alone.
    const bool wasShown = m_view.section.scopeShown;
    m_view.section = sectionLayout(state);
    if (remember) m_scopeState = state;
    if (wasShown && !m_view.section.scopeShown) {
        // Only the drawing goes: the stored references are the user's data and
        // are drawn again when the scope is shown.
        clearGraphs();
        if (m_acq) {
            // The mode is noted before it is set to 0, so the tick can resume it when the scope is
            // shown again. While the optimizer runs the acquisition is left going.
            m_pendingAcqMode = m_acq->AcquireMode();
            if (!optimizerRunning) {
                Guard parking(m_stoppingForHide, true);
                m_acq->setAcquireMode(0);
            }
        }
    } else if (!wasShown && m_view.section.scopeShown && m_acq) {
        // Hiding removed the traces, so they are created again, and the redraw then fills them
        // from the present buffer.
        createMainValueTrace();
        createRefTraces();
        requestRedraw(false);
    }
    emitChanged();
}

void Oscilloscope::scopeButton(bool optimizerRunning) {
    showState(afterScopeButton(m_view.section.state), optimizerRunning, true);
}

void Oscilloscope::advancedButton() {
    // The button belongs to the shown scope and does nothing while that is hidden.
    if (!m_view.section.scopeShown) return;
    showState(afterAdvancedButton(m_view.section.state), false, true);
}

// ---------------------------------------------------------------- tick

void Oscilloscope::showAfterTick() {
    // Several requests before the tick ends share this one flag and lead to a single showing.
    m_changePending = true;
    runAfterTick();
}

void Oscilloscope::stepAfterTick(std::function<void()> step) {
    // Outside a tick the step runs at once. Inside one it waits, and a later step replaces one
    // still waiting.
    if (!platform::TickGuard::inTick()) {
        step();
        return;
    }
    m_stepAfterTick = std::move(step);
    runAfterTick();
}

void Oscilloscope::runAfterTick() {
    m_afterTick.request(this, [this] {
        // The step first: what it changes is shown with what the tick changed, once.
        if (const std::function<void()> step = std::exchange(m_stepAfterTick, {})) step();
        if (m_changePending) showChanged();
    });
}

bool Oscilloscope::tick(bool optimizerRunning) {
    tickSteps(optimizerRunning);
    // The controls follow the view once, for everything the steps changed (each step's own
    // showing of it laid the whole panel out again).
    if (m_changePending) {
        platform::TickPart part("controls");
        showChanged();
    }
    // The host needs to hear of the height only when it changed, and the return value says so.
    const int height = m_view.section.hostHeight();
    if (height == m_lastHostHeight) return false;
    m_lastHostHeight = height;
    return true;
}

void Oscilloscope::tickSteps(bool optimizerRunning) {
    // Changes made by the steps are held back and shown once by tick(), not step by step.
    Guard deferred(m_inAcqEvent, true);
    if (m_acq) {
        if (m_acqModeChanged) {
            // Flags are cleared before their work is done, here and below, so a change reported
            // during that work is kept for the next tick.
            m_acqModeChanged = false;
            showAcqModeOptions(m_acq->AcquireMode());
        }
        if (m_trigSrcChanged) {
            platform::TickPart part("source");
            m_trigSrcChanged = false;
            updateFromAcquisition(false, true);
        }
        if (m_trigCursorDragged) {
            m_trigCursorDragged = false;
            setCursorTrigger(m_acq->TriggerLocation(), false);
            updateCursorReadouts();
        }
        for (int c = 1; c <= 2; ++c) {
            bool& dragged = c == 1 ? m_x1Dragged : m_x2Dragged;
            if (!dragged) continue;
            dragged = false;
            // Leaves the strip chart as the authority: its position is stored, and the scope's
            // cursor is then set to match if it differs.
            saveCursor(c);
            m_graph.setCurrentCursor(c);
            const double x = stripCursorPosition(c);
            m_graph.setCurrentCursor(c);
            if (m_graph.CursorPosition() != x) m_graph.setCursorPosition(x);
        }
        // A mode waits here while the scope is hidden or the optimizer runs, and nothing else is
        // lost meanwhile.
        if (!optimizerRunning && m_pendingAcqMode != 0 && scopeVisible()) {
            platform::TickPart part("mode");
            const int mode = m_pendingAcqMode;
            m_pendingAcqMode = 0;
            setupAcqMode(mode);
        }
        if (m_pendingRedraw != 0) {
            platform::TickPart part("redraw");
            const bool quick = m_pendingRedraw == 1;
            // Cleared first, so a redraw asked for during the update is still carried out on the
            // next tick.
            m_pendingRedraw = 0;
            updateFromAcquisition(quick, false);
        }
    }
    // Outside the acquisition's block, because the monitor port has its own check in
    // updateMonFrame().
    if (m_monFrameDirty) {
        platform::TickPart part("monitor frame");
        m_monFrameDirty = false;
        updateMonFrame();
    }
    // Comes last, so that what the steps above drew is part of the same repaint.
    if (m_plotted) {
        // One repaint per tick for everything the blocks and the finished sweeps added.
        platform::TickPart part("repaint");
        m_plotted = false;
        m_graph.Refresh();
        m_strip.Refresh();
        m_changePending = true;
    }
}

} // namespace panels::osc
