/*
 * Holds the tables of monitor variables and filters and turns the chosen settings into plain
 * members. The table searches happen in the setters, so the per-sample update() and channel0() in
 * the header read only ready values.
 */
#include "netlib/sim/motor/SimMonitor.h"

#include <cmath>
#include <numbers>

namespace netlib::sim {

const std::vector<MonitorVariableInfo>& SimMonitor::variables() {
    static const std::vector<MonitorVariableInfo> list{
        {CommandedPosition, "Commanded Position", "counts", "#,##0", 2000, true},
        {MeasuredPosition, "Measured Position", "counts", "#,##0", 2000, true},
        {MeasuredVelocity, "Measured Velocity", "counts/sec", "#,##0", 200000},
        {CommandedVelocity, "Commanded Velocity", "counts/sec", "#,##0", 200000},
        {TorqueCommand, "Commanded Torque", "%", "0.0", 100},
        {RunoutError, "Runout Error", "counts", "0.00", 10},
        {CommutationError, "Commutation Error", "%", "0.00", 100},
        {BusCurrent, "Bus Current", "A", "0.00", 10},
        {TrackingError, "Tracking Error", "counts", "#,##0.0", 100},
        {MeasuredTorque, "Measured Torque", "%", "0.0", 100},
    };
    return list;
}

const std::vector<MonitorFilterInfo>& SimMonitor::filters() {
    static const std::vector<MonitorFilterInfo> list{
        {0, "None", 0}, {1, "Low", 2000}, {2, "Medium", 500}, {3, "High", 100}};
    return list;
}

const MonitorVariableInfo* SimMonitor::variableInfo(int number) {
    for (const auto& v : variables())
        if (v.number == number) return &v;
    // Callers must test for null; a found pointer stays valid because the list is static.
    return nullptr;
}

void SimMonitor::setVariable(double variable) {
    m_variable = variable;
    const int n = static_cast<int>(std::lround(variable));
    if (n != m_variableNumber) {
        m_variableNumber = n;
        // Makes the next update() take its value directly instead of smoothing from the old
        // variable's value, which may have other units.
        m_primed = false;
    }
    const MonitorVariableInfo* info = variableInfo(m_variableNumber);
    m_fromTrigger = info && info->fromTrigger;
}

void SimMonitor::setFilter(double filter) {
    m_filter = filter;
    const long n = std::lround(filter);
    // An unlisted filter number keeps this 0, and update() then passes values through unfiltered.
    m_cutoffHz = 0;
    for (const auto& f : filters())
        if (f.number == n) m_cutoffHz = f.cutoffHz;
    // No real period equals -1, so update() recomputes its step: 500 Hz at 0.125 ms gives about
    // 0.32.
    m_alphaPeriodS = -1;
}

void SimMonitor::configure(double variable, double gain, double filter) {
    setVariable(variable);
    setGain(gain);
    setFilter(filter);
}

} // namespace netlib::sim
