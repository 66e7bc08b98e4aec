#pragma once
// The device list without waiting for the system: asking the operating system
// for its serial ports takes tens of milliseconds, too long for the GUI thread's
// ticks. One worker thread, made with the first scan and kept for the object's
// life, does that scan; devices() answers at once with the ports of the last
// finished scan, together with the scripted (tests) and simulated ports as they
// are now, and asks the worker for the next scan when none is running (the
// detector asks several times a second: no thread is made per scan). While the
// device list is scripted no scan is made at all.

#include "platform/DeviceList.h"

#include <QtCore/QList>
#include <functional>
#include <memory>
#include <thread>

namespace halvane {

class DeviceScan {
public:
    using Scanner = std::function<QList<platform::SerialDevice>()>;

    /// scanner runs on the worker thread (default: the system's serial ports).
    /// The first scan starts at once.
    explicit DeviceScan(Scanner scanner = &platform::DeviceList::systemPorts);
    /// Waits for a scan in flight, then ends the worker.
    ~DeviceScan();
    DeviceScan(const DeviceScan&) = delete;
    DeviceScan& operator=(const DeviceScan&) = delete;

    /// The present devices, as platform::DeviceList::devices() lists them, with
    /// the system's ports of the last finished scan (none before the first one
    /// finished). Never waits.
    QList<platform::SerialDevice> devices();

    bool scanInFlight() const;
    /// Blocks until the scan in flight (if any) has posted its result.
    void waitForScan();
    /// Scans finished so far.
    int finishedScans() const;

private:
    struct Shared;
    void startScan();

    Scanner m_scanner;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};

} // namespace halvane
