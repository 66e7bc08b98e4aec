#pragma once
// The network library's application object (type name "Zuq2AppObj"). It owns the
// event sources, the networks (one adapter per open port) and their nodes, and the
// logger. TimerTick (50 ms) and BackgroundTick (250 ms) run on platform::Clock.
// Opening ports: PortsOpen(false), PortList("3;5"), PortsOpen(true); each port then
// goes 9 -> 5 -> 1 on the following background ticks (6 for a port that does not
// exist, 0 for a serial port without a motor network behind it).
//
// The networks behind the ports are a NetworkBackend, made once by the object's
// constructor. createNetLib() is the program's way to get the object: over the
// built-in networks that the backend library registered (BuiltInNetworks.h).

#include "netlib/api/BuiltInNetworks.h"
#include "netlib/api/EditGuard.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NetObject.h"
#include "netlib/api/NetworkBackendSource.h"

#include <QtCore/QString>
#include <cstdint>
#include <memory>

namespace uitools {
class HotKeyObj;
}

namespace netlib {

class AppEvents;
class DrvEvents;
class Flasher;
class LoggerObj;
class NetAdapter;
class NetSupervisor;
class NetworkBackend;
class UserEdit;
class PhysDriveObj;
class SoundSettingsObj;
class TuneXmlObj;

class NetLib : public NetObject {
    Q_OBJECT
public:
    /// Whether the simulated nodes keep their logs of every read and write (for the tests' checks;
    /// true unless the program says no: nothing in it reads them, and kept they grow for as long as
    /// it runs).
    static void setNodeLogsKept(bool on);
    static bool nodeLogsKept();

    /// An application object without networks behind its ports (they open as 6 or 0), over the
    /// registered built-in backend; raises OutsideError when no backend library registered one.
    explicit NetLib(QObject* parent = nullptr);
    /// An application object over the networks source describes.
    explicit NetLib(const NetworkBackendSource& source, QObject* parent = nullptr);
    /// An application object over the backend that make creates (given the object under construction).
    explicit NetLib(const NetworkBackendFactory& make, QObject* parent = nullptr);
    ~NetLib() override;
    QString typeName() const override { return QStringLiteral("Zuq2AppObj"); }

    // Event sources.
    netlib::AppEvents* AppEvents() const { return m_appEvents.get(); }
    netlib::DrvEvents* DrvEvents() const { return m_drvEvents.get(); }
    netlib::NetSupervisor* NetSupervisor() const { return m_supervisor.get(); }

    // Networks and nodes.
    /// All nodes of all open networks, 1-based, in network then address order.
    const NetList<PhysDriveObj>& Nodes() const;
    /// The open networks; item k has network number k - 1.
    const NetList<NetAdapter>& Networks() const;
    LoggerObj* Logger() const { return m_logger.get(); }
    QString PortList() const { return m_portList; }
    void setPortList(const QString& ports);
    bool PortsOpen() const { return m_portsOpen; }
    void setPortsOpen(bool open);
    bool NetworkBusy() const;
    void RestartNetworks();
    void ResetNetworks();
    void LoadNetworkFile(const QString& path, bool check);
    /// The user's load: refused with nothing written while a setting it changes is held (as
    /// PhysDriveObj::LoadConfigFile with a UserEdit).
    void LoadNetworkFile(const QString& path, bool check, const UserEdit& user);
    /// Network number of adapter (its index in Networks - 1); -1 when not listed.
    int NetNumberOf(const NetAdapter* adapter) const;
    void NetNumberOf(const NetAdapter* adapter, int& number) const { number = NetNumberOf(adapter); }

    // Hot keys: relayed synchronously as AppEvents::RegisterHotKey / UnRegisterHotKey.
    void RegisterHotKey(uitools::HotKeyObj* key);
    void UnRegisterHotKey(uitools::HotKeyObj* key);

