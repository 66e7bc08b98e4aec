#pragma once
// Model information of a node.

#include "netlib/api/NetObject.h"

#include <QtCore/QPointer>

namespace netlib {

class ValueObj;

class DriveInfoObj : public NetObject {
    Q_OBJECT
public:
    explicit DriveInfoObj(QObject* parent = nullptr);
    QString typeName() const override { return QStringLiteral("DriveInfoObj"); }

    QString ModelName() const { return m_modelName; }
    /// 0 none, 1 AC source and blower options, 2 AC source shown only.
    int HasPowerOptions() const { return m_powerOptions; }
    /// 0: speed limit 4000 rpm, no blower; 1: 2500 rpm, blower allowed.
    int ModelClass() const { return m_modelClass; }
    int Capabilities() const { return m_capabilities; }
    bool RuntimeCalibration() const { return m_capabilities & 0x2; }
    bool PowerOnCalibration() const { return m_capabilities & 0x4; }
    bool HasLogicBackup() const { return m_capabilities & 0x80; }
    bool VectorLoopDisabled() const { return false; }
    QString LogicBackupText() const { return HasLogicBackup() ? QStringLiteral("Supported") : QString(); }
    /// The value with the field "Hardware Platform".
    ValueObj* HardwareInfo() const { return m_hardwareInfo; }

    void set(const QString& modelName, int powerOptions, int modelClass, int capabilities, ValueObj* hwInfo);

private:
    QString m_modelName;
    int m_powerOptions = 0;
    int m_modelClass = 0;
    int m_capabilities = 0;
    QPointer<ValueObj> m_hardwareInfo;
};

} // namespace netlib
