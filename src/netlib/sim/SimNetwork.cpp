#include "netlib/sim/SimNetwork.h"

#include <QtCore/QElapsedTimer>
#include "netlib/sim/SimTuneXmlSource.h"

#include "netlib/sim/MotorFile.h"

#include "netlib/api/AppEvents.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/SimBootLoader.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "netlib/sim/SimStateStore.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"
#include "platform/TickGuard.h"
#include "platform/TickParts.h"

#include <QtCore/QDebug>
#include <algorithm>

namespace netlib::sim {

const TuneXmlSource* SimNetwork::tuneSource() const {
    return m_tuneSource.get();
}

SimNetwork::SimNetwork(NetLib* lib, const Scenario& scenario, bool plugDevices)
    : m_lib(lib), m_scenario(scenario), m_plugged(plugDevices), m_clock(&platform::Clock::instance()) {
    for (const HubSpec& hub : m_scenario.hubs) {
        m_hubs[hub.port] = std::make_unique<SimHub>(this, hub.port, &hub);
        if (m_plugged)
            platform::DeviceList::plugVirtual(hub.port,
                                              hub.linkType == 1 ? platform::DeviceList::MotorProductId
                                                                : platform::DeviceList::HubProductId,
                                              hub.linkType == 1 ? QStringLiteral("Brixel Vyq Motor USB")
                                                                : QStringLiteral("Brixel Vyq Hub"));
    }
    m_tuneSource = std::make_unique<SimTuneXmlSource>(m_scenario);
    m_startMs = m_clock->nowMs();
    m_timerId = m_clock->startTimer(m_tickMs, [this] { onTick(); });
} // namespace netlib::sim

SimNetwork::~SimNetwork() {
    if (m_store) {
        m_store->saveIfChanged(nowMs());
        m_store->sync(); // on the disk before the network goes
    }
    m_clock->stopTimer(m_timerId);
    if (m_servoTimerId) m_clock->stopTimer(m_servoTimerId);
    if (m_plugged)
        for (const HubSpec& hub : m_scenario.hubs)
            platform::DeviceList::unplugVirtual(hub.port);
} // namespace netlib::sim

void SimNetwork::setStateStore(std::unique_ptr<SimStateStore> store) {
    m_store = std::move(store);
}

double SimNetwork::nowMs() const {
    return m_clock->nowMs() - m_startMs;
} // namespace netlib::sim

void SimNetwork::guard(const char* what, const std::function<void()>& fn) const {
    // The handlers of each event are a part of the tick of their own in the tick report.
    platform::TickPart part(what);
    try {
        fn();
    } catch (const OutsideError& e) {
        const QString line = QStringLiteral("event %1: handler error 0x%2 %3: %4")
                                 .arg(QLatin1String(what))
                                 .arg(static_cast<std::uint32_t>(e.number()), 8, 16, QLatin1Char('0'))
                                 .arg(e.source(), e.description());
        qWarning().noquote() << line;
        m_lib->Logger()->LogLine(line);
    } catch (const std::exception& e) {
        const QString line = QStringLiteral("event %1: handler error %2")
                                 .arg(QLatin1String(what), QString::fromUtf8(e.what()));
        qWarning().noquote() << line;
        m_lib->Logger()->LogLine(line);
    }
} // namespace netlib::sim

SimHub* SimNetwork::findHub(int port) const {
    const auto it = m_hubs.find(port);
    return it == m_hubs.end() ? nullptr : it->second.get();
} // namespace netlib::sim

SimHub* SimNetwork::hubAt(int port) {
    if (port <= 0) return nullptr;
    if (SimHub* hub = findHub(port)) return hub;
    auto hub = std::make_unique<SimHub>(this, port, nullptr);
    SimHub* raw = hub.get();
    m_hubs[port] = std::move(hub);
    return raw;
} // namespace netlib::sim

SimNode* SimNetwork::node(int port, int position) const {
    SimHub* hub = findHub(port);
    if (!hub) return nullptr;
    for (const auto& n : hub->nodes())
        if (n->setup().address == position) return n.get();
    return nullptr;
} // namespace netlib::sim

void SimNetwork::openPorts(const QList<int>& ports) {
    for (int port : ports) {
        SimHub* hub = hubAt(port);
        if (!hub || m_open.contains(hub)) continue;
        hub->open();
        m_open.append(hub);
    }
    rebuildLists();
    updateServoTimer();
} // namespace netlib::sim

void SimNetwork::closePorts() {
    const QList<SimHub*> open = m_open;
    m_open.clear();
    for (SimHub* hub : open)
        hub->close();
    rebuildLists();
    updateServoTimer();
    guard("NetworkChanged", [&] { emit m_lib->NetSupervisor()->NetworkChanged(nullptr, 0); });
} // namespace netlib::sim

FlashBackend* SimNetwork::flashing() {
    if (!m_bootLoader) m_bootLoader = std::make_unique<SimBootLoader>();
    return m_bootLoader.get();
}

void SimNetwork::restart() {
    for (SimHub* hub : QList<SimHub*>(m_open))
        hub->restart();
} // namespace netlib::sim

void SimNetwork::resetAll() {
    for (SimHub* hub : QList<SimHub*>(m_open)) {
        for (const auto& n : hub->nodes())
            if (n->reachable()) {
                n->beginReset();
                n->finishReset();
            }
        hub->restart();
    }
} // namespace netlib::sim

QList<int> SimNetwork::openPortNumbers() const {
    QList<int> ports;
    for (const SimHub* hub : m_open)
        ports.append(hub->port());
    return ports;
} // namespace netlib::sim

bool SimNetwork::busy() const {
    for (const SimHub* hub : m_open)
        if (hub->isBusy()) return true;
    return false;
} // namespace netlib::sim

void SimNetwork::holdOff(double ms) {
    m_holdOffUntil = nowMs() + ms;
} // namespace netlib::sim

int SimNetwork::networkNumberOf(const SimHub* hub) const {
    return static_cast<int>(m_open.indexOf(const_cast<SimHub*>(hub)));
} // namespace netlib::sim

void SimNetwork::rebuildLists() {
    m_networks.clear();
    m_nodes.clear();
    for (SimHub* hub : m_open) {
        m_networks.append(hub->adapter(), hub->adapter()->NetName());
        for (PhysDriveObj* node : hub->adapter()->NodeList())
            m_nodes.append(node);
    }
} // namespace netlib::sim

void SimNetwork::updateServoTimer() {
    const bool want = !m_open.isEmpty();
    if (want && !m_servoTimerId) {
        m_lastServoMs = m_clock->nowMs();
        m_servoTimerId = m_clock->startTimer(ServoTimerMs, [this] { onServoTimer(); });
        m_clock->setDeferrable(m_servoTimerId, ServoWaitMs, [this] { return servoMayWait(); });
    } else if (!want && m_servoTimerId) {
        m_clock->stopTimer(m_servoTimerId);
        m_servoTimerId = 0;
    }
} // namespace netlib::sim

bool SimNetwork::servoMayWait() const {
    for (const SimHub* hub : m_open)
        for (const auto& n : hub->nodes())
            if (!n->servoMayWait()) return false;
    return true;
}

void SimNetwork::onServoTimer() {
    // Steps by the time that really passed (a busy program fires its timers late: the motors do
    // not wait for it), but never more than ServoCatchUpMs at once, so a program stopped in a
    // debugger does not come back to minutes of work.
    if (m_inServo) return;
    const double now = m_clock->nowMs();
    const double dt = std::min(now - m_lastServoMs, ServoCatchUpMs);
    m_lastServoMs = now;
    if (dt <= 0) return;
    m_inServo = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_inServo};
    for (SimHub* hub : QList<SimHub*>(m_open))
        for (const auto& n : hub->nodes())
            n->advanceServo(dt);
} // namespace netlib::sim

