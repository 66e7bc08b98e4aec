#include "halvane/main/DeviceScan.h"

#include "platform/DeviceWatch.h"

#include <condition_variable>
#include <mutex>

namespace halvane {

struct DeviceScan::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    QList<platform::SerialDevice> ports; ///< the last finished scan's result
    int finished = 0;
    bool requested = false; ///< a scan is asked for and not yet begun
    bool inFlight = false;  ///< asked for or running, until a result with no request left is posted
    bool stop = false;
};

std::unique_ptr<platform::DeviceWatch> DeviceScan::systemWatch() {
    return std::make_unique<platform::SystemDeviceWatch>();
}

DeviceScan::DeviceScan(Scanner scanner, std::unique_ptr<platform::DeviceWatch> watch)
    : m_shared(std::make_shared<Shared>()) {
    if (platform::DeviceList::isScripted()) return;
    // One worker for the object's life: it sleeps until a scan is asked for.
    m_worker = std::thread([shared = m_shared, scanner = std::move(scanner)] {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;) {
            shared->changed.wait(lock, [&] { return shared->requested || shared->stop; });
            if (shared->stop) return;
            shared->requested = false;
            QList<platform::SerialDevice> previous = shared->ports;
            lock.unlock();
            QList<platform::SerialDevice> ports;
            try {
                ports = scanner();
            } catch (...) {
                ports = std::move(previous); // a failed scan keeps the ports of the one before
            }
            lock.lock();
            shared->ports = std::move(ports);
            ++shared->finished;
            // A change seen while this scan ran asked for the next one already.
            shared->inFlight = shared->requested;
            shared->changed.notify_all();
        }
    });
    requestScan(*m_shared);
    if (watch) {
        m_watching = watch->start([shared = m_shared] { requestScan(*shared); });
        if (m_watching) m_watch = std::move(watch);
    }
}

DeviceScan::~DeviceScan() {
    m_watch.reset(); // no change is reported after this
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->changed.notify_all();
    if (m_worker.joinable()) m_worker.join(); // after the scan in flight, if any
}

void DeviceScan::requestScan(Shared& shared) {
    {
        std::lock_guard<std::mutex> lock(shared.mutex);
        shared.requested = true;
        shared.inFlight = true;
    }
    shared.changed.notify_all();
}

QList<platform::SerialDevice> DeviceScan::devices() {
    if (platform::DeviceList::isScripted() || !m_worker.joinable()) return platform::DeviceList::devices({});
    QList<platform::SerialDevice> ports;
    bool scanNow = false;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        ports = m_shared->ports;
        scanNow = !m_watching && !m_shared->inFlight;
    }
    if (scanNow) requestScan(*m_shared);
    return platform::DeviceList::devices(ports);
}

bool DeviceScan::scanInFlight() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->inFlight;
}

void DeviceScan::waitForScan() {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->changed.wait(lock, [&] { return !m_shared->inFlight || !m_worker.joinable(); });
}

int DeviceScan::finishedScans() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->finished;
}

} // namespace halvane
