/*
 * Runs an acquisition in one of two ways. With an engine bound, control calls go to the engine and
 * its callbacks come back as signals; without one, the object keeps its own state and samples, fed
 * by deliverTrigger, deliverBlock and deliverComplete in that order. Time base, trigger location
 * and trigger source live in value objects whose change handlers inform the engine, so the setters
 * for these three only write the value.
 */
#include "netlib/api/DataAcq.h"

#include "netlib/api/AcquisitionBackend.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>
#include <cmath>

namespace netlib {

namespace {

std::unique_ptr<ValueObj> setting(const QString& name, const QString& description, double initial, double min,
                                  double max) {
    auto v = std::make_unique<ValueObj>();
    v->setParamName(name);
    v->setDescription(description);
    v->setLimits(min, max);
    v->setInitialValue(initial);
    return v;
}

} // namespace

// The initial values give a sweep of 100 ms (ten divisions of 10 ms) that starts at -10 ms,
// because a trigger location of 0.1 puts a tenth of the sweep before the trigger at time 0.
DataAcq::DataAcq(QObject* parent)
    : NetObject(parent), m_timeBase(setting(QStringLiteral("TimeBase"), QStringLiteral("Time Base"), 10, 0.01, 10000)),
      m_location(setting(QStringLiteral("TriggerLocation"), QStringLiteral("Trigger Position"), 0.1, 0, 1)),
      m_source(setting(QStringLiteral("TriggerSource"), QStringLiteral("Trigger Source"), 0, 0, 31)) {
    m_timeBase->setUnits(QStringLiteral("ms/div"));
    connect(m_timeBase.get(), &ValueObj::ValueChanged, this, [this] {
        if (m_engine && !m_engine->setTimeBaseMs(m_timeBase->raw())) {
            // Longer than the engine's history holds: keep the engine's time base.
            m_timeBase->setFromNode(m_engine->timeBaseMs());
            // Returns before the signal below, so the refused value is not announced as a new time
            // base.
            return;
        }
        emit TimeBaseChanged();
    });
    connect(m_location.get(), &ValueObj::ValueChanged, this, [this] {
        if (m_engine) m_engine->setTriggerLocation(m_location->raw());
    });
    connect(m_source.get(), &ValueObj::ValueChanged, this, [this] {
        if (m_engine) m_engine->setTriggerSource(static_cast<int>(m_source->raw()));
    });
    // The numbers are the acquisition engine's source codes (an edge of each input, the enable).
    const struct {
        int n;
        const char* name;
    } sources[] = {{0, "Positive Step"}, {1, "Negative Step"}, {2, "Move Start"},   {3, "Input A On"},
                   {4, "Input A Off"},   {5, "Input B On"},    {6, "Input B Off"},  {7, "Enable"},
                   {13, "Rising Level"}, {14, "Falling Level"}};
    for (const auto& s : sources) {
        // m_sourceItems owns the objects and the list gets plain pointers; these stay valid while
        // the vector grows, since only the unique_ptrs move.
        m_sourceItems.push_back(std::make_unique<ValNumObj>(s.n, QString::fromLatin1(s.name)));
        m_sources.append(m_sourceItems.back().get(), QString::fromLatin1(s.name));
    }
}

DataAcq::~DataAcq() = default;

// Clearing m_singleDone matters as much as arming: while it is set, setAcquireMode treats the
// acquisition as completed.
void DataAcq::arm() {
    m_running = true;
    m_singleDone = false;
    m_armed = true;
    m_acqState = 1;
    emit TriggerArmed(true);
}

int DataAcq::AcquireMode() const {
    return m_engine ? m_engine->acquireMode() : m_mode;
}

bool DataAcq::AcqRunning() const {
    return m_engine ? m_engine->acqRunning() : m_running;
}

// A completed engine reads as 0, the same as an idle one.
int DataAcq::AcqState() const {
    if (!m_engine) return m_acqState;
    switch (m_engine->acqState()) {
    case AcquisitionBackend::Armed:
        return 1;
    case AcquisitionBackend::Filling:
        return 2;
    default:
        return 0;
    }
}

bool DataAcq::Armed() const {
    return m_engine ? m_engine->armed() : m_armed;
}

bool DataAcq::ForceArm() const {
    return m_engine ? m_engine->forceArm() : m_forceArm;
}

void DataAcq::setForceArm(bool on) {
    m_forceArm = on;
    if (m_engine) m_engine->setForceArm(on);
}

void DataAcq::setAcquireMode(int mode) {
    if (m_engine) {
        m_mode = mode;
        m_engine->setAcquireMode(mode); // raises TriggerModeChanged (and StartAcquire/StopAcquire) inside
        return;
    }
    const bool changed = mode != m_mode;
    m_mode = mode;
    if (changed) emit TriggerModeChanged(mode);
    // After a Single capture m_running is still true but m_singleDone is set, so writing 3 again
    // arms once more without a TriggerModeChanged. Writing 0 while a capture fills (state 2) lets
    // it finish; m_mode is already 0 then, so deliverComplete does not arm again.
    if (mode != 0 && (!m_running || m_singleDone))
        StartAcq();
    else if (mode == 0 && m_acqState != 2 && m_running && changed)
        StopAcq();
}

void DataAcq::StartAcq() {
    if (m_engine) {
        m_engine->startAcq();
        return;
    }
    emit StartAcquire(0, 0, 0, 0, 0);
    arm();
}

void DataAcq::StopAcq() {
    if (m_engine) {
        m_engine->stopAcq();
        return;
    }
    // Remembered before the flags are cleared, so that stopping a stopped acquisition raises no
    // StopAcquire.
    const bool wasRunning = m_running;
    m_running = false;
    m_armed = false;
    m_acqState = 0;
    if (wasRunning) emit StopAcquire();
}

// With an engine, a stopped or finished acquisition is started first, while an armed or filling
// one gets the trigger directly. Without an engine, Triggered is raised inside this call.
void DataAcq::ForceTrigger() {
    if (m_engine) {
        // The capture starts on the next servo sample; its events follow from there.
        if (!m_engine->acqRunning() || m_engine->acqState() == AcquisitionBackend::Complete ||
            m_engine->acqState() == AcquisitionBackend::Idle)
            m_engine->startAcq();
        m_engine->forceTrigger();
        return;
    }
    if (!m_running) StartAcq();
    deliverTrigger();
}

void DataAcq::setTriggerLevel(double level) {
    // NaN or an infinite level is ignored and the previous level stays in force.
    if (!std::isfinite(level)) return;
    m_level = level;
    if (m_engine) m_engine->setTriggerLevel(level);
}

// Brings a newly bound engine up to date with settings made before it was there. m_engine must be
// set, as it is used unchecked. If the engine refuses the time base, the value object takes over
// the engine's own.
void DataAcq::pushSettings() {
    m_engine->setTriggerSource(static_cast<int>(m_source->raw()));
    m_engine->setTriggerLevel(m_level);
    m_engine->setTriggerLocation(m_location->raw());
    if (!m_engine->setTimeBaseMs(m_timeBase->raw())) m_timeBase->setFromNode(m_engine->timeBaseMs());
    m_samplePeriod = m_engine->samplePeriodMs();
}

void DataAcq::bindEngine(AcquisitionBackend* engine) {
    // The old engine's callbacks capture this; left in place, they would go on raising signals
    // here after the switch.
    if (m_engine) m_engine->callbacks() = {};
    m_engine = engine;
    if (!engine) {
        m_timeBase->setLimits(0.01, 10000);
        return;
    }
    // The longest sweep the engine keeps whole bounds the time base.
    const double maxTimeBase =
        std::floor((AcquisitionBackend::HistoryRecords - 1) * engine->samplePeriodMs() / 10.0 * 100.0) /
        100.0;
    // Ten divisions share the history, rounded down to hundredths so that a full sweep still fits.
    // For example, 1000 records 0.125 ms apart span 124.875 ms, which gives 12.48 ms/div; 12.49
    // would need 124.9 ms.
    m_timeBase->setLimits(0.01, maxTimeBase);
    if (m_timeBase->raw() > maxTimeBase) m_timeBase->setFromNode(maxTimeBase);
    pushSettings();
    // The mode goes the other way from the settings: the engine's mode replaces the one held here.
    m_mode = engine->acquireMode();
    auto& cb = engine->callbacks();
    cb.triggerModeChanged = [this](int mode) {
        m_mode = mode;
        emit TriggerModeChanged(mode);
    };
    cb.startAcquire = [this] { emit StartAcquire(0, 0, 0, 0, 0); };
    cb.stopAcquire = [this] { emit StopAcquire(); };
    cb.triggerArmed = [this](bool armed) { emit TriggerArmed(armed); };
    cb.triggered = [this] {
        // The new capture begins as an empty range at the engine's start time; deliverBlock moves
        // the end forward as blocks arrive.
        m_samples.clear();
        m_dataStart = m_engine->dataStart();
        m_dataEnd = m_dataStart;
        emit Triggered();
    };
    cb.progressBlock = [this](const std::vector<AcqSampleRec>& block) { deliverBlock(block); };
    cb.bufferComplete = [this] { emit BufferComplete(); };
    cb.errorDetected = [this](int code, const std::string& text) {
        emit ErrorDetected(code, QString::fromStdString(text));
    };
}

int DataAcq::TriggerSource() const {
    return static_cast<int>(m_source->raw());
}

void DataAcq::setTriggerSource(int source) {
    m_source->setFromNode(source);
}

double DataAcq::TriggerLocation() const {
    return m_location->raw();
}

void DataAcq::setTriggerLocation(double fraction) {
    m_location->setFromNode(std::clamp(fraction, 0.0, 1.0));
}

double DataAcq::TimeBaseMs() const {
    return m_timeBase->raw();
}

void DataAcq::setTimeBaseMs(double ms) {
    m_timeBase->setFromNode(ms);
}

bool DataAcq::HasSamples(int) const {
    return m_engine ? m_engine->hasSamples() : !m_samples.empty();
}

const std::vector<AcqSampleRec>& DataAcq::samples() const {
    // A bound engine hides m_samples, which keeps its content but is not read here.
    return m_engine ? m_engine->buffer() : m_samples;
}

std::span<const AcqSampleRec> DataAcq::SamplesView(double from, double to) const {
    const std::vector<AcqSampleRec>& all = samples();
    // Written as a negated comparison so that a NaN bound also gives an empty view.
    if (all.empty() || !(from <= to)) return {};
    // Records are in time order, one sample period apart.
    auto before = [](const AcqSampleRec& r, double t) { return r.timeMs < t; };
    // The search finds the first record at or after the time, then steps back if the one before is
    // as near or nearer. With records at 1.0 and 1.125, a time of 1.0625 gives the one at 1.0; a
    // time past the end gives the last record.
    if (from == to) {
        auto it = std::lower_bound(all.begin(), all.end(), from, before);
        if (it == all.end()) --it;
        else if (it != all.begin() && std::abs((it - 1)->timeMs - from) <= std::abs(it->timeMs - from)) --it;
        return {&*it, 1};
    }
    // A hundredth of a sample period (0.00125 ms at 0.125 ms) keeps a record whose time differs
    // from a bound only by rounding. The lower limit of 1e-9 keeps the tolerance positive when the
    // period is zero.
    const double eps = std::max(m_samplePeriod, 1e-9) * 0.01;
    auto b = std::lower_bound(all.begin(), all.end(), from - eps, before);
    auto e = std::upper_bound(all.begin(), all.end(), to + eps,
                              [](double t, const AcqSampleRec& r) { return t < r.timeMs; });
    // Happens when the range lies between two records or outside them all; going on would
    // dereference an iterator that may be the end.
    if (b >= e) return {};
    return {&*b, static_cast<std::size_t>(e - b)};
}

void DataAcq::GetSamples(std::vector<AcqSampleRec>& records, int, double from, double to) const {
    const auto view = SamplesView(from, to);
    // Replaces what the caller's vector held, so an empty range leaves it empty; being a copy, it
    // outlasts the next capture.
    records.assign(view.begin(), view.end());
}

void DataAcq::StoreTo(DataAcq* target) const {
    if (!target || target == this) return;
    // Takes the engine's buffer when this side has one. The target shows the copy only while it
    // has no engine itself.
    target->m_samples = samples();
    target->m_dataStart = m_dataStart;
    target->m_dataEnd = m_dataEnd;
    target->m_samplePeriod = m_samplePeriod;
    target->setDescription(m_fullScale, m_unitsText, m_valueFormat, m_valueName);
    target->setTimeBaseMs(TimeBaseMs());
    target->setTriggerLocation(TriggerLocation());
    // The reference describes the capture it holds, its trigger source included.
    target->setTriggerSource(TriggerSource());
}

void DataAcq::ClearData() {
    if (m_engine) m_engine->clearData();
    m_samples.clear();
    m_dataStart = m_dataEnd = 0;
}

void DataAcq::setDescription(double fullScale, const QString& units, const QString& format,
                             const QString& name) {
    m_fullScale = fullScale;
    m_unitsText = units;
    m_valueFormat = format;
    m_valueName = name;
    emit UpdateView();
}

// Triggered comes last, so its handlers find state 2, no old samples and an empty data range at
// the sweep's start.
void DataAcq::deliverTrigger() {
    m_armed = false;
    emit TriggerArmed(false);
    m_acqState = 2;
    m_samples.clear();
    m_dataStart = SweepStart();
    m_dataEnd = m_dataStart;
    emit Triggered();
}

void DataAcq::deliverBlock(const std::vector<AcqSampleRec>& block) {
    // The end time below is read from the last record, which an empty block lacks.
    if (block.empty()) return;
    // With an engine its buffer holds the samples; keep no second copy here.
    if (!m_engine) m_samples.insert(m_samples.end(), block.begin(), block.end());
    m_dataEnd = block.back().timeMs;
    emit ProgressBlock(block);
}

void DataAcq::deliverComplete() {
    m_acqState = 0;
    // Raised before m_mode is looked at, so a handler that changes the mode during the signal
    // decides whether the acquisition arms again.
    emit BufferComplete();
    if (m_mode == 1 || m_mode == 2 || m_mode == 4) {
        if (!m_forceArm) arm();
    } else {
        m_singleDone = true;
    }
    // The flag held here counts for one completed capture only.
    m_forceArm = false;
}

void DataAcq::deliverError(std::int32_t code, const QString& text) {
    emit ErrorDetected(code, text);
}

void DataAcq::resend() {
    // Reads the object's own samples, not the buffer of a bound engine.
    if (!m_samples.empty()) emit ProgressBlock(m_samples);
}

} // namespace netlib
