#pragma once
// The data acquisition engine of one simulated motor. The motor hands it one
// record per servo sample together with the trigger events of that sample; it
// keeps a rolling pre-trigger history, arms, triggers, fills a buffer of one
// sweep (ten divisions of the time base) and reports progress.
//
// Single chosen while a sweep of another mode fills its buffer drops that sweep and
// arms: a Single capture always begins at a trigger after it was chosen.
//
// Mode, start and stop notifications (TriggerModeChanged, StartAcquire,
// StopAcquire, TimeBaseChanged) are raised inside the call that caused them.
// A monitored position comes relative to its value at the trigger: the records
// carry the value and the range (channels 2 and 3), and a capture re-bases
// channel 0 on the trigger's value.
// Capture events (TriggerArmed, Triggered, ProgressBlock, BufferComplete,
// ErrorDetected) are queued and raised by deliverEvents(), which the motor
// calls between servo samples, never inside the call that armed a capture.

#include "netlib/api/AcquisitionBackend.h"
#include "netlib/sim/motor/AcqSampleRec.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace netlib::sim {

struct TriggerSourceInfo {
    int number;
    std::string name;
};

class SimAcquisition : public AcquisitionBackend {
public:
    enum Mode : int { Stop = 0, Auto = 1, NormalAlt = 2, Single = 3, Normal = 4 };

    /// Trigger events of one sample (bits), set by the motor.
    enum Event : unsigned {
        EventPositiveEdge = 1u << 0, ///< positive step, rising torque edge, start of a positive move
        EventNegativeEdge = 1u << 1, ///< negative step, falling torque edge, start of a negative move
        EventMoveStart = 1u << 2,    ///< any commanded move, generator start or step
        EventInputAOn = 1u << 3,
        EventInputAOff = 1u << 4,
        EventInputBOn = 1u << 5,
        EventInputBOff = 1u << 6,
        EventEnableOn = 1u << 7,
    };

    /// Records per ProgressBlock (the last block of a buffer may be shorter).
    static constexpr int BlockRecords = 160;

    SimAcquisition();

    Callbacks& callbacks() override { return m_cb; }
    static const std::vector<TriggerSourceInfo>& triggerSources();

    // --- settings
    int acquireMode() const override { return m_mode; }
    void setAcquireMode(int mode) override;
    void startAcq() override;
    void stopAcq() override;
    bool acqRunning() const override { return m_running; }
    int acqState() const override { return m_state; }
    bool armed() const override { return m_state == Armed; }
    bool forceArm() const override { return m_forceArm; }
    void setForceArm(bool on) override { m_forceArm = on; }
    void forceTrigger() override;

    int triggerSource() const { return m_source; }
    void setTriggerSource(int source) override { m_source = source; }
    double triggerLevel() const { return m_level; }
    void setTriggerLevel(double level) override { m_level = level; }
    double triggerLocation() const { return m_location; }
    /// Fraction 0..1 of the sweep before the trigger; other values are limited to that range.
    void setTriggerLocation(double location) override;
    double timeBaseMs() const override { return m_timeBaseMs; }
    /// Milliseconds per division; returns false (and changes nothing) for a value that is not positive
    /// or that would make a sweep longer than the history holds.
    bool setTimeBaseMs(double ms) override;
    double samplePeriodMs() const override { return m_periodMs; }
    void setSamplePeriodMs(double ms);

    double sweepLength() const { return 10.0 * m_timeBaseMs; }
    double sweepStart() const { return -sweepLength() * m_location; }
    /// Records of one sweep at the present settings.
    int sweepRecords() const { return m_sweepRecords; }

    // --- stored data
    bool hasSamples() const override { return m_hasSamples; }
    double dataStart() const override { return m_dataStart; }
    double dataEnd() const;
    const std::vector<AcqSampleRec>& buffer() const override { return m_buffer; }
    /// Records whose time lies in [fromMs, toMs] (a tolerance of a hundredth of a sample period).
    std::vector<AcqSampleRec> getSamples(double fromMs, double toMs) const override;
    void clearData() override;

