#include "halvane/tuning/monitor/AutoTuneMonitorController.h"

#include "netlib/api/TuneXmlObj.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/main/mainwin.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSignals.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"
#include "platform/TickParts.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTime>

#include <cmath>
#include <limits>
#include <utility>

namespace halvane {

namespace R = AutoTuneMonitorRules;

namespace {

const QString kTypeName = QStringLiteral("frmAutoTuneMonitor");

/// The names of the option boxes that keep, in the boxes' order (a box writes its option alone,
/// so the order of the writes is not seen).
std::vector<const char*> boxNames(bool (*keep)(const R::OptionBox&)) {
    std::vector<const char*> names;
    for (const R::OptionBox& b : R::optionBoxes())
        if (keep(b)) names.push_back(b.name);
    return names;
}
/// NetRefs writes every box.
const std::vector<const char*>& netRefsBoxes() {
    static const std::vector<const char*> names = boxNames([](const R::OptionBox&) { return true; });
    return names;
}
/// The form load writes every box but the two forced calculations.
const std::vector<const char*>& loadBoxes() {
    static const std::vector<const char*> names = boxNames([](const R::OptionBox& b) {
        return b.option != &TunerOptions::ForceFFT && b.option != &TunerOptions::ForceSettleCalc;
    });
    return names;
}
/// A preset writes the boxes it sets.
const std::vector<const char*>& presetBoxes() {
    static const std::vector<const char*> names = boxNames([](const R::OptionBox& b) {
        return b.kvKpTest != R::PresetMark::Unchanged || b.fullTest != R::PresetMark::Unchanged;
    });
    return names;
}

/// The time of day as the log writes it: the user's time format with seconds, without a time zone.
QString timeOfDayText() {
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        f.remove(QRegularExpression(QStringLiteral("\\s*t+")));
        return f.trimmed().isEmpty() ? QStringLiteral("HH:mm:ss") : f.trimmed();
    }();
    return QLocale::system().toString(QTime::currentTime(), format);
}

netlib::OutsideError objectNotSet(const char* procedure) {
    return netlib::OutsideError(91, kTypeName + QLatin1Char(':') + QString::fromLatin1(procedure),
                                QStringLiteral("Object variable not set"));
}

std::size_t boxIndex(const char* name) {
    const R::OptionBox* box = R::optionBox(QString::fromLatin1(name));
    return static_cast<std::size_t>(box - R::optionBoxes().data());
}

/// A tuner that is running or paused: Start pauses or resumes it.
bool runGoing(AutoTuner& t) {
    const int state = t.RunState();
    return state == 1 || state == 3 || state == 4;
}

} // namespace

AutoTuneMonitorController::AutoTuneMonitorController(QObject* parent) : QObject(parent) {
}

AutoTuneMonitorController::~AutoTuneMonitorController() {
    // Nothing of the tuner or the network may reach a controller being destroyed.
    disconnectTuner();
    disconnect(m_tick);
}

// ===========================================================================
// Binding
// ===========================================================================

AutoTuner* AutoTuneMonitorController::autoTuner() const {
    // A tuner that has gone is no longer held.
    return m_tunerSignals ? m_tuner : nullptr;
}

void AutoTuneMonitorController::NetRefs(netlib::PhysDriveObj* node, netlib::NetLib* net, AutoTuner* tuner,
                                        const std::function<void()>& load) {
    if (!net) {
        ClearRefs();
        return;
    }
    m_node = node;
    // The first network object stays, with its event sources.
    if (!m_net) {
        m_net = net;
        m_netSuper = net->NetSupervisor();
        m_appEvents = net->AppEvents();
        disconnect(m_tick);
        if (m_appEvents)
            m_tick = connect(m_appEvents, &netlib::AppEvents::TimerTick, this,
                             &AutoTuneMonitorController::timerTick);
    }
    if (tuner != autoTuner()) connectTuner(tuner);
    if (load) load();
    writeOptions(netRefsBoxes());
    if (!node) throw objectNotSet("NetRefs");
    netlib::StimGenObj* stim = node->StimGen();
    if (!stim) throw objectNotSet("NetRefs");
    Q_EMIT stimulusBound(stim->StimDistance(), stim->StimAccel(), stim->StimVel());
    m_bindRequested = true;
}

