/*
 * Builds the library's root object and forwards network work to a backend made by a factory. The
 * constructors go through init, which creates the event, supervisor, logger and sound objects
 * before the backend, so that the factory finds them in place. Ports are named as text with
 * setPortList and then opened or closed with setPortsOpen. The tuning and flasher objects are made
 * on first request. The destructor takes back the registrations with the driver library and the
 * edit policy before it destroys the backend.
 */
#include "netlib/api/NetLib.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/ConfigFileBackend.h"
#include "netlib/api/DriverLib.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/Flasher.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NetworkBackend.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SoundSettingsObj.h"
#include "netlib/api/TuneXmlObj.h"

#include <atomic>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>

namespace netlib {

namespace {

// The three version methods share this number, so a change shows in all of them.
const char* const kLibVersion = "1.0.0";

QString versionText(const QString& file) {
    const QString folder = QDir::toNativeSeparators(QCoreApplication::applicationDirPath());
    return QStringLiteral("%1\r\n%2\\%3").arg(QLatin1String(kLibVersion), folder, file);
}

[[noreturn]] void noNetworks() {
    throw OutsideError(NetErrors::NotAvailable, QStringLiteral("Zuq2AppObj"),
                       QStringLiteral("No motor networks are available"));
}

} // namespace

NetLib::NetLib(QObject* parent) : NetObject(parent) {
    init(builtInNetworks().bare);
}

NetLib::NetLib(const NetworkBackendSource& source, QObject* parent) : NetObject(parent) {
    // The lambda holds source by reference, which is sound because init calls the factory at once
    // and does not keep it.
    init([&source](NetLib& lib) { return source.createBackend(lib); });
}

NetLib::NetLib(const NetworkBackendFactory& make, QObject* parent) : NetObject(parent) {
    init(make);
}

void NetLib::init(const NetworkBackendFactory& make) {
    // A throw from init leaves a constructor, so ~NetLib does not run and only the members built
    // so far are destroyed.
    if (!make) noNetworks();
    // The netlib:: prefix is needed where an accessor of this class, such as AppEvents or
    // NetSupervisor, has the same name as the type and hides it.
    m_appEvents = std::make_unique<netlib::AppEvents>();
    m_drvEvents = std::make_unique<netlib::DrvEvents>();
    m_supervisor = std::make_unique<netlib::NetSupervisor>(this);
    m_logger = std::make_unique<LoggerObj>();
    m_sound = std::make_unique<SoundSettingsObj>();
    m_net = make(*this);
    if (!m_net) noNetworks();
}

netlib::TuneXmlObj* NetLib::TuneXml() const {
    // The log folder is read on the first call only, so a later change of HALVANE_LOG_DIR does not
    // move tuning.xml.
    if (!m_tuneXml)
        m_tuneXml = std::make_unique<netlib::TuneXmlObj>(
            m_net->tuneSource(), QDir(LoggerObj::logFolder()).filePath(QStringLiteral("tuning.xml")));
    return m_tuneXml.get();
}

NetLib::~NetLib() {
    // Cleared only if this object is the registered one, so destroying another NetLib leaves the
    // registration in place.
    if (driverNetLib() == this) setDriverNetLib(nullptr);
    setEditPolicy(nullptr);
    // The tuning object was given the backend's tune source, so it goes first. The backend follows
    // while the supervisor, logger and event objects made before it still exist.
    m_tuneXml.reset();
    m_net.reset();
}

const NetList<PhysDriveObj>& NetLib::Nodes() const {
    return m_net->nodes();
}

const NetList<NetAdapter>& NetLib::Networks() const {
    return m_net->networks();
}

void NetLib::setPortList(const QString& ports) {
    m_portList = ports;
}

void NetLib::setPortsOpen(bool open) {
    if (!open) {
        // The flag changes before the backend call, here and when opening, so code run by that
        // call reads the new state.
        m_portsOpen = false;
        m_net->closePorts();
        return;
    }
    // Port numbers separated by ";" (also "," or blanks); other entries are ignored.
    QList<int> ports;
    // For example, "COM3; 4,com3 x 0" gives ports 3 and 4: the second com3 is a duplicate, x is no
    // number and 0 is not positive.
    for (const QString& part :
         m_portList.split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts)) {
        bool ok = false;
        QString digits = part.trimmed();
        if (digits.startsWith(QStringLiteral("COM"), Qt::CaseInsensitive)) digits = digits.mid(3);
        const int port = digits.toInt(&ok);
        if (ok && port > 0 && !ports.contains(port)) ports.append(port);
    }
    // A list without a usable entry still sets the flag and hands the backend an empty list.
    m_portsOpen = true;
    m_net->openPorts(ports);
}

