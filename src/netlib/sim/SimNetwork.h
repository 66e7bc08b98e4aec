#pragma once
// The simulated networks behind one application object: every port that was ever
// opened (scenario hubs keep their nodes across close and open), the open ones in
// network-number order, the global node list, and the tick timer on platform::Clock
// (TimerTick every 50 ms; every fifth tick the network-state steps, and two ticks after
// them BackgroundTick, every fifth tick too). Ticks fire
// synchronously as the clock passes them (tests: ManualClock::advanceMs).
// While any port is open a servo timer (every 5 ms) runs the physical motors
// of the online nodes through the servo samples that fell due since its last run.
// While no motor needs that period (servoMayWait) the real-time clock lets the
// timer sleep up to ServoWaitMs, and runs it whenever the program wakes up for
// anything else, right after the events that woke it (platform::Clock::setDeferrable).
// A motor that may wait is at rest, so what those events read of it is what it shows
// now; a command they give is stepped from the motor's last sample.

#include "netlib/api/ConfigFileBackend.h"
#include "netlib/api/NetList.h"
#include "netlib/api/NetworkBackend.h"
#include "netlib/sim/Scenario.h"

#include <QtCore/QList>
#include <functional>
#include <map>
#include <memory>

namespace platform {
class Clock;
}

namespace netlib {
class NetAdapter;
class NetLib;
class PhysDriveObj;
} // namespace netlib

namespace netlib::sim {

class SimBootLoader;
class SimHub;
class SimNode;
class SimStateStore;
class SimTuneXmlSource;

class SimNetwork : public NetworkBackend, public NetworkFileBackend {
public:
    /// plugDevices: publish the scenario's hubs in the device list.
    SimNetwork(NetLib* lib, const Scenario& scenario, bool plugDevices);
    ~SimNetwork() override;

    NetworkFileBackend* networkFiles() override { return this; }
    /// The boot loader of the simulated motors (firmware files and flashing).
    FlashBackend* flashing() override;
    /// NetworkFileBackend (the format: MotorFile.h).
    void loadNetworkFile(const QString& path, bool check, const UserEdit* user) override;

    NetLib* lib() const { return m_lib; }
    const Scenario& scenario() const { return m_scenario; }
    double nowMs() const override;
    double tickMs() const { return m_tickMs; }

    void openPorts(const QList<int>& ports) override;
    void closePorts() override;
    void restart() override;
    void resetAll() override;
    const NetList<NetAdapter>& networks() const override { return m_networks; }
    const NetList<PhysDriveObj>& nodes() const override { return m_nodes; }
    QList<int> openPortNumbers() const;
    bool busy() const override;
    void holdOff(double ms) override;
    int networkNumberOf(const SimHub* hub) const;
    /// The hub at port (made on first use), or null for port <= 0.
    SimHub* hubAt(int port);
    /// The already-made hub at port, or null.
    SimHub* findHub(int port) const;
    /// The node at (port, position on the network), or null.
    SimNode* node(int port, int position) const;
    /// Re-reads the open networks' adapters and nodes into the two lists.
    void rebuildLists();

    /// Keeps the nodes' committed values across runs in store (saved on the background
    /// ticks and when the network goes away).
    void setStateStore(std::unique_ptr<SimStateStore> store);
    SimStateStore* stateStore() const { return m_store.get(); }

    /// Runs fn and traces (and logs) any error that escapes an event handler.
    void guard(const char* what, const std::function<void()>& fn) const override;
    const TuneXmlSource* tuneSource() const override;

    /// Interval of the servo timer, and the longest stretch one run of it catches up: the motors
    /// keep real time when the program was held (its GUI thread busy painting or building a
    /// window), as real motors do; of a longer hold (a debugger's) the time past this is skipped.
    static constexpr double ServoTimerMs = 5;
    static constexpr double ServoCatchUpMs = 5000;
    /// The servo timer is late when it last ran more than this before now (its own period
    /// and one more): the motors are then run up to now before the network's tick and before a
    /// stop, so the tick reports where they are and a stop acts where they got to. Never late on
    /// a stepped clock (tests), whose timers fire on time.
    static constexpr double ServoLateMs = 2 * ServoTimerMs;
    /// The longest the servo timer sleeps while no motor needs its period (below ServoCatchUpMs).
    static constexpr double ServoWaitMs = 50;
    bool servoTimerActive() const { return m_servoTimerId != 0; }
    /// No open network's motor needs the servo timer's own period (SimNode::servoMayWait).
    bool servoMayWait() const;
    /// Runs the motors up to now when their servo timer is late (ServoLateMs) and a motor needs
    /// its period; nothing inside a run of the servo.
    void catchUpLateServo();

private:
    void onTick();
    void onServoTimer();
    void updateServoTimer();

    NetLib* m_lib;
    Scenario m_scenario;
    std::unique_ptr<SimTuneXmlSource> m_tuneSource;
    bool m_plugged;
    platform::Clock* m_clock;
    int m_timerId = 0;
    int m_servoTimerId = 0;
    double m_lastServoMs = 0;
    bool m_inServo = false;
    double m_lastTickMs = -1; ///< when the last tick ran (program clock), -1 before the first
    double m_tickMs = 50;
    int m_tickCount = 0;
    /// Wall-clock time spent in the ticks since the last polling profile (the profile's t3).
    qint64 m_processNs = 0;
    double m_startMs = 0;
    double m_holdOffUntil = 0;
    std::map<int, std::unique_ptr<SimHub>> m_hubs;
    QList<SimHub*> m_open;
    NetList<NetAdapter> m_networks;
    NetList<PhysDriveObj> m_nodes;
    std::unique_ptr<SimStateStore> m_store;
    std::unique_ptr<SimBootLoader> m_bootLoader;
};

} // namespace netlib::sim