netlib::PhysDriveObj* AutoTuneMonitorController::NodeRef() const {
    return m_node.data();
}

netlib::NetLib* AutoTuneMonitorController::network() const {
    return m_net.data();
}

void AutoTuneMonitorController::setNodeRef(netlib::PhysDriveObj* node) {
    m_node = node;
    m_bindRequested = true;
}

void AutoTuneMonitorController::ClearRefs() {
    m_node = nullptr;
    m_net = nullptr;
    m_netSuper = nullptr;
    m_bindRequested = false;
    disconnect(m_tick);
    m_appEvents = nullptr;
    disconnectTuner();
    Q_EMIT released();
    m_absPosn.reset();
}

void AutoTuneMonitorController::connectTuner(AutoTuner* tuner) {
    disconnectTuner();
    m_tuner = tuner;
    m_tunerSignals = tuner ? tuner->tunerSignals() : nullptr;
    if (!m_tunerSignals) {
        m_tuner = nullptr;
        return;
    }
    TunerSignals* s = m_tunerSignals;
    using T = TunerSignals;
    using C = AutoTuneMonitorController;
    m_tunerConnections = {
        connect(s, &T::DebugMessage, this, &C::m_autoTune_DebugMessage),
        connect(s, &T::StoppingForError, this, &C::m_autoTune_StoppingForError),
        // A run that may not start says why where a stopped one does.
        connect(s, &T::StartRefused, this,
                [this](const QString& why) {
                    m_error = why;
                    // A refusal for another procedure holding the motor lasts as long as it holds it.
                    m_refusalWhileHeld = heldByAnother();
                    Q_EMIT statusChanged();
                }),
        // The last stop's message names what is not back in the motor only while it is not.
        connect(s, &T::StopReasonChanged, this,
                [this](const QString& why) {
                    if (m_error.isEmpty() || m_refusalWhileHeld) return;
                    m_error = why;
                    Q_EMIT statusChanged();
                }),
        connect(s, &T::PostATData, this, &C::m_autoTune_PostATData),
        connect(s, &T::UpdateRunState, this, &C::m_autoTune_UpdateRunState),
        connect(s, &T::UpdateTuneState, this, &C::m_autoTune_UpdateTuneState),
        connect(s, &T::NodeChange, this, &C::setNodeRef),
        connect(s, &T::UpdateVariableScope, this, &C::m_autoTune_UpdateVariableScope),
        connect(s, &T::UpdateFilteredScope1, this, &C::m_autoTune_UpdateFilteredScope1),
        connect(s, &T::UpdateFilteredScope2, this, &C::m_autoTune_UpdateFilteredScope2),
        connect(s, &T::UpdateScopeFFT, this, &C::m_autoTune_UpdateScopeFFT),
    };
}

void AutoTuneMonitorController::disconnectTuner() {
    for (const auto& c : m_tunerConnections)
        disconnect(c);
    m_tunerConnections.clear();
    m_tuner = nullptr;
    m_tunerSignals = nullptr;
}

bool AutoTuneMonitorController::heldByAnother() const {
    netlib::PhysDriveObj* node = m_node;
    if (!autoTuner() || !m_journals || !node) return false;
    bool held = false;
    netlib::skipFailure([&] {
        const MotorJournal* j = m_journals->find(node);
        held = j && (j->waiting() || !j->heldByOtherText(QString::fromLatin1(MotorJournal::kTunerOwner)).isEmpty());
    });
    return held;
}

void AutoTuneMonitorController::timerTick() {
    platform::TickPart part("tuning monitor");
    if (m_refusalWhileHeld && !heldByAnother()) {
        // The procedure that held the motor has ended: its refusal no longer says anything.
        m_refusalWhileHeld = false;
        m_error.clear();
        Q_EMIT statusChanged();
    }
    if (!m_bindRequested) return;
    handle("BindToNode", [this] { BindToNode(); });
    // A NodeChange the binding itself raised asks for nothing more.
    m_bindRequested = false;
}

