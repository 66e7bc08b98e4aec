#pragma once
// What a node's generator object (StimGenObj) asks of the node's move and
// stimulus generator.

#include <functional>
#include <string>

namespace netlib {

class StimGenBackend {
public:
    struct Callbacks {
        std::function<void(bool serious, const std::string& msg)> errorMsg;
        std::function<void()> modeChanged;
        std::function<void(int how)> profileStop;
        std::function<void()> stopped;
        std::function<void(bool& handled)> trackingLimSetup;
        std::function<void(int runMode)> runModeChanged;
    };

    virtual ~StimGenBackend() = default;

    /// The generator's event handlers (cleared by assigning {}).
    virtual Callbacks& callbacks() = 0;

    /// Whether type is a move (a running generator switches to another move type at once).
    virtual bool typeIsMove(int type) const = 0;
    virtual int type() const = 0;
    virtual void selectType(int type) = 0;

    virtual double amplitude() const = 0;
    virtual void setAmplitude(double v) = 0;
    virtual double velLimit() const = 0;
    virtual void setVelLimit(double v) = 0;
    virtual double accLimit() const = 0;
    virtual void setAccLimit(double v) = 0;
    virtual double periodMs() const = 0;
    virtual void setPeriodMs(double v) = 0;
    virtual double movePeriodMs() const = 0;
    virtual void setMovePeriodMs(double v) = 0;
    virtual double trackingLimit() const = 0;
    virtual void setTrackingLimit(double v) = 0;
    virtual double modeValue() const = 0;
    virtual void setModeValue(double v) = 0;

    virtual int runMode() const = 0;
    virtual bool running() const = 0;
    /// Starts the selected type; false (and errorMsg) when refused.
    virtual bool start() = 0;
    /// Stops: how 0 requested by the program.
    virtual void stop(int how = 0) = 0;
};

} // namespace netlib
