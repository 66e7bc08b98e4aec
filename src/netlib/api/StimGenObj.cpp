/*
 * Holds a generator's settings as value objects and runs them through a bound engine or, without
 * one, through a runner's start and stop functions. Edits travel to the engine, and its callbacks
 * bring type changes, run modes and stops back as signals. A shared syncing flag keeps the two
 * directions apart, so that what was read from the engine is not taken for an edit. Without an
 * engine the object keeps the type and run mode itself.
 */
#include "netlib/api/StimGenObj.h"

#include "netlib/api/EditGuard.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NodeBackend.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/StimGenBackend.h"
#include "netlib/api/ValueObj.h"

#include <cmath>

namespace netlib {

namespace {

std::unique_ptr<ValueObj> setting(const QString& name, const QString& description, const QString& units,
                                  double initial, double min, double max) {
    auto v = std::make_unique<ValueObj>();
    v->setParamName(name);
    v->setDescription(description);
    v->setUnits(units);
    v->setLimits(min, max);
    v->setInitialValue(initial);
    return v;
}

// Used only for a start without an engine; a bound engine answers this question through
// typeIsMove.
bool isMoveType(int t) {
    return t == 5 || t == 6 || t == 7 || t == 9 || t == 10 || t == 11;
}

/// What the amplitude of a type is: the velocity of the velocity waves, the torque of the torque
/// square wave in percent of the motor's peak torque, a distance for every other type.
QString amplitudeUnits(int type) {
    if (type == 0 || type == 1) return QStringLiteral("counts/sec");
    if (type == 2) return QStringLiteral("%");
    return QStringLiteral("counts");
}

} // namespace

StimGenObj::StimGenObj(QObject* parent)
    : NetObject(parent), m_runMode(setting(QStringLiteral("RunMode"), QStringLiteral("Run Mode"), {}, 0, 0, 31)),
      m_amplitude(setting(QStringLiteral("Amplitude"), QStringLiteral("Amplitude"), amplitudeUnits(2), 1000, -1e9, 1e9)),
      m_velLimit(setting(QStringLiteral("VelLimit"), QStringLiteral("Velocity Limit"), QStringLiteral("counts/sec"), 100000, 0, 1e9)),
      m_accLimit(setting(QStringLiteral("AccLimit"), QStringLiteral("Acceleration Limit"), QStringLiteral("counts/sec/sec"), 1000000, 0, 1e12)),
      m_period(setting(QStringLiteral("Period"), QStringLiteral("Period"), QStringLiteral("ms"), 500, 0, 1e7)),
      m_movePeriod(setting(QStringLiteral("MovePeriod"), QStringLiteral("Move Period"), QStringLiteral("ms"), 1000, 0, 1e7)),
      m_trackingLimit(setting(QStringLiteral("TrackingLimit"), QStringLiteral("Tracking Limit"), QStringLiteral("counts"), 8000, 0, 1e9)),
      m_modeValue(setting(QStringLiteral("ModeValue"), QStringLiteral("Mode"), {}, 0, 0, 255)) {
    for (ValueObj* v : {m_amplitude.get(), m_velLimit.get(), m_accLimit.get(), m_period.get(),
                        m_movePeriod.get(), m_runMode.get()})
        connect(v, &ValueObj::ValueChanged, this, [this] { emit UpdateView(); });
    // An edit of one of these pushes the whole set. Without the flag, a change signalled midway
    // through syncFromEngine would push the fields not yet read over the engine's own values.
    for (ValueObj* v : {m_amplitude.get(), m_velLimit.get(), m_accLimit.get(), m_period.get(),
                        m_movePeriod.get(), m_trackingLimit.get()})
        connect(v, &ValueObj::ValueChanged, this, [this] {
            if (m_engine && !m_syncing) pushValues();
        });
    // What a procedure holds of the generator (its type and the values it runs with): a user's edit
    // that changes it is refused while one does.
    for (ValueObj* v : {m_amplitude.get(), m_velLimit.get(), m_accLimit.get(), m_period.get(), m_modeValue.get(),
                        m_runMode.get()})
        v->guardAs(this, EditGuard::NodeSetting::Generator);
    // The mode value is the selected type: writing it selects that type.
    syncModeValue();
    connect(m_modeValue.get(), &ValueObj::ValueChanged, this, [this](double v) {
        // NaN and infinity have no integer to round to, so they select nothing.
        if (m_syncing || !std::isfinite(v)) return;
        SelectType(static_cast<int>(std::lround(v)));
        // Writes m_type back over what was entered: without an engine, 2.4 selects type 2 and then
        // reads 2. With one, a type that the engine has not reported as changed gives way to the
        // present type.
        syncModeValue();
    });
    connect(m_runMode.get(), &ValueObj::ValueChanged, this, [this](double v) {
        // The program writing a move type while a move type runs switches the running type.
        if (!m_engine || m_syncing) return;
        const int type = static_cast<int>(std::lround(v));
        if (m_engine->running() && m_engine->typeIsMove(type)) SelectType(type);
        // The value returns to the mode the engine reports, whatever was written, so writing 0
        // here does not stop a run.
        syncRunMode(m_engine->runMode());
    });
}

StimGenObj::~StimGenObj() = default;

NetAdapter* StimGenObj::network() const {
    return m_node ? m_node->adapter() : nullptr;
}

// The edit marker is not read; the check in the other overload covers this call too.
void StimGenObj::SelectType(int type, const UserEdit&) {
    SelectType(type);
}

void StimGenObj::SelectType(int type) {
    // Only a real change is checked, so selecting the present type again passes even while a
    // procedure holds the generator. The check comes before the engine or m_type is touched, so a
    // refusal leaves both as they were.
    if (type != m_type)
        EditGuard::check(*this, EditGuard::NodeSetting::Generator, QStringLiteral("StimGenObj:SelectType"));
    if (m_engine) {
        // m_type is not set here. It follows in the modeChanged callback, so it keeps the old type
        // if the engine reports no change.
        m_engine->selectType(type); // raises ModeChanged on a change
        return;
    }
    if (type == m_type) return;
    m_type = type;
    syncModeValue();
    emit ModeChanged();
}

// Run mode 0 is set by reportStopped, and 4 by Stop just before it calls the runner, so a run that
// is being stopped no longer counts as running.
bool StimGenObj::Running() const {
    const int r = static_cast<int>(m_runMode->raw());
    return r != 0 && r != 4;
}

void StimGenObj::Start() {
    if (m_engine) {
        // Pushed again here so that the engine starts with the values as they stand now, however
        // they were last set.
        pushValues();
        m_engine->start(); // a refusal comes back as ErrorMsg
        // Read back whether or not the start succeeded, so a refused start shows the engine's real
        // mode.
        syncRunMode(m_engine->runMode());
        return;
    }
    if (!m_runner.start) {
        emit ErrorMsg(true, QStringLiteral("The generator is not available"));
        throw OutsideError(NetErrors::NotAvailable, QStringLiteral("StimGenObj:Start"),
                           QStringLiteral("The generator is not available"));
    }
    if (isMoveType(m_type)) {
        // A move type shows run mode 3 while TrackingLimSetup is emitted and then takes its own
        // number: type 7 goes to 3, then 7.
        m_runMode->setFromNode(3);
        bool handled = false;
        emit TrackingLimSetup(handled);
    }
    // Set before the runner is called, so a runner that reports its stop from within the call
    // leaves the mode at 0 and not at the type.
    m_runMode->setFromNode(m_type);
    m_runner.start(*this);
}

// The type is selected first, so a refusal leaves the amplitude and period unwritten.
void StimGenObj::StartStimulus(int mode, double amplitude, int third) {
    if (m_engine) {
        // Mode 2: the period of the torque wave; mode 3: the time after which the step run ends.
        SelectType(mode);
        m_amplitude->setFromNode(amplitude);
        m_period->setFromNode(third);
        Start();
        return;
    }
    SelectType(mode);
    m_amplitude->setFromNode(amplitude);
    // Without an engine, the third argument matters only for mode 2; other modes keep the period
    // they had.
    if (mode == 2) m_period->setFromNode(third);
    Start();
}

void StimGenObj::Stop() {
    if (m_engine && m_engine->running()) {
        m_engine->stop(); // ProfileStop, the run modes and Stopped follow between servo samples
        return;
    }
    // A second Stop while the mode is still 4 finds Running false and falls through to
    // reportStopped.
    if (m_runner.stop && Running()) {
        m_runMode->setFromNode(4);
        m_runner.stop(*this);
        return;
    }
    // With nothing running, ProfileStop and Stopped still go out, so a caller that waits for them
    // after Stop gets its answer.
    reportStopped(0);
}

void StimGenObj::Resync() {
    if (m_engine) syncFromEngine();
    emit UpdateView();
}

// Needs a bound engine, which its callers make sure of. The type is not part of the set; it goes
// through selectType.
void StimGenObj::pushValues() {
    m_engine->setAmplitude(m_amplitude->raw());
    m_engine->setVelLimit(m_velLimit->raw());
    m_engine->setAccLimit(m_accLimit->raw());
    m_engine->setPeriodMs(m_period->raw());
    m_engine->setMovePeriodMs(m_movePeriod->raw());
    m_engine->setTrackingLimit(m_trackingLimit->raw());
}

// The flag keeps the write of the mode value from being taken as a request to select a type. Its
// earlier state is put back rather than cleared, so a call made during another sync does not end
// that one early.
void StimGenObj::syncModeValue() {
    const bool was = m_syncing;
    m_syncing = true;
    m_modeValue->setFromNode(m_type);
    m_amplitude->setUnits(amplitudeUnits(m_type));
    m_syncing = was;
}

// The run mode's own change handler calls this method, so without the flag a change made here
// could lead straight back into it.
void StimGenObj::syncRunMode(int mode) {
    const bool was = m_syncing;
    m_syncing = true;
    m_runMode->setFromNode(mode);
    m_syncing = was;
}

void StimGenObj::syncFromEngine() {
    const bool was = m_syncing;
    m_syncing = true;
    // The type is read first because the amplitude's units depend on it: counts/sec for type 1,
    // percent for type 2.
    m_type = m_engine->type();
    m_amplitude->setUnits(amplitudeUnits(m_type));
    m_amplitude->setFromNode(m_engine->amplitude());
    m_velLimit->setFromNode(m_engine->velLimit());
    m_accLimit->setFromNode(m_engine->accLimit());
    m_period->setFromNode(m_engine->periodMs());
    m_movePeriod->setFromNode(m_engine->movePeriodMs());
    m_trackingLimit->setFromNode(m_engine->trackingLimit());
    m_modeValue->setFromNode(m_type);
    m_runMode->setFromNode(m_engine->runMode());
    m_syncing = was;
}

void StimGenObj::bindEngine(StimGenBackend* engine) {
    // The handlers capture this object, so the engine being left must lose them, and it must still
    // exist at this point. Binding null does only this and drops the engine.
    if (m_engine) m_engine->callbacks() = {};
    m_engine = engine;
    if (!engine) return;
    // The generator keeps the values it was given here; the node's engine takes them over.
    engine->selectType(m_type);
    pushValues();
    syncRunMode(engine->runMode());
    // Connected after the type and values are handed over, so taking them over does not come back
    // through these handlers as ModeChanged.
    auto& cb = engine->callbacks();
    cb.errorMsg = [this](bool serious, const std::string& msg) {
        emit ErrorMsg(serious, QString::fromStdString(msg));
    };
    cb.modeChanged = [this] {
        // The new type is stored before the signal goes out, so receivers already see it.
        m_type = m_engine->type();
        syncModeValue();
        emit ModeChanged();
    };
    cb.profileStop = [this](int how) { emit ProfileStop(how); };
    cb.stopped = [this] { emit Stopped(); };
    cb.trackingLimSetup = [this](bool& handled) { emit TrackingLimSetup(handled); };
    cb.runModeChanged = [this](int mode) { syncRunMode(mode); };
}

// The order matters to receivers: during ProfileStop the run mode still has its earlier value,
// while at Stopped it is 0 and Running is false.
void StimGenObj::reportStopped(int how) {
    emit ProfileStop(how);
    m_runMode->setFromNode(0);
    emit Stopped();
}

} // namespace netlib