void AutoTuneMonitorController::BindToNode() {
    netlib::PhysDriveObj* node = m_node;
    if (!node) {
        ClearRefs();
        return;
    }
    m_nodeText = node->UserID() + QStringLiteral("   Mtr File: ") + node->ConfigFileName() +
                 QStringLiteral("   P/N: ") + node->ModelText();
    Q_EMIT statusChanged();
    AutoTuner* tuner = autoTuner();
    if (!tuner) return;
    const bool was = m_bindingInProgress;
    m_bindingInProgress = true;
    tuner->NetRefs(node, m_net);
    if (!autoTuner() || m_node != node) {
        // The tuner's events let go of this controller or its node meanwhile.
        m_bindingInProgress = was;
        return;
    }
    showRunState(tuner->RunState());
    // A run that failed before the window was opened shows why.
    if (tuner->RunState() == 5) m_error = tuner->stopReason();
    m_tuneState = R::tuneStateName(tuner->TuneStateEnumStr());
    Q_EMIT statusChanged();
    Binding b;
    auto param = [&](int n) -> std::optional<netlib::ValueObj*> {
        std::optional<netlib::ValueObj*> v;
        // A failing fetch keeps the editor's binding.
        netlib::skipFailure([&] { v = n != 0 && node->ParamExists(n) ? node->Param(n) : nullptr; });
        return v;
    };
    for (std::size_t i = 0; i < R::kGains; ++i)
        b.gains[i] = param(R::gainEditors()[i].number);
    b.scopeSampling = param(R::kScopeSamplingParam);
    for (std::size_t i = 0; i < R::kSettingEditors; ++i)
        netlib::skipFailure(
            [&] { b.settings[i] = autoTuner() ? tuner->setting(R::settingEditors()[i].setting) : nullptr; });
    // A new target at every binding: the one typed before is gone.
    auto target = std::make_unique<netlib::ValueObj>();
    target->setDescription(QStringLiteral("Abs Position Target"));
    b.positionTarget = target.get();
    Q_EMIT bound(b);
    m_absPosn = std::move(target);
    m_bindingInProgress = was;
}

// ===========================================================================
// Load, unload, options
// ===========================================================================

void AutoTuneMonitorController::load() {
    const bool was = m_bindingInProgress;
    m_bindingInProgress = true;
    for (std::size_t i = 0; i < m_options.size(); ++i)
        m_options[i] = R::optionBoxes()[i].loadDefault;
    m_pauseAfterPlot = m_pauseAfterResonance = false;
    m_minExp = QString::fromLatin1(R::kMinExpStored);
    m_maxExp = QString::fromLatin1(R::kMaxExpStored);
    writeOptions(loadBoxes());
    Q_EMIT optionsChanged();
    m_bindingInProgress = was;
}

void AutoTuneMonitorController::unload() {
    // A run goes no further without its bench, whoever started it.
    if (AutoTuner* t = autoTuner()) netlib::skipFailure([&] { t->StopTuning(); });
    ClearRefs();
}

void AutoTuneMonitorController::writeOptions(const std::vector<const char*>& names) {
    AutoTuner* tuner = autoTuner();
    if (!tuner) return;
    for (const char* name : names) {
        netlib::skipFailure([&] {
            TunerOptions& o = tuner->options();
            const R::OptionBox* box = R::optionBox(QString::fromLatin1(name));
            if (!box) return;
            if (box->option)
                o.*(box->option) = m_options[boxIndex(name)];
            else
                R::writeUnidirectional(
                    {m_options[boxIndex(R::kUniPositive)], m_options[boxIndex(R::kUniNegative)]}, o);
        });
    }
}

void AutoTuneMonitorController::setOption(std::size_t box, bool ticked) {
    if (box >= m_options.size()) return;
    const R::OptionBox& b = R::optionBoxes()[box];
    m_options[box] = ticked;
    if (!b.option) {
        // The two directions exclude each other: a box now ticked clears the other.
        const std::size_t pos = boxIndex(R::kUniPositive), neg = boxIndex(R::kUniNegative);
        const R::Unidirectional now = R::clickUnidirectional({m_options[pos], m_options[neg]}, box == pos);
        m_options[pos] = now.positive;
        m_options[neg] = now.negative;
    }
    writeOptions({b.name});
    Q_EMIT optionsChanged();
}

void AutoTuneMonitorController::setPauseAfterPlot(bool on) {
    if (!m_bindingInProgress) m_pauseAfterPlot = on;
}

void AutoTuneMonitorController::setPauseAfterResonance(bool on) {
    if (!m_bindingInProgress) m_pauseAfterResonance = on;
}

