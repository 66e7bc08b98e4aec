#include "halvane/main/DeviceScan.h"

#include <condition_variable>
#include <mutex>

namespace halvane {

struct DeviceScan::Shared {
    mutable std::mutex mutex;
    std::condition_variable changed;
    QList<platform::SerialDevice> ports; ///< the last finished scan's result
    int finished = 0;
    bool requested = false; ///< a scan is asked for and not yet begun
    bool inFlight = false;  ///< asked for or running, until its result is posted
    bool stop = false;
};

DeviceScan::DeviceScan(Scanner scanner)
    : m_scanner(std::move(scanner)), m_shared(std::make_shared<Shared>()) {
    if (!platform::DeviceList::isScripted()) startScan();
}

DeviceScan::~DeviceScan() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stop = true;
    }
    m_shared->changed.notify_all();
    if (m_worker.joinable()) m_worker.join(); // after the scan in flight, if any
}

void DeviceScan::startScan() {
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        if (m_shared->inFlight) return;
        m_shared->requested = true;
        m_shared->inFlight = true;
    }
    if (!m_worker.joinable()) {
        // One worker for the program's life: it sleeps until a scan is asked for.
        m_worker = std::thread([shared = m_shared, scanner = m_scanner] {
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
                shared->inFlight = false;
                shared->changed.notify_all();
            }
        });
    }
    m_shared->changed.notify_all();
}

QList<platform::SerialDevice> DeviceScan::devices() {
    if (platform::DeviceList::isScripted()) return platform::DeviceList::devices({});
    QList<platform::SerialDevice> ports;
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        ports = m_shared->ports;
    }
    startScan();
    return platform::DeviceList::devices(ports);
}

bool DeviceScan::scanInFlight() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->inFlight;
}

void DeviceScan::waitForScan() {
    std::unique_lock<std::mutex> lock(m_shared->mutex);
    m_shared->changed.wait(lock, [&] { return !m_shared->inFlight; });
}

int DeviceScan::finishedScans() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->finished;
}

} // namespace halvane
