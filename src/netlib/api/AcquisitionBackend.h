#pragma once
// What a node's live data acquisition (DataAcq) asks of the node's acquisition
// engine. Mode, start and stop notifications come back inside the call that
// caused them; capture events (armed, triggered, blocks, complete, errors) come
// later, between the node's samples, never inside the call that armed a capture.

#include "netlib/api/AcqSampleRec.h"

#include <functional>
#include <string>
#include <vector>

namespace netlib {

class AcquisitionBackend {
public:
    enum State : int { Idle = 0, Armed = 1, Filling = 2, Complete = 3 };

    /// Capacity of the pre-trigger history; sweeps up to this many records are kept whole.
    static constexpr int HistoryRecords = 1 << 15;

    struct Callbacks {
        std::function<void(int newMode)> triggerModeChanged;
        std::function<void()> startAcquire;
        std::function<void()> stopAcquire;
        std::function<void()> timeBaseChanged;
        std::function<void(bool armed)> triggerArmed;
        std::function<void()> triggered;
        std::function<void(const std::vector<AcqSampleRec>& block)> progressBlock;
        std::function<void()> bufferComplete;
        std::function<void(int code, const std::string& text)> errorDetected;
    };

    virtual ~AcquisitionBackend() = default;

    /// The engine's event handlers (cleared by assigning {}).
    virtual Callbacks& callbacks() = 0;

    virtual int acquireMode() const = 0;
    virtual void setAcquireMode(int mode) = 0;
    virtual void startAcq() = 0;
    virtual void stopAcq() = 0;
    virtual bool acqRunning() const = 0;
    virtual int acqState() const = 0;
    virtual bool armed() const = 0;
    virtual bool forceArm() const = 0;
    virtual void setForceArm(bool on) = 0;
    virtual void forceTrigger() = 0;

    virtual void setTriggerSource(int source) = 0;
    virtual void setTriggerLevel(double level) = 0;
    /// Fraction 0..1 of the sweep before the trigger.
    virtual void setTriggerLocation(double location) = 0;
    virtual double timeBaseMs() const = 0;
    /// Milliseconds per division; false (and nothing changed) for a value the engine refuses.
    virtual bool setTimeBaseMs(double ms) = 0;
    virtual double samplePeriodMs() const = 0;

    virtual bool hasSamples() const = 0;
    virtual double dataStart() const = 0;
    virtual const std::vector<AcqSampleRec>& buffer() const = 0;
    /// Records whose time lies in [fromMs, toMs].
    virtual std::vector<AcqSampleRec> getSamples(double fromMs, double toMs) const = 0;
    virtual void clearData() = 0;
};

} // namespace netlib
