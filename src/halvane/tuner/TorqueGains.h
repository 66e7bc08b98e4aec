#pragma once
// The torque-gain table of the bound motor as the tuner uses it: the selected row
// (kept in step with the node's Kip by the follower), stepping the selection and
// writing a row's Kip, Kii and Kr into the node, and whether the torque gains may
// still be lowered.

namespace halvane {

class TunerBinding;

class TorqueGains {
public:
    explicit TorqueGains(TunerBinding& binding);

    /// Finds the row again after the node's Kip changed: the first row whose Kip does
    /// not exceed the node's, or the last row. Errors end it silently where it got to.
    void followKip();
    /// Moves the selection by delta rows (kept inside the table) and writes that row's
    /// Kip, Kii and Kr; nothing without a table or with an empty one. Errors reach the caller.
    void AdjustTrqGains(int delta);

    double trqSel() const { return m_trqSel; }
    void setTrqSel(double row) { m_trqSel = row; }
    bool adjustable() const { return m_adjustable; }
    void setAdjustable(bool on) { m_adjustable = on; }

private:
    TunerBinding& m_binding;
    double m_trqSel = 0;
    bool m_adjustable = false;
};

} // namespace halvane
