#pragma once
// Shared helpers of the motor engine tests: an enabled motor with given gains
// and a blocking capture of one buffer through the acquisition engine.

#include "netlib/sim/motor/SimMotor.h"

#include <functional>
#include <vector>

namespace simtest {

struct Gains {
    double kv = 20000, kp = 8000, ki = 0, knv = 0;
};

/// Sets the loop gains (linear gains, no zero-error set) and enables the motor.
inline void enableWith(netlib::sim::SimMotor& m, const Gains& g) {
    m.setParam(1, g.kv);
    m.setParam(296, g.kp);
    m.setParam(298, g.ki);
    m.setParam(295, g.kp);
    m.setParam(297, g.ki);
    m.setParam(10, g.knv);
    m.setParam(168, 32); // "Disable Non-Linear Gains"
    m.setEnableRequest(true);
    m.advance(100);
}

/// Arms a single capture of variable/gain, runs start(), and steps until the buffer is complete.
inline std::vector<netlib::sim::AcqSampleRec> capture(netlib::sim::SimMotor& m, int variable, double gain,
                                                      int source, double location, double timeBaseMs,
                                                      const std::function<void()>& start) {
    auto& acq = m.acquisition();
    m.monitor().configure(variable, gain, 0);
    acq.setTriggerSource(source);
    acq.setTriggerLocation(location);
    acq.setTimeBaseMs(timeBaseMs);
    bool done = false;
    acq.callbacks().bufferComplete = [&] { done = true; };
    acq.setAcquireMode(netlib::sim::SimAcquisition::Single);
    m.step(); // the capture arms between samples
    start();
    for (int i = 0; i < 200000 && !done; ++i)
        m.step();
    acq.callbacks().bufferComplete = nullptr;
    acq.stopAcq();
    acq.setAcquireMode(netlib::sim::SimAcquisition::Stop);
    return acq.getSamples(acq.dataStart(), acq.dataEnd());
}

} // namespace simtest
