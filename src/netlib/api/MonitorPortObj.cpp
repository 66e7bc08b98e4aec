/*
 * Keeps a monitor port's variable, range and filter in three value objects and passes their state
 * on when one reports a change. Writes through SetVariable, Configure or a value object itself
 * reach portChanged by way of ValueChanged. That method configures the engine, describes the
 * acquisition and then raises UpdateView. Binding an engine or an acquisition runs it too, so a
 * late arrival gets the present settings.
 */
#include "netlib/api/MonitorPortObj.h"

#include "netlib/api/DataAcq.h"
#include "netlib/api/MonitorBackend.h"
#include "netlib/api/ValueObj.h"

namespace netlib {

MonitorPortObj::MonitorPortObj(QObject* parent)
    : NetObject(parent), m_variable(std::make_unique<ValueObj>()), m_gain(std::make_unique<ValueObj>()),
      m_filter(std::make_unique<ValueObj>()) {
    m_variable->setParamName(QStringLiteral("MonitorVariable"));
    m_variable->setDescription(QStringLiteral("Monitor Variable"));
    m_variable->setLimits(0, 255);
    m_gain->setParamName(QStringLiteral("MonitorGain"));
    m_gain->setDescription(QStringLiteral("Monitor Range"));
    m_gain->setLimits(-1e12, 1e12);
    m_gain->setInitialValue(100);
    m_filter->setParamName(QStringLiteral("MonitorFilter"));
    m_filter->setDescription(QStringLiteral("Monitor Filter"));
    m_filter->setLimits(0, 255);
    // Connected last, so nothing raised by the setup above reaches portChanged.
    for (ValueObj* v : {m_variable.get(), m_gain.get(), m_filter.get()})
        connect(v, &ValueObj::ValueChanged, this, [this] { portChanged(); });
}

MonitorPortObj::~MonitorPortObj() = default;

void MonitorPortObj::SetVariable(int variable) {
    // Compared before the write, because raw() holds the new number afterwards. Choosing the same
    // variable again leaves the present range alone.
    const bool changed = variable != static_cast<int>(m_variable->raw());
    m_variable->writeRaw(variable);
    // A variable chosen on its own comes with a range that suits it (a range in counts means
    // nothing for a torque in %); Configure sets all three as given.
    if (changed && m_engine) {
        const double range = m_engine->defaultRange(variable);
        if (range > 0) m_gain->writeRaw(range);
    }
}

void MonitorPortObj::Configure(int variable, double gain, double filter) {
    // Each write that raises ValueChanged runs portChanged by itself, so the engine can see the
    // new variable with the old range and filter until the last write is done.
    m_variable->writeRaw(variable);
    m_gain->writeRaw(gain);
    m_filter->writeRaw(filter);
}

QString MonitorPortObj::VariableName(int) const {
    const int v = static_cast<int>(m_variable->raw());
    // With a lookup set, its name is returned as it is, even when empty; text such as "Internal
    // Variable: 7" appears only without one.
    return m_info ? m_info(v).first : QStringLiteral("Internal Variable: %1").arg(v);
}

void MonitorPortObj::setAcquisition(DataAcq* acq) {
    m_acq = acq;
    portChanged();
}

void MonitorPortObj::bindEngine(MonitorBackend* engine) {
    m_engine = engine;
    portChanged();
}

void MonitorPortObj::portChanged() {
    const int v = static_cast<int>(m_variable->raw());
    const QString units = m_info ? m_info(v).second : QString();
    m_gain->setDisplayScale(1.0, units);
    // Stays in use when no engine is bound or the engine returns an empty format.
    QString format = QStringLiteral("#,##0.0");
    if (m_engine) {
        m_engine->configure(m_variable->raw(), m_gain->raw(), m_filter->raw());
        const std::string known = m_engine->variableFormat(v);
        if (!known.empty()) format = QString::fromStdString(known);
    }
    if (m_acq) m_acq->setDescription(m_gain->raw(), units, format, VariableName());
    emit UpdateView();
}

} // namespace netlib
