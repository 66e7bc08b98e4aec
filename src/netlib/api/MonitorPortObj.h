#pragma once
// The node's monitor output (scope channel 0): variable, gain (range) and filter.
// VariableValue and GainValue read back exactly what was written.

#include "netlib/api/NetObject.h"

#include <functional>
#include <memory>
#include <utility>

namespace netlib {

class DataAcq;
class ValueObj;
class MonitorBackend;

class MonitorPortObj : public NetObject {
    Q_OBJECT
public:
    explicit MonitorPortObj(QObject* parent = nullptr);
    ~MonitorPortObj() override;
    QString typeName() const override { return QStringLiteral("MonitorPortObj"); }

    ValueObj* VariableValue() const { return m_variable.get(); }
    ValueObj* GainValue() const { return m_gain.get(); }
    ValueObj* MonitorScale() const { return m_gain.get(); }
    ValueObj* FilterValue() const { return m_filter.get(); }
    ValueObj* MonitorFilter() const { return m_filter.get(); }
    void SetVariable(int variable);
    void Configure(int variable, double gain, double filter);
    void SetupMonitor(int variable, double gain, double filter) { Configure(variable, gain, filter); }
    QString VariableName(int style = 0) const;
    QString MonitorVarName(int style = 0) const { return VariableName(style); }

    // Library side.
    /// The acquisition whose description follows this port (FullScale, units...).
    void setAcquisition(DataAcq* acq);
    /// Name and unit of a monitor variable; empty name = not listed.
    using VariableInfo = std::function<std::pair<QString, QString>(int)>;
    void setVariableInfo(VariableInfo info) { m_info = std::move(info); }
    /// Binds the port to the node's monitor engine (null unbinds): variable, gain and filter
    /// go to the engine as they change, and the engine's number format describes the value.
    void bindEngine(MonitorBackend* engine);

signals:
    void UpdateView();

private:
    void portChanged();

    std::unique_ptr<ValueObj> m_variable;
    std::unique_ptr<ValueObj> m_gain;
    std::unique_ptr<ValueObj> m_filter;
    DataAcq* m_acq = nullptr;
    VariableInfo m_info;
    MonitorBackend* m_engine = nullptr;
};

} // namespace netlib
