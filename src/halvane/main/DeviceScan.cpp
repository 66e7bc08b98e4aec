#include "halvane/main/DeviceScan.h"

#include <atomic>
#include <mutex>

namespace halvane {

struct DeviceScan::Shared {
    mutable std::mutex mutex;
    QList<platform::SerialDevice> ports; ///< the last finished scan's result
    int finished = 0;
    std::atomic<bool> inFlight{false};
};

DeviceScan::DeviceScan(Scanner scanner)
    : m_scanner(std::move(scanner)), m_shared(std::make_shared<Shared>()) {
    if (!platform::DeviceList::isScripted()) startScan();
}

DeviceScan::~DeviceScan() {
    if (m_worker.joinable()) m_worker.join();
}

void DeviceScan::startScan() {
    if (m_shared->inFlight) return;
    if (m_worker.joinable()) m_worker.join(); // the last scan has finished; collect its thread
    m_shared->inFlight = true;
    m_worker = std::thread([shared = m_shared, scanner = m_scanner] {
        QList<platform::SerialDevice> ports;
        try {
            ports = scanner();
        } catch (...) {
            // A failed scan keeps the ports of the one before.
            std::lock_guard<std::mutex> lock(shared->mutex);
            ports = shared->ports;
        }
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->ports = std::move(ports);
            ++shared->finished;
        }
        shared->inFlight = false;
    });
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
    return m_shared->inFlight;
}

void DeviceScan::waitForScan() {
    if (m_worker.joinable()) m_worker.join();
}

int DeviceScan::finishedScans() const {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->finished;
}

} // namespace halvane
