/*
 * Builds the torque-gain tables once, in the constructor, and derives the attribute names from the
 * parameter table on request. A motor's model text yields one or two keys, and the first motor to
 * bring a key decides the plant its table is computed from; later motors with the same key change
 * nothing. The Default table is appended last and uses the first motor's plant.
 */
#include "netlib/sim/SimTuneXmlSource.h"

#include "netlib/sim/ParamTable.h"

#include <cmath>

namespace netlib::sim {

namespace {

bool hasKey(const QList<TrqTableEntry>& tables, const QString& key) {
    for (const auto& t : tables)
        if (t.key == key) return true;
    return false;
}

} // namespace

SimTuneXmlSource::SimTuneXmlSource(const Scenario& scenario) {
    MotorPlant first;
    bool any = false;
    for (const HubSpec& hub : scenario.hubs) {
        for (const NodeSpec& node : hub.nodes) {
            if (!Scenario::hasMotorModel(node)) continue;
            if (!any) first = node.plant;
            any = true;
            const QStringList parts = node.modelText.split(QLatin1Char('-'));
            // A motor whose model text has fewer than four parts gets no key of its own, but it
            // can still supply the plant of the Default table, since first is set above.
            if (parts.size() < 4) continue;
            QStringList keys{parts.at(2)};
            if (node.hardwarePlatform == 1) keys.append(powerOptionKey(parts));
            for (const QString& key : keys)
                if (!hasKey(m_tables, key)) m_tables.append(table(key, node.plant));
        }
    }
    m_tables.append(table(QStringLiteral("Default"), first));
}

QStringList SimTuneXmlSource::tuningAttributeNames() const {
    QStringList names;
    for (const ParamDef& d : ParamTable::forClass(QStringLiteral("nodeZORBMotor"))) {
        if (!ParamTable::isTuningParam(d.number)) continue;
        QString name = d.name;
        // An XML attribute name cannot contain spaces.
        name.remove(QLatin1Char(' '));
        names.append(name);
    }
    return names;
}

TrqTableEntry SimTuneXmlSource::table(const QString& key, const MotorPlant& plant) {
    // The current loop's PI zero (Kii / (8 T Kip), see MODEL.md) sits on the winding pole R / L when
    // Kii / Kip = 8 T R / L; 0.6 for the default winding at the default 8 kHz.
    const double ratio = 8.0 * (1.0 / 8000.0) * plant.resistanceOhm / plant.inductanceH;
    TrqTableEntry e;
    e.key = key;
    for (int i = 0; i < 10; ++i) {
        TrqTableRow r;
        r.kip = 1000.0 - 100.0 * i;
        // With 1.2 ohm and 2 mH the ratio is 0.6, so Kip 1000 gets Kii 600 and Kip 100 gets 60.
        r.kii = std::round(r.kip * ratio);
        // Stays at 1 down to Kip 500, then falls to 0.2 at Kip 100.
        r.kr = std::min(1.0, 2.0 * r.kip / 1000.0);
        e.rows.append(r);
    }
    e.baseKip = e.rows.first().kip;
    e.baseKii = e.rows.first().kii;
    return e;
}

QString SimTuneXmlSource::powerOptionKey(const QStringList& parts) {
    QString key = QStringLiteral("PwrOpt_");
    if (parts.value(1) == QStringLiteral("JOVYOX") || parts.value(1) == QStringLiteral("VYQYOX"))
        key += QStringLiteral("YOX");
    if (parts.value(2).size() >= 5) key += parts.value(2).at(4);
    return key;
}

} // namespace netlib::sim