void AutoTuneMonitorController::setExponentTexts(const QString& minExp, const QString& maxExp) {
    m_minExp = minExp;
    m_maxExp = maxExp;
}

// ===========================================================================
// The buttons
// ===========================================================================

void AutoTuneMonitorController::onTuner(const std::function<void(AutoTuner&)>& call) {
    if (AutoTuner* t = autoTuner()) netlib::skipFailure([&] { call(*t); });
}

void AutoTuneMonitorController::startRun(bool clearExceptions) {
    AutoTuner* t = autoTuner();
    if (!t) return;
    bool going = false;
    netlib::skipFailure([&] { going = runGoing(*t); });
    if (!going) {
        // Only a run starting from idle clears the motor's exceptions and takes the snapshot
        // that an error puts back; a running or paused run keeps the one it started from.
        if (clearExceptions)
            netlib::skipFailure([&] {
                if (netlib::MotionObj* motion = m_node ? m_node->Motion() : nullptr) motion->ClearNodeStop();
            });
        netlib::skipFailure([&] { t->SaveTuning(); });
    }
    netlib::skipFailure([&] { t->StartTuning(); });
}

void AutoTuneMonitorController::startPause() {
    if (autoTuner() && m_node) startRun(true);
}

void AutoTuneMonitorController::stop() {
    // The run this stop ends says so once it has ended.
    m_stopAsked = m_runGoing;
    onTuner([](AutoTuner& t) { t.StopTuning(); });
    m_stopAsked = false;
}

void AutoTuneMonitorController::runPreset(bool fullTest) {
    if (!autoTuner()) return;
    for (std::size_t i = 0; i < m_options.size(); ++i) {
        const R::OptionBox& box = R::optionBoxes()[i];
        const R::PresetMark mark = fullTest ? box.fullTest : box.kvKpTest;
        if (mark != R::PresetMark::Unchanged && m_options[i] != (mark == R::PresetMark::Tick))
            setOption(i, mark == R::PresetMark::Tick);
    }
    writeOptions(presetBoxes());
    startRun(false);
}

void AutoTuneMonitorController::tuneTrq() {
    onTuner([](AutoTuner& t) { t.TuneTrq(); });
}

void AutoTuneMonitorController::stepTrqGains(int delta) {
    onTuner([delta](AutoTuner& t) { t.AdjustTrqGains(delta); });
}

void AutoTuneMonitorController::resonanceMove() {
    AutoTuner* t = autoTuner();
    if (!t) return;
    netlib::skipFailure([&] { t->options().ForceFFT = true; });
    setOption(boxIndex("chkForceFFT"), true);
    netlib::skipFailure([&] { t->PerformResonMove(); });
}

void AutoTuneMonitorController::findSpecMove() {
    onTuner([](AutoTuner& t) { t.FindSpecMove(); });
}

void AutoTuneMonitorController::capturePosnStim() {
    onTuner([](AutoTuner& t) { t.CapturePosnStimTracking(); });
}

void AutoTuneMonitorController::captureProfiledMove() {
    onTuner([](AutoTuner& t) { t.CaptureProfiledTracking(); });
}

void AutoTuneMonitorController::testFFT() {
    onTuner([](AutoTuner& t) { t.TestFFT(); });
}

void AutoTuneMonitorController::rollLogs() {
    onTuner([](AutoTuner& t) { t.RollLogFiles(); });
}

void AutoTuneMonitorController::saveTuning() {
    AutoTuner* t = autoTuner();
    if (!t) return;
    // A save that failed says so: the document on disk is not what the motor holds. One that
    // worked says where the document is.
    bool saved = false;
    netlib::skipFailure(
        [&] {
            t->SaveTuningToXMLFile();
            saved = true;
        },
        [](const QString& why) {
            platform::Dialogs::instance().msgBox(R::saveFailedText(why),
                                                 int(platform::Msg::OKOnly) | platform::Msg::Exclamation, R::caption());
        });
    if (!saved) return;
    const netlib::TuneXmlObj* xml = m_net ? m_net->TuneXml() : nullptr;
    platform::Dialogs::instance().msgBox(R::savedText(xml ? xml->path() : QString()),
                                         int(platform::Msg::OKOnly) | platform::Msg::Information, R::caption());
}