void SimNetwork::catchUpLateServo() {
    if (!m_servoTimerId || m_inServo) return;
    if (m_clock->nowMs() - m_lastServoMs <= ServoLateMs || servoMayWait()) return;
    onServoTimer();
}

void SimNetwork::onTick() {
    QElapsedTimer work;
    work.start();
    AppEvents* events = m_lib->AppEvents();
    const bool cpuTimed = events->tickCpuTimed();
    const std::int64_t cpuStart = cpuTimed ? platform::Clock::threadCpuNs() : 0;
    const platform::Clock::PageFaults faultsStart = cpuTimed ? platform::Clock::threadPageFaults() : platform::Clock::PageFaults{};
    const bool parts = cpuTimed && platform::TickParts::enabled();
    if (parts) platform::TickParts::beginTick();
    ++m_tickCount;
    // A tick that comes late (the program was held) says how late, and finds the motors where
    // the time that passed has taken them.
    const double now = m_clock->nowMs();
    const double lateMs = m_lastTickMs < 0 ? 0.0 : std::max(0.0, now - m_lastTickMs - m_tickMs);
    // The nodes that move on the tick (not on the servo timer) step by the time that passed too.
    const double stepMs = std::min(m_tickMs + lateMs, ServoCatchUpMs);
    m_lastTickMs = now;
    {
        platform::TickPart part("servo");
        catchUpLateServo();
    }
    // Every fifth tick the hubs take their slower steps (a network going online among them), and
    // every fifth tick the application gets its BackgroundTick, two ticks later: the attach that a
    // network going online starts in that tick's TimerTick does not share its tick with the
    // background work the attach asks for (enabling the windows' controls).
    const bool background = m_tickCount % 5 == 0;
    const bool appBackground = m_tickCount % 5 == 2;
    QList<SimHub*> raised;
    {
        platform::TickPart part("hubs");
        for (SimHub* hub : QList<SimHub*>(m_open))
            if (hub->timerStep()) raised.append(hub);
        if (background)
            for (SimHub* hub : QList<SimHub*>(m_open))
                if (!raised.contains(hub)) hub->backgroundStep();
    }
    {
        platform::TickPart part("nodes");
        for (const auto& [port, hub] : m_hubs)
            for (const auto& n : hub->nodes())
                n->tick(stepMs);
    }
    guard("TimerTick", [&] {
        platform::TickGuard::Scope inTick;
        emit events->TimerTick();
    });
    if (appBackground)
        guard("BackgroundTick", [&] {
            platform::TickGuard::Scope inTick;
            emit events->BackgroundTick();
        });
    if (background && m_store) {
        platform::TickPart part("sim-state");
        m_store->saveIfChanged(nowMs());
    }
    // The CPU time first: its span lies inside the wall time's.
    const std::int64_t cpuNs = cpuTimed ? platform::Clock::threadCpuNs() - cpuStart : 0;
    const platform::Clock::PageFaults faults = cpuTimed ? platform::Clock::threadPageFaults() : platform::Clock::PageFaults{};
    if (parts) platform::TickParts::endTick(cpuNs);
    const qint64 tookNs = work.nsecsElapsed();
    events->tickTook(tookNs, cpuNs, faults.minor - faultsStart.minor, faults.major - faultsStart.major,
                     static_cast<qint64>(lateMs * 1e6));
    m_processNs += tookNs;
    if (background && events->ProfilePolling()) {
        // t1 the polling period, t2 the same in the display, t3 the time the ticks of that period took
        const double processMs = double(m_processNs) / 1e6;
        guard("PollingProfile", [&] { emit events->PollingProfile(m_tickMs * 5, m_tickMs * 5, processMs); });
    }
    if (background)
        m_processNs = 0;
} // namespace netlib::sim

void SimNetwork::loadNetworkFile(const QString& path, bool check, const UserEdit* user) {
    MotorFile::loadNetwork(*this, path, check, user);
} // namespace netlib::sim

} // namespace netlib::sim
