/*
 * Runs the capture state machine of one motor's scope. A start arms it, then sample() in the
 * header tests each servo record and calls beginCapture() on a trigger, which copies pre-trigger
 * records from the history ring. Later records fill m_buffer until completeCapture() either arms
 * again or rests in Complete. Capture callbacks wait as closures in m_pending until
 * deliverEvents() runs them in order, while mode, start, stop and time base callbacks run at once
 * and may call back into this object.
 */
#include "netlib/sim/motor/SimAcquisition.h"

#include <algorithm>
#include <cmath>

namespace netlib::sim {

SimAcquisition::SimAcquisition() : m_history(HistoryRecords) {
    m_sweepRecords = countSweepRecords();
}

const std::vector<TriggerSourceInfo>& SimAcquisition::triggerSources() {
    static const std::vector<TriggerSourceInfo> list{
        {0, "Positive Step"}, {1, "Negative Step"},  {2, "Move Start"},  {3, "Input A On"},
        {4, "Input A Off"},   {5, "Input B On"},     {6, "Input B Off"}, {7, "Enable"},
        {13, "Rising Level"}, {14, "Falling Level"},
    };
    return list;
}

void SimAcquisition::setAcquireMode(int mode) {
    const bool changed = mode != m_mode;
    m_mode = mode;
    if (changed && m_cb.triggerModeChanged) m_cb.triggerModeChanged(mode);
    if (m_mode != mode) return; // a handler chose another mode; its own call has done the work
    if (mode == Stop) {
        // A capture that is filling its buffer completes first (and does not re-arm).
        if (m_running && m_state != Filling) stopAcq();
        return;
    }
    if (changed && mode == Single && m_running && m_state == Filling) {
        // Single takes the next trigger after it was chosen: a sweep that another mode's
        // trigger began (Auto fires at once after an armed Single) is not its capture.
        m_buffer.clear();
        m_queued = 0;
        m_oneShot = false;
        arm();
        return;
    }
    // While armed or filling, nothing restarts: completeCapture() reads m_mode at the end, so the
    // new mode decides then whether to arm again.
    if (!m_running || m_state == Complete) startAcq();
}

void SimAcquisition::startAcq() {
    if (m_running && m_state != Complete) return;
    const bool wasRunning = m_running;
    m_running = true;
    // A start in Stop mode, or with the force-arm flag set, takes one buffer; the flag is used up
    // by this start.
    m_oneShot = m_forceArm || m_mode == Stop;
    m_forceArm = false;
    if (!wasRunning && m_cb.startAcquire) m_cb.startAcquire();
    // The state is tested again because the startAcquire handler may already have stopped or armed
    // the acquisition.
    if (m_running && m_state != Armed && m_state != Filling) arm();
}

void SimAcquisition::stopAcq() {
    const bool wasRunning = m_running;
    m_running = false;
    m_state = Idle;
    m_forcePending = false;
    m_oneShot = false;
    if (wasRunning && m_cb.stopAcquire) m_cb.stopAcquire();
}

void SimAcquisition::forceTrigger() {
    if (m_running && m_state == Armed) m_forcePending = true;
}

void SimAcquisition::setTriggerLocation(double location) {
    if (!std::isfinite(location)) return;
    m_location = std::clamp(location, 0.0, 1.0);
}

bool SimAcquisition::setTimeBaseMs(double ms) {
    // A sweep must fit the history ring, since a trigger location of 1 takes all but one of its
    // records from there.
    if (!std::isfinite(ms) || ms <= 0 || 10.0 * ms / m_periodMs + 1 > HistoryRecords) return false;
    if (ms != m_timeBaseMs) {
        m_timeBaseMs = ms;
        m_sweepRecords = countSweepRecords();
        if (m_cb.timeBaseChanged) m_cb.timeBaseChanged();
    }
    return true;
}

void SimAcquisition::setSamplePeriodMs(double ms) {
    if (std::isfinite(ms) && ms > 0) m_periodMs = ms;
    // A shorter period means more records per sweep, so the time base is halved until the sweep
    // fits again.
    while (10.0 * m_timeBaseMs / m_periodMs + 1 > HistoryRecords)
        m_timeBaseMs /= 2;
    m_sweepRecords = countSweepRecords();
}

int SimAcquisition::countSweepRecords() const {
    // Rounds to whole periods and adds one because both ends of the sweep are recorded: 100 ms at
    // 0.125 ms gives 800 + 1 = 801.
    return static_cast<int>(std::floor(sweepLength() / m_periodMs + 0.5)) + 1;
}

double SimAcquisition::dataEnd() const {
    if (m_buffer.empty()) return m_dataStart;
    return m_buffer.back().timeMs;
}

std::vector<AcqSampleRec> SimAcquisition::getSamples(double fromMs, double toMs) const {
    std::vector<AcqSampleRec> out;
    // The negated comparison also turns away NaN limits.
    if (m_buffer.empty() || !(fromMs <= toMs)) return out;
    const double tol = m_periodMs * 0.01;
    // Record i lies at m_dataStart + i periods, so times convert straight to indices. With start
    // -10 and period 0.125, fromMs 0 gives 79.99, rounded up to 80, the trigger record; the
    // tolerance absorbs rounding errors in the times.
    const double first = (fromMs - m_dataStart - tol) / m_periodMs;
    const double last = (toMs - m_dataStart + tol) / m_periodMs;
    const long long from = std::max(0LL, static_cast<long long>(std::ceil(first)));
    const long long to =
        std::min(static_cast<long long>(m_buffer.size()) - 1, static_cast<long long>(std::floor(last)));
    if (from > to) return out;
    out.assign(m_buffer.begin() + from, m_buffer.begin() + to + 1);
    return out;
}

void SimAcquisition::clearData() {
    if (m_state == Filling) m_state = m_running ? Armed : Idle;
    m_buffer.clear();
    m_queued = 0;
    m_hasSamples = false;
    m_dataStart = 0;
}

void SimAcquisition::arm() {
    m_state = Armed;
    // Auto mode counts from here and fires by itself once the count exceeds one sweep, at sample
    // 802 for 801 records.
    m_samplesSinceArm = 0;
    m_forcePending = false;
    m_pending.push_back([this] {
        if (m_cb.triggerArmed) m_cb.triggerArmed(true);
    });
}

void SimAcquisition::beginCapture(const AcqSampleRec& triggerRec) {
    m_forcePending = false;
    m_rebasing = triggerRec.channel3 != 0;
    m_rebaseOffset = triggerRec.channel2;
    // The length is fixed at the trigger, so a time base change during filling affects only the
    // next capture.
    m_captureRecords = sweepRecords();
    // With 801 records and location 0.1, 80 records precede the trigger, which lands at index 80.
    const int pre = std::clamp(static_cast<int>(std::lround(m_location * (m_captureRecords - 1))), 0,
                               m_captureRecords - 1);
    m_dataStart = -pre * m_periodMs;
    m_buffer.clear();
    m_buffer.reserve(static_cast<size_t>(m_captureRecords));
    // Pre-trigger records from the history; when the motor has not run that long, the oldest
    // record stands in for the missing ones.
    for (int i = pre; i >= 1; --i) {
        const int back = std::min(i, std::max(m_historyCount, 1));
        // The head is the next slot to write, so going back 1 gives the newest record; the added
        // modulo wraps negative indices. sample() stores the trigger record only after this call,
        // so it cannot appear twice.
        const int idx = ((m_historyHead - back) % HistoryRecords + HistoryRecords) % HistoryRecords;
        AcqSampleRec r = m_historyCount > 0 ? m_history[static_cast<size_t>(idx)] : triggerRec;
        r.timeMs = -i * m_periodMs;
        rebase(r);
        m_buffer.push_back(r);
    }
    AcqSampleRec t = triggerRec;
    rebase(t);
    t.timeMs = 0;
    m_buffer.push_back(t);
    m_queued = 0;
    m_hasSamples = false;
    m_state = Filling;
    m_pending.push_back([this] {
        if (m_cb.triggerArmed) m_cb.triggerArmed(false);
    });
    m_pending.push_back([this] {
        if (m_cb.triggered) m_cb.triggered();
    });
    // With location 1 the trigger is the last record, so the capture is already full here.
    if (static_cast<int>(m_buffer.size()) >= m_captureRecords)
        completeCapture();
    else
        queueBlocks(false);
}

void SimAcquisition::queueBlocks(bool all) {
    const int size = static_cast<int>(m_buffer.size());
    while (size - m_queued >= BlockRecords || (all && m_queued < size)) {
        const int n = std::min(BlockRecords, size - m_queued);
        // Each block is a copy, so it stays intact if m_buffer is cleared or refilled before
        // delivery.
        std::vector<AcqSampleRec> block(m_buffer.begin() + m_queued, m_buffer.begin() + m_queued + n);
        m_queued += n;
        m_pending.push_back([this, block = std::move(block)] {
            if (m_cb.progressBlock) m_cb.progressBlock(block);
        });
    }
}

void SimAcquisition::completeCapture() {
    queueBlocks(true);
    m_hasSamples = true;
    // Single, Stop and one-shot runs end in Complete with m_running still set, so a later
    // startAcq() arms without raising startAcquire again.
    const bool rearm = m_running && !m_oneShot && (m_mode == Auto || m_mode == NormalAlt || m_mode == Normal);
    m_state = rearm ? Armed : Complete;
    m_pending.push_back([this] {
        if (m_cb.bufferComplete) m_cb.bufferComplete();
    });
    if (rearm)
        arm();
    else if (!m_running)
        m_state = Idle;
    m_oneShot = false;
}

void SimAcquisition::deliverEvents() {
    // Handlers may change settings or queue more events; take one at a time.
    while (!m_pending.empty()) {
        // The closure leaves the queue before it runs, so a handler that clears m_pending cannot
        // destroy the function being executed.
        auto fn = std::move(m_pending.front());
        m_pending.pop_front();
        fn();
    }
}

void SimAcquisition::reportError(int code, const std::string& text) {
    if (m_running) stopAcq();
    m_pending.push_back([this, code, text] {
        if (m_cb.errorDetected) m_cb.errorDetected(code, text);
    });
}

bool SimAcquisition::discardInterruptedCapture(int code, const std::string& text) {
    if (m_state != Filling) return false;
    // Events of the cut capture that were not handed out yet go with it.
    m_pending.clear();
    m_buffer.clear();
    m_queued = 0;
    m_hasSamples = false;
    m_pending.push_back([this, code, text] {
        if (m_cb.errorDetected) m_cb.errorDetected(code, text);
    });
    // The error is already queued, so its handler runs before the triggerArmed that arm() adds.
    if (m_running && m_mode != Stop) {
        arm();
    } else {
        m_state = Idle;
        stopAcq();
    }
    return true;
}

} // namespace netlib::sim
