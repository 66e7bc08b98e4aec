#pragma once
// The analog monitor port of the simulated motor: which internal variable is
// put on scope channel 0, its range (gain) and a smoothing filter. The raw
// sample is the filtered variable divided by the gain, clipped to [-1, 1).
// A position is captured relative to its value at the trigger (the acquisition
// re-bases it), so a sweep shows the travel wherever the motor stands; each
// variable chosen on its own gets a range that shows its usual values.

#include "netlib/api/MonitorBackend.h"

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace netlib::sim {

struct MonitorVariableInfo {
    int number;
    std::string name;
    std::string unit;   ///< unit text of the range ("counts", "counts/sec", "%")
    std::string format; ///< number format of the monitored value
    double defaultRange; ///< the range the variable gets when chosen on its own
    /// Captured relative to its value at the trigger (a position, which grows without bound).
    bool fromTrigger = false;
};

struct MonitorFilterInfo {
    int number;
    std::string name;
    double cutoffHz; ///< 0 = no filtering
};

class SimMonitor : public MonitorBackend {
public:
    enum Variable : int {
        CommandedPosition = 1,
        MeasuredPosition = 2,
        MeasuredVelocity = 3,
        CommandedVelocity = 4,
        TorqueCommand = 7,
        RunoutError = 8,
        CommutationError = 13,
        BusCurrent = 15,
        TrackingError = 27,
        MeasuredTorque = 35,
    };

    /// The variables the node offers, in list order.
    static const std::vector<MonitorVariableInfo>& variables();
    /// The filter settings the node offers.
    static const std::vector<MonitorFilterInfo>& filters();
    /// Description of a variable; nullptr when the number is not offered.
    static const MonitorVariableInfo* variableInfo(int number);

    /// Values read back exactly as written.
    double variable() const { return m_variable; }
    double gain() const { return m_gain; }
    double filter() const { return m_filter; }
    void setVariable(double variable);
    void setGain(double gain) {
        m_gain = gain;
        m_gainUsable = gain != 0 && std::isfinite(gain);
    }
    /// The gain scales the value: not zero and finite.
    bool gainUsable() const { return m_gainUsable; }
    void setFilter(double filter);
    void configure(double variable, double gain, double filter) override;
    std::string variableFormat(int number) const override {
        const MonitorVariableInfo* info = variableInfo(number);
        return info ? info->format : std::string();
    }
    double defaultRange(int number) const override {
        const MonitorVariableInfo* info = variableInfo(number);
        return info ? info->defaultRange : 0;
    }
    /// The monitored variable is captured relative to its value at the trigger.
    bool fromTrigger() const { return m_fromTrigger; }
    /// The variable number as a whole number (what the engine samples).
    int variableNumber() const { return m_variableNumber; }

    /// Feeds one sample of the monitored variable (its own units) through the filter.
    void update(double value, double samplePeriodS);
    /// Filtered value in the variable's units.
    double value() const { return m_state; }
    /// Channel 0: value / gain clipped to [-1, 1); 0 for a zero gain.
    float channel0() const;

private:
    double m_variable = TrackingError;
    int m_variableNumber = TrackingError;
    bool m_fromTrigger = false; ///< the variable's fromTrigger, looked up when it is set
    double m_gain = 100;
    bool m_gainUsable = true;
    double m_filter = 0;
    double m_cutoffHz = 0;
    double m_alpha = 0;         ///< the filter's step for m_alphaPeriodS
    double m_alphaPeriodS = -1; ///< the sample period m_alpha was computed for (-1: none)
    double m_state = 0;
    bool m_primed = false;
};

// Once per servo sample: defined here so they inline into it.

inline void SimMonitor::update(double value, double samplePeriodS) {
    if (!m_primed || m_cutoffHz <= 0) {
        m_state = value;
        m_primed = true;
        return;
    }
    if (samplePeriodS != m_alphaPeriodS) {
        m_alpha = 1.0 - std::exp(-2.0 * std::numbers::pi * m_cutoffHz * samplePeriodS);
        m_alphaPeriodS = samplePeriodS;
    }
    m_state += m_alpha * (value - m_state);
}

inline float SimMonitor::channel0() const {
    if (!m_gainUsable) return 0.0f;
    const double x = m_state / m_gain;
    constexpr float top = 0.99999994f; // largest float below 1
    if (!(x > -1.0)) return -1.0f;
    if (x >= top) return top;
    return static_cast<float>(x);
}

} // namespace netlib::sim
