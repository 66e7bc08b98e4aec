#pragma once
// The device list without waiting for the system, and without asking it when
// nothing changed: reading the system's serial ports walks /sys and /dev (tens of
// milliseconds and thousands of system calls), too long for the GUI thread's ticks
// and too costly to repeat several times a second for the program's whole life.
//
// One worker thread, made with the first scan and kept for the object's life,
// does the scans. A device watch (platform::DeviceWatch) tells when the set of
// devices may have changed; only then is a scan asked for, so devices() answers at
// once with the ports of the last finished scan, together with the scripted
// (tests) and simulated ports as they are now. A change that arrives while a scan
// runs is followed by another scan. Where no watch can be set up, devices() asks
// for a scan whenever none is running, as the only way to notice a change. While
// the device list is scripted no scan is made at all.

#include "platform/DeviceList.h"
#include "platform/DeviceWatch.h"

#include <QtCore/QList>
#include <functional>
#include <memory>
#include <thread>

namespace halvane {

class DeviceScan {
public:
    using Scanner = std::function<QList<platform::SerialDevice>()>;

    /// scanner runs on the worker thread (default: the system's serial ports); watch
    /// tells when to scan again (default: the system's device folders; null: no watch).
    /// The first scan starts at once.
    explicit DeviceScan(Scanner scanner = &platform::DeviceList::systemPorts,
                        std::unique_ptr<platform::DeviceWatch> watch = systemWatch());
    /// Ends the watch, waits for a scan in flight, then ends the worker.
    ~DeviceScan();
    DeviceScan(const DeviceScan&) = delete;
    DeviceScan& operator=(const DeviceScan&) = delete;

    static std::unique_ptr<platform::DeviceWatch> systemWatch();

    /// The present devices, as platform::DeviceList::devices() lists them, with
    /// the system's ports of the last finished scan (none before the first one
    /// finished). Never waits.
    QList<platform::SerialDevice> devices();

    /// True while the device watch runs (devices() then starts no scan itself).
    bool watching() const { return m_watching; }
    bool scanInFlight() const;
    /// Blocks until no scan is asked for or running.
    void waitForScan();
    /// Scans finished so far.
    int finishedScans() const;

private:
    struct Shared;
    static void requestScan(Shared& shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
    std::unique_ptr<platform::DeviceWatch> m_watch;
    bool m_watching = false;
};

} // namespace halvane
