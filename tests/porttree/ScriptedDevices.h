#pragma once
// The system side of the device list as a test scripts it: the serial ports the
// system lists (and how often it was asked), and a device watch fired by hand.

#include "halvane/main/DeviceScan.h"
#include "platform/DeviceList.h"
#include "platform/DeviceWatch.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace porttest {

/// A device watch that the test fires: onChange() is "a port came or went".
struct ScriptedWatch : platform::DeviceWatch {
    std::function<void()> onChange;
    bool start(std::function<void()> f) override {
        onChange = std::move(f);
        return true;
    }
};

/// The system's serial ports; every full enumeration is counted.
class ScriptedSystem {
public:
    void set(const QList<platform::SerialDevice>& ports) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ports = ports;
    }
    int enumerations() const { return m_enumerations; }
    halvane::DeviceScan::Scanner scanner() {
        return [this] {
            ++m_enumerations;
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_ports;
        };
    }

private:
    std::mutex m_mutex;
    QList<platform::SerialDevice> m_ports;
    std::atomic<int> m_enumerations{0};
};

} // namespace porttest
