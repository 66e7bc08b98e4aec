#pragma once
// A node's setup described as display texts (the motor, feedback, filters and
// foldback settings that are not single parameters), with the feature mask that
// says which of them the node has. Filled by the node's backend.

#include "netlib/api/NetObject.h"

#include <QtCore/QHash>
#include <cstdint>

namespace netlib {

class ValueObj;

class SetupTextObj : public NetObject {
    Q_OBJECT
public:
    using NetObject::NetObject;
    QString typeName() const override { return QStringLiteral("SetupTextObj"); }

    std::int32_t FeatureMask() const { return m_featureMask; }
    ValueObj* ConfigRegister() const { return m_configRegister; }
    bool InvertSensors() const { return m_invertSensors; }
    bool IgnoreSensorsOnReset() const { return m_ignoreSensorsOnReset; }
    std::int32_t VelocityEstimator() const { return m_velocityEstimator; }

    QString CommandInputModeText(int style = 0) const { return text("CommandInputModeText", style); }
    QString HlfbText(int style = 0) const { return text("HlfbText", style); }
    QString AnalogFilterText() const { return text("AnalogFilterText"); }
    QString MotorTypeText(bool full = false) const { return text("MotorTypeText", full ? 1 : 0); }
    QString BadSequenceText() const { return text("BadSequenceText"); }
    QString SensorCheckText() const { return text("SensorCheckText"); }
    QString QuellorText(bool full = false) const { return text("QuellorText", full ? 1 : 0); }
    QString HardStopFoldbackText() const { return text("HardStopFoldbackText"); }
    QString MoveDoneFoldbackText() const { return text("MoveDoneFoldbackText"); }
    QString ModeLineFoldbackText(int style = 0) const { return text("ModeLineFoldbackText", style); }
    QString PositionRecoveryText() const { return text("PositionRecoveryText"); }
    QString LimitSwitchModeText(int style = 0) const { return text("LimitSwitchModeText", style); }
    QString StepInputFilterText() const { return text("StepInputFilterText"); }
    QString EncoderFilterText() const { return text("EncoderFilterText"); }
    QString VectorLockText() const { return text("VectorLockText"); }

    // Filled by the backend.
    void setFeatureMask(std::int32_t mask) { m_featureMask = mask; }
    void setConfigRegister(ValueObj* reg) { m_configRegister = reg; }
    void setInvertSensors(bool on) { m_invertSensors = on; }
    void setIgnoreSensorsOnReset(bool on) { m_ignoreSensorsOnReset = on; }
    void setVelocityEstimator(std::int32_t v) { m_velocityEstimator = v; }
    /// The text of a member; variant 1 is the long form where a member has one.
    void setText(const QString& member, const QString& text, int variant = 0) {
        m_texts.insert(member + QString::number(variant), text);
    }

private:
    QString text(const char* member, int variant = 0) const {
        const QString key = QLatin1String(member);
        return m_texts.value(key + QString::number(variant), m_texts.value(key + QLatin1Char('0')));
    }
    std::int32_t m_featureMask = 0;
    ValueObj* m_configRegister = nullptr;
    bool m_invertSensors = false;
    bool m_ignoreSensorsOnReset = false;
    std::int32_t m_velocityEstimator = 0;
    QHash<QString, QString> m_texts;
};

} // namespace netlib