    // --- engine side
    /// One record of the present sample with its trigger events.
    void sample(const AcqSampleRec& rec, unsigned events);
    bool hasPendingEvents() const { return !m_pending.empty(); }
    void deliverEvents();
    /// A capture failed (lost communication): stops and reports the error.
    void reportError(int code, const std::string& text);
    /// The node came back after its network was cut: a capture that was left filling is
    /// discarded (its samples are not contiguous), ErrorDetected reports it, and the
    /// acquisition goes on as its mode says: re-armed while running, stopped in Stop.
    /// Returns true when a capture was discarded.
    bool discardInterruptedCapture(int code, const std::string& text);

private:
    int countSweepRecords() const;
    void arm();
    void beginCapture(const AcqSampleRec& triggerRec);
    void completeCapture();
    void queueBlocks(bool all);
    bool fires(const AcqSampleRec& rec, unsigned events) const;
    /// Channel 0 of a captured record relative to the trigger's value, for a record whose
    /// monitor asked for it (channel 3 holds its range, channel 2 its value).
    void rebase(AcqSampleRec& r) const;

    Callbacks m_cb;
    int m_mode = Stop;
    bool m_running = false;
    int m_state = Idle;
    bool m_forceArm = false;
    bool m_oneShot = false; ///< this run takes exactly one buffer
    bool m_forcePending = false;
    int m_source = 2;
    double m_level = 0;
    double m_location = 0.1;
    double m_timeBaseMs = 10;
    double m_periodMs = 0.125;
    int m_sweepRecords = 0; ///< sweepRecords() of the present time base and period

    std::vector<AcqSampleRec> m_history;
    int m_historyHead = 0;
    int m_historyCount = 0;
    float m_prevChannel0 = 0;
    bool m_havePrev = false;
    long long m_samplesSinceArm = 0;

    std::vector<AcqSampleRec> m_buffer;
    int m_captureRecords = 0;
    int m_queued = 0; ///< records already handed to ProgressBlock
    double m_dataStart = 0;
    double m_rebaseOffset = 0; ///< the monitored value at the trigger of the capture
    bool m_rebasing = false;   ///< the capture is re-based on m_rebaseOffset
    bool m_hasSamples = false;

    std::deque<std::function<void()>> m_pending;
};

// Once per servo sample: defined here so they inline into it.

inline bool SimAcquisition::fires(const AcqSampleRec& rec, unsigned events) const {
    switch (m_source) {
    case 0:
        return events & EventPositiveEdge;
    case 1:
        return events & EventNegativeEdge;
    case 2:
        return events & EventMoveStart;
    case 3:
        return events & EventInputAOn;
    case 4:
        return events & EventInputAOff;
    case 5:
        return events & EventInputBOn;
    case 6:
        return events & EventInputBOff;
    case 7:
        return events & EventEnableOn;
    case 13:
        return m_havePrev && m_prevChannel0 < m_level && rec.channel0 >= m_level;
    case 14:
        return m_havePrev && m_prevChannel0 > m_level && rec.channel0 <= m_level;
    default:
        return false;
    }
}

inline void SimAcquisition::rebase(AcqSampleRec& r) const {
    if (!m_rebasing || r.channel3 == 0) return;
    const double x = (static_cast<double>(r.channel2) - m_rebaseOffset) / r.channel3;
    constexpr float top = 0.99999994f; // largest float below 1
    r.channel0 = !(x > -1.0) ? -1.0f : (x >= top ? top : static_cast<float>(x));
}

[[gnu::always_inline]] inline void SimAcquisition::sample(const AcqSampleRec& rec, unsigned events) {
    if (m_running && m_state == Armed) {
        ++m_samplesSinceArm;
        const bool autoFire = (m_mode == Auto) && m_samplesSinceArm > sweepRecords();
        if (m_forcePending || fires(rec, events) || autoFire) beginCapture(rec);
    } else if (m_state == Filling) {
        const int before = static_cast<int>(m_buffer.size());
        const double timeMs = m_dataStart + static_cast<double>(before) * m_periodMs;
        AcqSampleRec& r = m_buffer.emplace_back(rec);
        rebase(r);
        r.timeMs = timeMs;
        const int size = before + 1;
        if (size >= m_captureRecords)
            completeCapture();
        else if (size - m_queued >= BlockRecords)
            queueBlocks(false);
    }
    m_history[static_cast<size_t>(m_historyHead)] = rec;
    if (++m_historyHead == HistoryRecords) m_historyHead = 0;
    m_historyCount = std::min(m_historyCount + 1, HistoryRecords);
    m_prevChannel0 = rec.channel0;
    m_havePrev = true;
}

} // namespace netlib::sim