void AutoTuneMonitorController::printWaitConditions() {
    onTuner([](AutoTuner& t) { t.PrintWaitConditions(); });
}

void AutoTuneMonitorController::moveToPosition() {
    // The monitor's move is the tuner's (a paused run holds the move settings it writes).
    const auto writes = MotorJournal::tunersWrites();
    netlib::PhysDriveObj* node = m_node;
    // No node or no target (before the binding, after ClearRefs): nothing moves.
    if (!node || !m_absPosn) return;
    netlib::MotionObj* motion = nullptr;
    netlib::StimGenObj* stim = nullptr;
    netlib::skipFailure([&] {
        motion = node->Motion();
        stim = node->StimGen();
    });
    if (!motion) return;
    if (stim) {
        netlib::skipFailure([&] { motion->setMoveAccel(stim->StimAccel()->Value()->DblValue()); });
        netlib::skipFailure([&] { motion->setPosnMoveVel(stim->StimVel()->Value()->DblValue()); });
    }
    netlib::skipFailure([&] {
        // Whole counts, halves to even; a target no whole number of counts can hold moves nothing.
        const double target = std::nearbyint(m_absPosn->Value()->DblValue());
        if (!std::isfinite(target) || target < std::numeric_limits<int>::min() ||
            target > std::numeric_limits<int>::max())
            return;
        motion->MovePosn(static_cast<int>(target), 0);
    });
}

// ===========================================================================
// The tuner's events
// ===========================================================================

void AutoTuneMonitorController::handle(const char* procedure, const std::function<void()>& body) {
    netlib::skipFailure(body, [&](const QString& d) {
        DebuggingFlags::DebugTrace(kTypeName + QStringLiteral(".") + QString::fromLatin1(procedure) +
                                       QStringLiteral(" err=") + d,
                                   mainwin::kAllBits);
    });
}

void AutoTuneMonitorController::pauseTuner(const char* procedure) {
    if (AutoTuner* t = autoTuner()) handle(procedure, [&] { t->PauseTuning(); });
}

void AutoTuneMonitorController::m_autoTune_DebugMessage(const QString& msg) {
    handle("m_autoTune_DebugMessage", [&] {
        const bool wasEmpty = m_log.lineCount() == 0;
        Q_EMIT logEdited(m_log.add(timeOfDayText(), msg), wasEmpty);
    });
}

void AutoTuneMonitorController::m_autoTune_StoppingForError(const QString& errMsg, const QString&) {
    m_autoTune_DebugMessage(errMsg);
    m_error = errMsg;
    Q_EMIT statusChanged();
}

void AutoTuneMonitorController::m_autoTune_PostATData(int index, const QString& label, const QString& value) {
    handle("m_autoTune_PostATData", [&] {
        if (!R::isResultRow(index)) {
            DebuggingFlags::DebugTrace(R::resultRowOutOfBounds(), mainwin::kAllBits);
            return;
        }
        Q_EMIT resultRow(index, label, value);
    });
}

void AutoTuneMonitorController::showRunState(int state) {
    const std::optional<R::RunStateLook> look = R::runStateLook(state);
    if (!look) return;
    m_runLook = look;
    // A run going again has left its last error (or refusal) behind.
    if (state == 1) {
        m_error.clear();
        m_refusalWhileHeld = false;
        // The run going now has its own state: the last one's stop is no longer shown.
        if (std::exchange(m_stoppedByUser, false)) {
            m_tuneState.clear();
            if (AutoTuner* t = autoTuner())
                netlib::skipFailure([&] { m_tuneState = R::tuneStateName(t->TuneStateEnumStr()); });
        }
    }
}

void AutoTuneMonitorController::m_autoTune_UpdateRunState(int state, const QString&) {
    handle("m_autoTune_UpdateRunState", [&] {
        showRunState(state);
        if (state == 1) m_result.clear();
        Q_EMIT statusChanged();
        // Running and paused are one run; idle, complete and error end it.
        const bool running = state == 1 || state == 3 || state == 4;
        if (running && !m_runGoing) m_plots.runStarted();
        const bool ended = m_runGoing && !running && R::runStateLook(state).has_value();
        if (running || ended) m_runGoing = running;
        if (ended && m_stopAsked && state != 5) {
            m_stoppedByUser = true;
            m_tuneState = R::stoppedByUserText(m_runTuneState);
        }
        if (ended && m_plots.runEnded())
            for (const Graph g : {Graph::Scope, Graph::Filtered, Graph::Spectrum})
                Q_EMIT plotChanged(g);
    });
}

