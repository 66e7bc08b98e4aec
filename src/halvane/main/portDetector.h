#pragma once
// The port detector: finds the serial ports behind which the motors sit by
// walking the device list of present serial adapters and classifying each by
// its friendly name and hardware id. It keeps the ports found by the last pass,
// compares each pass with the one before and raises PortArrived, PortRemoved
// and PortError.
//
// Classes of devices (each searched only while its switch is on):
//  - Exar (SearchForExar): friendly name begins with "XR21B1411 USB UART",
//    "Dalvor Brixel 4-axis Vyq Hub" or "Dalvor Brixel 4-axis Comm Hub";
//  - maker (SearchForQrm): hardware id begins with "USB\VID_" + kMakerVendorId
//    (four hexadecimal digits) + "&PID_", and the four characters after that,
//    read as hexadecimal, are a non-zero product id in the product-id set;
//  - FTDI (SearchForFTDI): friendly name begins with "USB Serial Port".
// The COM number is taken from the text between the last "(" and the last ")"
// of the friendly name ("... (COM7)" gives 7).
//
// The main window owns one detector, calls PollIfDue from its background tick
// and CheckPorts when a port event asked for it; HandlePortError is its answer
// to PortError. What they show on the window goes through PortViews.

#include "platform/DeviceList.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <memory>
#include <vector>


namespace netlib {
class NetLib;
class ValNumObj;
} // namespace netlib

namespace halvane {

class DeviceScan;
class PortViews;

class portDetector : public QObject {
    Q_OBJECT
public:
    /// The maker's USB vendor id (the four hexadecimal digits of the maker-device prefix).
    static constexpr int kMakerVendorId = platform::DeviceList::MakerVendorId;
    /// Product ids of the maker's hubs.
    static constexpr int kHubPid = platform::DeviceList::HubProductId;
    static constexpr int kVyqPid = platform::DeviceList::MotorProductId;
    /// Shortest time between two passes of PollIfDue.
    static constexpr double kPollIntervalMs = 300.0;
    /// Hardware id of the FT232H serial port.
    static inline const QString kFt232hId = QStringLiteral("FTDIBUS\\COMPORT&VID_0403&PID_6014");

    struct PortRecord {
        int comNumber = 0;
        QString friendlyName;
        QString hardwareId; // upper-cased
    };

    /// One device of the device list as the detector reads it.
    struct DeviceRecord {
        QString friendlyName;
        QString hardwareId;
    };

    explicit portDetector(QObject* parent = nullptr);
    /// A detector reading its devices through scan (tests give a scripted scanner and watch).
    explicit portDetector(std::unique_ptr<DeviceScan> scan, QObject* parent = nullptr);
    ~portDetector() override;

    /// One search pass; returns ErrorState.
    int PollForExar();

    bool SearchForExar() const { return m_searchExar; }
    void setSearchForExar(bool on);
    bool SearchForQrm() const { return m_searchQrm; }
    void setSearchForQrm(bool on);
    bool SearchForFTDI() const { return m_searchFtdi; }
    void setSearchForFTDI(bool on) { m_searchFtdi = on; }
    bool SearchForMultiplePorts() const { return m_multiPort; }
    void setSearchForMultiplePorts(bool on) { m_multiPort = on; }
    bool SearchForVyq() const { return m_searchVyq; }
    /// True adds 513 and 531 to the product-id set, False removes both.
    void setSearchForVyq(bool on);

    /// 1 ports found, 2 no port, 3 too many ports (single-port mode).
    int ErrorState() const { return m_errorState; }
    QString ErrorStateStr() const;
    /// COM numbers of the current list, in device-list order.
    QList<int> PortList() const;
    int PortListCount() const { return static_cast<int>(m_current.size()); }
    int CurrentPort() const { return m_currentPort; }
    const QList<PortRecord>& currentList() const { return m_current; }
    void RemovePorts();
    /// Every present serial device with a non-zero COM number (item name = friendly
    /// name, number = COM number), whatever the switches.
    std::vector<std::unique_ptr<netlib::ValNumObj>> AllPortList() const;
    /// The COM numbers of the current list joined by ";" ("" when none).
    QString PortNumsStr() const;
    void DalvorPIDadd(int pidInteger);
    void DalvorPIDremove(int pidInteger);
    void DalvorPIDclearAll();
    bool hasPid(int pid) const { return m_pids.contains(pid); }
    /// Hardware id of the first listed port with that COM number ("" when none).
    QString DeviceIdentifier(int portNum) const;
    /// True when the first listed port with that COM number is an FT232H port.
    bool isFTDIport(int portNum) const;
    static bool IsFt232hId(const QString& hardwareId);

    /// The background tick's port search: at most one pass every 300 ms of the
    /// program clock, looking for the maker's hubs of both product ids in the
    /// same pass. Returns true when it ran a pass.
    bool PollIfDue();

    // Pure rules, shared with the tests.
    enum class DeviceClass { None, Exar, Maker, Ftdi };
    /// The class of a device under the given switches and product-id set.
    static DeviceClass Classify(const DeviceRecord& dev, bool exar, bool qrm, bool ftdi,
                                const QSet<int>& pids);
    /// The decimal digits of text as a number, 0 when there are none ("COM12" gives 12).
    static int ComNumberOf(const QString& text);
    /// The port text of a friendly name (between the last "(" and the last ")");
    /// false when the device is to be skipped.
    static bool PortTextOf(const QString& friendlyName, QString& text);

    // ---- The main window's side of port detection -------------------------

    /// Hands the port list to the network library when it changed: the setting
    /// "PortOverride" when it holds a valid list, else the ports found.
    void CheckPorts(netlib::NetLib* net, PortViews& views) const;
    /// The main window's answer to PortError(errNum).
    void HandlePortError(netlib::NetLib* net, int errNum, PortViews& views) const;

    /// A "PortOverride" value as the library takes it, or "" when it is empty or
    /// not a list of COM numbers 1..255 joined by ";" (why in *reason).
    static QString ValidPortOverride(const QString& value, QString* reason = nullptr);

signals:
    void PortRemoved(int portNumber);
    void PortArrived(int portNumber);
    void PortError(int errNum);

private:
    std::vector<DeviceRecord> readDevices() const;
    void detectorTrace(const QString& text, int mask) const;

    QList<PortRecord> m_current;
    QList<PortRecord> m_previous;
    int m_currentPort = 0;
    int m_errorState = 0;
    bool m_searchExar = false;
    bool m_searchQrm = true;
    bool m_searchFtdi = false;
    bool m_multiPort = false;
    bool m_searchVyq = false;
    QSet<int> m_pids{kHubPid};
    std::unique_ptr<DeviceScan> m_scan; ///< the device list, scanned off the GUI thread
    double m_createdMs = 0;
    double m_nextPollMs = 0;
};

} // namespace halvane
