#pragma once
// Event-sound mask of the library: 1 torque saturation, 2 voltage saturation,
// 4 limit switch, 8 shutdown, 16 online/offline.

#include "netlib/api/NetObject.h"

namespace netlib {

class SoundSettingsObj : public NetObject {
    Q_OBJECT
public:
    explicit SoundSettingsObj(QObject* parent = nullptr) : NetObject(parent) {}
    QString typeName() const override { return QStringLiteral("SoundSettingsObj"); }

    int EventMask() const { return m_mask; }
    void setEventMask(int mask) { m_mask = mask; }
    int SoundMask() const { return m_mask; }
    void setSoundMask(int mask) { m_mask = mask; }

private:
    int m_mask = 31;
};

} // namespace netlib