void AutoTuneMonitorController::m_autoTune_UpdateTuneState(const QString& enumStr, int progressPct,
                                                           double elapsedSec) {
    handle("m_autoTune_UpdateTuneState", [&] {
        // A run the user stopped says so, and where it was, until the next run goes.
        if (m_runGoing) m_runTuneState = R::tuneStateText(enumStr, progressPct);
        m_tuneState = m_stoppedByUser ? R::stoppedByUserText(m_runTuneState) : R::tuneStateText(enumStr, progressPct);
        // A one-shot that completed says what it kept.
        if (AutoTuner* tuner = autoTuner(); tuner && tuner->RunState() == 2 && !tuner->keptText().isEmpty())
            m_result = tuner->keptText();
        // The run's time: none before the first run (the tuner's run timer runs from its binding on).
        if (m_runGoing) m_runTimed = true;
        if (m_runTimed) m_time = R::elapsedText(elapsedSec);
        Q_EMIT statusChanged();
    });
}

void AutoTuneMonitorController::m_autoTune_UpdateVariableScope(
    const QString& caption, const QString& yLabel, double yScale,
    const std::vector<netlib::AcqSampleRec>& samples, int lastIndex, double mark0, double mark1, double mark2,
    double mark3, double samplePeriodMs) {
    handle("m_autoTune_UpdateVariableScope", [&] {
        m_plots.scope(caption, yLabel, yScale, samples, lastIndex, {mark0, mark1, mark2, mark3},
                      samplePeriodMs);
        Q_EMIT plotChanged(Graph::Scope);
    });
    if (m_pauseAfterPlot) pauseTuner("m_autoTune_UpdateVariableScope");
}

void AutoTuneMonitorController::m_autoTune_UpdateFilteredScope1(const QString& caption, const QString& yLabel,
                                                                double yScale,
                                                                const std::vector<double>& data, int count,
                                                                double samplePeriodMs) {
    handle("m_autoTune_UpdateFilteredScope1", [&] {
        m_plots.filtered(caption, yLabel, yScale, data, count, samplePeriodMs);
        Q_EMIT plotChanged(Graph::Filtered);
    });
}

void AutoTuneMonitorController::m_autoTune_UpdateFilteredScope2(const QString& caption, const QString& yLabel,
                                                                double yScale,
                                                                const std::vector<double>& data, int count,
                                                                double, double, double binHz) {
    handle("m_autoTune_UpdateFilteredScope2", [&] {
        m_plots.filteredSpectrum(caption, yLabel, yScale, data, count, binHz);
        Q_EMIT plotChanged(Graph::Spectrum);
    });
}

void AutoTuneMonitorController::m_autoTune_UpdateScopeFFT(const std::vector<double>& spectrum,
                                                          double sampleRateHz, double markerHz) {
    // The marker's colour needs the tuner's thresholds; without them it keeps its colour.
    std::optional<AutoTuneMonitorPlots::Thresholds> thresholds;
    if (AutoTuner* t = autoTuner(); t && markerHz >= 0) {
        handle("m_autoTune_UpdateScopeFFT", [&] {
            netlib::ValueObj* high = t->setting(TunerSetting::ResonMinAmplThresh);
            netlib::ValueObj* low = t->setting(TunerSetting::ResonLowMinAmplThresh);
            if (!high || !low) throw objectNotSet("m_autoTune_UpdateScopeFFT");
            thresholds =
                AutoTuneMonitorPlots::Thresholds{high->AltValue()->DblValue(), low->AltValue()->DblValue()};
        });
    }
    handle("m_autoTune_UpdateScopeFFT", [&] {
        m_plots.spectrum(spectrum, sampleRateHz, markerHz, thresholds, m_minExp, m_maxExp);
        Q_EMIT plotChanged(Graph::Spectrum);
    });
    if (markerHz >= 0 && m_pauseAfterResonance) pauseTuner("m_autoTune_UpdateScopeFFT");
}

} // namespace halvane