    // Modes.
    void TechSupportAccess(std::int32_t code);
    bool TechSupport() const { return m_techSupport; }
    void setTechSupport(bool on);
    bool BackgroundPoll() const { return m_backgroundPoll; }
    void setBackgroundPoll(bool on);
    SoundSettingsObj* SoundSettings() const { return m_sound.get(); }
    void Quiesce();
    void setTimingSetting(std::int32_t ms) { m_timingSetting = ms; }
    std::int32_t TimingSetting() const { return m_timingSetting; }
    bool EntrySwitch() const { return m_entrySwitch; }
    void setEntrySwitch(bool on) { m_entrySwitch = on; }
    bool CommandSwitch() const { return m_commandSwitch; }
    void setCommandSwitch(bool on) { m_commandSwitch = on; }
    void PrepareBoot() {}
    /// Holds off background polling for ms.
    void HoldOff(std::int32_t ms);
    /// Milliseconds since the library started (program clock).
    double TimeStamp() const;
    /// 2 = (re)arm the live acquisitions with their present settings.
    void NetNotify(int code);

    // Texts.
    QString TitleText() const;
    QString CommErrorText(std::int32_t code) const;
    QString CommErrorPort() const { return m_commErrorPort; }
    QString LibVersion() const;
    QString SerialLibVersion() const;
    QString ValueLibVersion() const;
    QString AppVersionText() const { return m_versionInfo; }

    // Start-up settings (the Zuq2AppObj view).
    std::int32_t NetSetting() const { return m_netSetting; }
    void setNetSetting(std::int32_t v) { m_netSetting = v; }
    void ApplyNetSetting();
    std::int32_t appliedNetSetting() const { return m_appliedNetSetting; }
    QString VersionInfo() const { return m_versionInfo; }
    void setVersionInfo(const QString& text) { m_versionInfo = text; }
    QString ProductTitle() const { return m_productTitle; }
    void setProductTitle(const QString& text) { m_productTitle = text; }

    /// The application's tuning document (torque-gain tables and saved tuning), read on first use from
    /// "tuning.xml" in the library's data folder (the log folder), else from the tables the network ships.
    netlib::TuneXmlObj* TuneXml() const;

    /// The library's flasher (firmware update); made on first use.
    netlib::Flasher* Flasher() const;

    // The user's writes.
    /// What the program refuses of a user's write to a setting of these networks' nodes (a
    /// procedure holds it; see EditGuard), given by the program's composition root; null (the
    /// default, and once the policy is destroyed) refuses nothing.
    void setEditPolicy(const EditGuard::Policy* policy);
    const EditGuard::Policy* editPolicy() const { return m_editPolicy; }

    // Library side.
    NetworkBackend* backend() const { return m_net.get(); }
    void setCommErrorPort(const QString& port) { m_commErrorPort = port; }

private:
    void init(const NetworkBackendFactory& make);
    void loadNetworkFile(const QString& path, bool check, const UserEdit* user);

    std::unique_ptr<netlib::AppEvents> m_appEvents;
    std::unique_ptr<netlib::DrvEvents> m_drvEvents;
    std::unique_ptr<netlib::NetSupervisor> m_supervisor;
    std::unique_ptr<LoggerObj> m_logger;
    std::unique_ptr<SoundSettingsObj> m_sound;
    std::unique_ptr<NetworkBackend> m_net;
    mutable std::unique_ptr<netlib::TuneXmlObj> m_tuneXml;
    mutable std::unique_ptr<netlib::Flasher> m_flasher;
    const EditGuard::Policy* m_editPolicy = nullptr;
    QString m_portList;
    bool m_portsOpen = false;
    bool m_techSupport = false;
    bool m_techUnlocked = false;
    bool m_backgroundPoll = true;
    std::int32_t m_timingSetting = 0;
    bool m_entrySwitch = true;
    bool m_commandSwitch = true;
    std::int32_t m_netSetting = 48;
    std::int32_t m_appliedNetSetting = 48;
    QString m_versionInfo;
    QString m_productTitle;
    QString m_commErrorPort;
};

/// The program's application object, over the registered built-in networks (made the driver
/// functions' object). Raises OutsideError when they cannot be set up, or none are registered.
std::unique_ptr<NetLib> createNetLib();

} // namespace netlib
