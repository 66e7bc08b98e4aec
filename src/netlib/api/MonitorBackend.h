#pragma once
// What a node's monitor port object asks of the node's monitor engine.

#include <string>

namespace netlib {

class MonitorBackend {
public:
    virtual ~MonitorBackend() = default;

    /// Puts variable on channel 0 with that range (gain) and smoothing filter.
    virtual void configure(double variable, double gain, double filter) = 0;
    /// The number format of a monitored variable; empty when the node does not offer it.
    virtual std::string variableFormat(int variable) const = 0;
    /// The range a variable gets when it is chosen on its own (SetVariable): one that shows
    /// its usual values on the scope; 0 keeps the range as it is.
    virtual double defaultRange(int /*variable*/) const { return 0; }
};

} // namespace netlib
