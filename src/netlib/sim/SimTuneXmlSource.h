#pragma once
// The tuning document the simulated network ships: one torque-gain table for
// each motor key of the scenario's motors (part 3 of the model text, and the
// power-option key of a motor on hardware platform 1), the same table under
// "Default", and the tuned parameters of the supported motor as the tuning
// element's attributes.

#include "netlib/api/TuneXmlSource.h"
#include "netlib/sim/Scenario.h"

namespace netlib::sim {

class SimTuneXmlSource : public TuneXmlSource {
public:
    explicit SimTuneXmlSource(const Scenario& scenario);

    QList<TrqTableEntry> shippedTables() const override { return m_tables; }
    QStringList tuningAttributeNames() const override;

    /// The shipped table: ten rows, Kip 1000 down to 100, Kii where the current loop's zero cancels
    /// the winding pole of the plant, Kr = min(1, 2 Kip / Kip of row 0).
    static TrqTableEntry table(const QString& key, const MotorPlant& plant);
    /// The power-option key of a model text's parts ("PwrOpt_", "YOX" for the YOX families, the fifth
    /// character of part 3).
    static QString powerOptionKey(const QStringList& parts);

private:
    QList<TrqTableEntry> m_tables;
};

} // namespace netlib::sim