bool NetLib::NetworkBusy() const {
    return m_net->busy();
}

void NetLib::RestartNetworks() {
    m_net->restart();
}

void NetLib::ResetNetworks() {
    m_net->resetAll();
}

void NetLib::LoadNetworkFile(const QString& path, bool check) {
    loadNetworkFile(path, check, nullptr);
}

void NetLib::LoadNetworkFile(const QString& path, bool check, const UserEdit& user) {
    loadNetworkFile(path, check, &user);
}

// Both public forms end here. The pointer is null for the one without a UserEdit; otherwise it
// refers to the caller's object, which this class does not own.
void NetLib::loadNetworkFile(const QString& path, bool check, const UserEdit* user) {
    NetworkFileBackend* files = m_net->networkFiles();
    if (!files)
        throw OutsideError(NetErrors::NotAvailable, QStringLiteral("NetLib.LoadNetworkFile"),
                           QStringLiteral("These networks have no network files"));
    files->loadNetworkFile(path, check, user);
}

int NetLib::NetNumberOf(const NetAdapter* adapter) const {
    // An index of 1 becomes network number 0.
    return Networks().IndexOf(adapter) - 1;
}

void NetLib::RegisterHotKey(uitools::HotKeyObj* key) {
    emit m_appEvents->RegisterHotKey(key);
}

void NetLib::UnRegisterHotKey(uitools::HotKeyObj* key) {
    emit m_appEvents->UnRegisterHotKey(key);
}

void NetLib::TechSupportAccess(std::int32_t code) {
    if (code == 70861) m_techUnlocked = true;
}

void NetLib::setTechSupport(bool on) {
    // A repeated value raises no event; a new one is stored before its event, so slots read the
    // new state. setBackgroundPoll follows the same order.
    if (on == m_techSupport) return;
    m_techSupport = on;
    emit m_appEvents->TechSupportChanged(on);
}

void NetLib::setBackgroundPoll(bool on) {
    if (on == m_backgroundPoll) return;
    m_backgroundPoll = on;
    emit m_appEvents->PollStateChanged(on);
}

void NetLib::Quiesce() {
}

void NetLib::HoldOff(std::int32_t ms) {
    m_net->holdOff(ms);
}

double NetLib::TimeStamp() const {
    return m_net->nowMs();
}

void NetLib::NetNotify(int) {
}

QString NetLib::TitleText() const {
    return m_productTitle;
}

QString NetLib::CommErrorText(std::int32_t code) const {
    return NetErrors::ErrorText(code);
}

QString NetLib::LibVersion() const {
    return versionText(QStringLiteral("NetLib"));
}

QString NetLib::SerialLibVersion() const {
    return versionText(QStringLiteral("SerialChannel"));
}

QString NetLib::ValueLibVersion() const {
    return versionText(QStringLiteral("ValueLib"));
}

void NetLib::ApplyNetSetting() {
    m_appliedNetSetting = m_netSetting;
}

netlib::Flasher* NetLib::Flasher() const {
    // The accessor is const but the flasher takes a writable NetLib, hence the cast; it relies on
    // the NetLib itself not being declared const.
    if (!m_flasher) m_flasher = std::make_unique<netlib::Flasher>(const_cast<NetLib*>(this));
    return m_flasher.get();
}

void NetLib::setEditPolicy(const EditGuard::Policy* policy) {
    if (policy == m_editPolicy) return;
    // The old policy drops this object, along with entries whose object is already gone, before
    // the new one lists it. The old policy is written to here, so it must still exist: unset it
    // before destroying it.
    if (m_editPolicy)
        std::erase_if(m_editPolicy->m_guarded, [this](const QPointer<QObject>& o) { return !o || o == this; });
    m_editPolicy = policy;
    if (policy) policy->m_guarded.emplace_back(this);
}

std::unique_ptr<NetLib> createNetLib() {
    // Unlike the default constructor, this takes the program's network source and registers the
    // result with the driver library. The caller owns the object, and its destructor takes the
    // registration back.
    auto lib = std::make_unique<NetLib>(builtInNetworks().program);
    setDriverNetLib(lib.get());
    return lib;
}

namespace {
// One flag for the whole process, shared by all NetLib objects. Relaxed access is enough because
// no other data is published through it; another thread may just see a change a little later.
std::atomic<bool> nodeLogs{true};
} // namespace

void NetLib::setNodeLogsKept(bool on) {
    nodeLogs.store(on, std::memory_order_relaxed);
}

bool NetLib::nodeLogsKept() {
    return nodeLogs.load(std::memory_order_relaxed);
}

} // namespace netlib
