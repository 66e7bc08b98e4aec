#pragma once
// The flash library's firmware flasher. Flashing is built with the firmware
// update tool; until then OpenFile and FlashNode raise "not available".

#include "netlib/api/NetObject.h"

namespace netlib {

class PhysDriveObj;

class FlashFile : public NetObject {
    Q_OBJECT
public:
    explicit FlashFile(QObject* parent = nullptr) : NetObject(parent) {}
    QString typeName() const override { return QStringLiteral("FlashFile"); }

    QString ChipID() const { return m_chipId; }
    QString VersionText() const { return m_versionText; }
    std::int32_t ImageCode() const { return m_imageCode; }
    std::uint32_t Version() const { return m_version; }

private:
    QString m_chipId;
    QString m_versionText;
    std::int32_t m_imageCode = 0;
    std::uint32_t m_version = 0;
};

class Flasher : public NetObject {
    Q_OBJECT
public:
    explicit Flasher(QObject* parent = nullptr) : NetObject(parent) {}
    QString typeName() const override { return QStringLiteral("DalFlashLib"); }

    QString LibVersion() const;
    FlashFile* OpenFile(const QString& path);
    void setVirginTarget(bool on) { m_virgin = on; }
    void setBootFlag(bool on) { m_bootFlag = on; }
    void setBootSetting(int v) { m_bootSetting = v; }
    void FlashNode(const QString& path, PhysDriveObj*& channel, bool& isVirgin);

signals:
    void StartBooter(netlib::PhysDriveObj* channel, bool& failed, int virginType);
    void Progress(int percent, const QString& message);
    void Finished(const QString& msg);

private:
    bool m_virgin = false;
    bool m_bootFlag = false;
    int m_bootSetting = 0;
};

} // namespace netlib
