#pragma once
// The list of serial ports present on this computer, as the port detector and the
// settings dialog see it: real serial adapters (QSerialPortInfo) and the virtual
// hubs that the simulated motor network plugs in. Every entry carries a friendly
// name ending "(COMn)", an upper-case hardware id "USB\VID_vvvv&PID_pppp..." when the
// adapter has USB ids, and its COM number.
//
// COM numbers of real ports are derived from the device name, stably across runs:
//   "COMn"                 -> n
//   ".../ttySn"            -> 100 + n
//   ".../ttyUSBn"          -> 20 + n
//   ".../ttyACMn"          -> 40 + n
//   any other name         -> 200 + (sum of the name's characters modulo 50)
// Simulated hubs take the number their scenario gives them (the default hub is 3).
//
// Tests script the real side: setScripted(true) replaces the system's ports by a
// list that plug()/unplug() change.

#include <QtCore/QList>
#include <QtCore/QString>

namespace platform {

struct SerialDevice {
    QString deviceName;   // system name ("ttyUSB0", "COM3" or "sim:COM3")
    QString friendlyName; // ends in "(COMn)"
    QString hardwareId;   // upper case, empty when the device has no USB ids
    int vendorId = 0;
    int productId = 0;
    int comNumber = 0;
    bool isVirtual = false;
};

class DeviceList {
public:
    /// The maker's USB vendor id, as this stand-in assigns it.
    static constexpr int MakerVendorId = 0x2B17;
    /// Product ids of the maker's hub and of a motor's own USB port.
    static constexpr int HubProductId = 513;
    static constexpr int MotorProductId = 531;

    /// All present serial ports: real (or scripted) first, then the virtual ones.
    static QList<SerialDevice> devices();
    /// The same with the real ports as a scan of systemPorts gave them (ignored while scripted).
    static QList<SerialDevice> devices(const QList<SerialDevice>& scannedSystemPorts);
    /// The system's own serial ports (the slow part: it asks the operating system).
    /// Touches no state of this class, so it may run on any thread.
    static QList<SerialDevice> systemPorts();
    /// The present device with that COM number (virtual ones first), or null.
    static bool find(int comNumber, SerialDevice* out = nullptr);
    static int comNumberOf(const QString& deviceName);
    static QString hardwareIdOf(int vendorId, int productId, const QString& serial = {});

    /// Plugs a simulated adapter in at comNumber (replacing one there).
    static void plugVirtual(int comNumber, int productId, const QString& description);
    static void unplugVirtual(int comNumber);
    static bool isVirtualPresent(int comNumber);

    // Test hooks for the real side.
    static void setScripted(bool on);
    static bool isScripted();
    static void plug(const SerialDevice& device);
    static void unplug(int comNumber);
    static void clearScripted();
};

} // namespace platform
