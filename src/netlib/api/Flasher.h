#pragma once
// The flash library's firmware flasher, reached through NetLib::Flasher(). It reads
// firmware files (FlashFile) and writes them into nodes through the networks'
// FlashBackend: FlashNode raises StartBooter (the program switches the node into its
// boot loader), then Progress 0..100 while the image is written, then Finished.

#include "netlib/api/FlashBackend.h"
#include "netlib/api/NetObject.h"

#include <QtCore/QPointer>
#include <memory>

namespace netlib {

class NetLib;
class PhysDriveObj;

class FlashFile : public NetObject {
    Q_OBJECT
public:
    explicit FlashFile(QObject* parent = nullptr) : NetObject(parent) {}
    explicit FlashFile(FirmwareImage image, QObject* parent = nullptr)
        : NetObject(parent), m_image(std::move(image)) {}
    QString typeName() const override { return QStringLiteral("FlashFile"); }

    QString ChipID() const { return m_image.chipId; }
    QString VersionText() const { return m_image.versionText; }
    std::int32_t ImageCode() const { return m_image.imageCode; }
    std::uint32_t Version() const { return m_image.version; }
    const FirmwareImage& image() const { return m_image; }

private:
    FirmwareImage m_image;
};

class Flasher : public NetObject {
    Q_OBJECT
public:
    /// A flasher on the driver functions' application object (setDriverNetLib).
    explicit Flasher(QObject* parent = nullptr);
    /// The flasher of lib's networks.
    explicit Flasher(NetLib* lib, QObject* parent = nullptr);
    ~Flasher() override;
    QString typeName() const override { return QStringLiteral("DalFlashLib"); }

    QString LibVersion() const;
    /// Reads and checks the file; raises OutsideError naming the fault (wrong magic, unknown format,
    /// truncated, bad checksum). The object stays valid until the next OpenFile.
    FlashFile* OpenFile(const QString& path);
    bool VirginTarget() const { return m_virgin; }
    void setVirginTarget(bool on) { m_virgin = on; }
    bool BootFlag() const { return m_bootFlag; }
    void setBootFlag(bool on) { m_bootFlag = on; }
    int BootSetting() const { return m_bootSetting; }
    void setBootSetting(int v) { m_bootSetting = v; }
    /// Writes the file into channel's node and blocks until done: StartBooter first (a failed answer,
    /// or a node that did not start its boot loader, ends the flash), Progress while writing, then
    /// Finished. Raises OutsideError when the flash failed (after Finished).
    void FlashNode(const QString& path, PhysDriveObj*& channel, bool& isVirgin);

signals:
    void StartBooter(netlib::PhysDriveObj* channel, bool& failed, int virginType);
    void Progress(int percent, const QString& message);
    void Finished(const QString& msg);

private:
    FlashBackend& backend() const;

    QPointer<NetLib> m_lib;
    bool m_ownLib = false;
    std::unique_ptr<FlashFile> m_file;
    bool m_virgin = false;
    bool m_bootFlag = false;
    int m_bootSetting = 0;
};

} // namespace netlib
