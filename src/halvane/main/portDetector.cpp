/*
 * Turns the scanned device list into a list of COM ports and carries it to the network library. A
 * pass reads the devices, keeps those that Classify accepts, compares them with the list of the
 * pass before and raises the port signals. CheckPorts then hands the kept list, or a valid stored
 * override, to the library, and HandlePortError shows a failed search. The queries by port number
 * answer from m_current, so they know only what the last pass found.
 */
#include "halvane/main/portDetector.h"

#include "halvane/main/PortViews.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/main/DeviceScan.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Clock.h"
#include "platform/DeviceList.h"

#include <exception>

namespace halvane {

namespace {
constexpr int kTraceMask = 0x2000;
constexpr int kAllBits = -1;
constexpr int kMaxComNumber = 255;

const QStringList kExarPrefixes = {QStringLiteral("XR21B1411 USB UART"),
                                   QStringLiteral("Dalvor Brixel 4-axis Vyq Hub"),
                                   QStringLiteral("Dalvor Brixel 4-axis Comm Hub")};
const QString kFtdiPrefix = QStringLiteral("USB Serial Port");

// The id is padded to four digits and upper-cased because readDevices upper-cases hardware ids and
// the comparison is case-sensitive; an id of 0x4D8 would give "VID_04D8".
QString makerPrefix() {
    return QStringLiteral("USB\\VID_%1&PID_")
        .arg(portDetector::kMakerVendorId, 4, 16, QLatin1Char('0'))
        .toUpper();
}
} // namespace

portDetector::portDetector(QObject* parent) : portDetector(std::make_unique<DeviceScan>(), parent) {
}

portDetector::portDetector(std::unique_ptr<DeviceScan> scan, QObject* parent)
    : QObject(parent), m_scan(std::move(scan)) {
    // PollIfDue counts its time from here. m_nextPollMs starts at 0, so the first pass is due as
    // soon as the clock has moved on.
    m_createdMs = platform::Clock::instance().nowMs();
}

portDetector::~portDetector() = default;

void portDetector::detectorTrace(const QString& text, int mask) const {
    halvane::DebuggingFlags::DebugTrace(QStringLiteral("portDetector: ") + text, mask);
}

// ---- Switches and the product-id set ---------------------------------------

void portDetector::setSearchForExar(bool on) {
    // Dropping the list on switching on makes the next pass compare with an empty one, so a single
    // port is announced again even if its number is unchanged. Switching off keeps the list until
    // the next pass.
    m_searchExar = on;
    if (on && PortListCount() > 0) RemovePorts();
}

void portDetector::setSearchForQrm(bool on) {
    m_searchQrm = on;
    RemovePorts();
}

// The hub id is in the set from the start, so switching off removes more than switching on added;
// the maker search then matches nothing unless other ids were added.
void portDetector::setSearchForVyq(bool on) {
    if (on) {
        DalvorPIDadd(kHubPid);
        DalvorPIDadd(kVyqPid);
    } else {
        DalvorPIDremove(kHubPid);
        DalvorPIDremove(kVyqPid);
    }
    m_searchVyq = on;
}

// An id added here lasts only until the next pass run by PollIfDue, which refills the set itself;
// it counts for direct calls of PollForExar.
void portDetector::DalvorPIDadd(int pidInteger) {
    m_pids.insert(pidInteger);
}
void portDetector::DalvorPIDremove(int pidInteger) {
    m_pids.remove(pidInteger);
}
void portDetector::DalvorPIDclearAll() {
    m_pids.clear();
}

// ---- Lists ----------------------------------------------------------------

QString portDetector::ErrorStateStr() const {
    // State 0, before any pass or RemovePorts, takes the default branch and reads "Unknown error:
    // 0".
    switch (m_errorState) {
    case 1:
        return QStringLiteral("Port %1 detected.").arg(m_currentPort);
    case 2:
        return QStringLiteral("No port detected.");
    case 3:
        return QStringLiteral("Too many ports detected. Remove all but one.");
    default:
        return QStringLiteral("Unknown error: %1").arg(m_errorState);
    }
}

QList<int> portDetector::PortList() const {
    QList<int> ports;
    for (const auto& p : m_current)
        ports.append(p.comNumber);
    return ports;
}

QString portDetector::PortNumsStr() const {
    QStringList parts;
    for (const auto& p : m_current)
        parts.append(QString::number(p.comNumber));
    return parts.join(QLatin1Char(';'));
}

void portDetector::RemovePorts() {
    if (!m_current.isEmpty()) {
        // Raised before the list is cleared, so a directly connected slot can still look up the
        // old ports.
        emit PortRemoved(m_currentPort);
        m_current.clear();
    }
    m_errorState = 2;
}

QString portDetector::DeviceIdentifier(int portNum) const {
    for (const auto& p : m_current)
        if (p.comNumber == portNum) return p.hardwareId;
    return {};
}

bool portDetector::isFTDIport(int portNum) const {
    for (const auto& p : m_current)
        if (p.comNumber == portNum) return IsFt232hId(p.hardwareId);
    return false;
}

bool portDetector::IsFt232hId(const QString& hardwareId) {
    // The FTDI driver's own id, or the USB ids of the same chip as the device list gives them.
    return hardwareId == kFt232hId || hardwareId.startsWith(QStringLiteral("USB\\VID_0403&PID_6014"));
}

// Reads the devices afresh and bypasses both Classify and m_current, so it also offers ports the
// search would reject. The caller owns the returned objects.
std::vector<std::unique_ptr<netlib::ValNumObj>> portDetector::AllPortList() const {
    std::vector<std::unique_ptr<netlib::ValNumObj>> all;
    for (const auto& dev : readDevices()) {
        QString text;
        if (!PortTextOf(dev.friendlyName, text)) continue;
        const int com = ComNumberOf(text);
        if (com != 0) all.push_back(std::make_unique<netlib::ValNumObj>(com, dev.friendlyName));
    }
    return all;
}

// ---- Rules -----------------------------------------------------------------

int portDetector::ComNumberOf(const QString& text) {
    QString digits;
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    if (digits.isEmpty()) return 0;
    bool ok = false;
    const int n = digits.toInt(&ok);
    // A number too large for int, such as 99999999999, fails the conversion and yields 0, the same
    // answer as a text without digits.
    return ok ? n : 0;
}

bool portDetector::PortTextOf(const QString& friendlyName, QString& text) {
    // Searching from the end skips earlier brackets: "Adapter (rev 2) (COM7)" gives "COM7".
    const auto open = friendlyName.lastIndexOf(QLatin1Char('('));
    const auto close = friendlyName.lastIndexOf(QLatin1Char(')'));
    // A missing ")" gives -1 and is caught here too, since it is never greater than open.
    if (open < 0 || close <= open) return false;
    const QString inner = friendlyName.mid(open + 1, close - open - 1);
    if (inner.size() < 2) return false;
    text = inner;
    return true;
}

portDetector::DeviceClass portDetector::Classify(const DeviceRecord& dev, bool exar, bool qrm, bool ftdi,
                                                 const QSet<int>& pids) {
    // The first matching class wins, in the order Exar, maker, FTDI. A device that fails the maker
    // test can still match by its FTDI name.
    if (exar) {
        for (const auto& prefix : kExarPrefixes)
            if (dev.friendlyName.startsWith(prefix)) return DeviceClass::Exar;
    }
    if (qrm) {
        const QString prefix = makerPrefix();
        // The length check guarantees that four characters follow the prefix. For "0201" the
        // product id is 2 * 256 + 1 = 513.
        if (dev.hardwareId.startsWith(prefix) && dev.hardwareId.size() >= prefix.size() + 4) {
            const QString pidText = dev.hardwareId.mid(prefix.size(), 4);
            bool ok = false;
            const int pid = pidText.toInt(&ok, 16);
            // Every one of the four characters must be a hexadecimal digit.
            static const QString hex = QStringLiteral("0123456789ABCDEFabcdef");
            // The conversion alone is not enough, because it also accepts a sign: "+201" would
            // pass as 0x201.
            bool allHex = true;
            for (const QChar c : pidText)
                allHex = allHex && hex.contains(c);
            if (ok && allHex && pid != 0 && pids.contains(pid)) return DeviceClass::Maker;
        }
    }
    if (ftdi && dev.friendlyName.startsWith(kFtdiPrefix)) return DeviceClass::Ftdi;
    return DeviceClass::None;
}

// ---- The search pass ---------------------------------------------------------

std::vector<portDetector::DeviceRecord> portDetector::readDevices() const {
    // Only the hardware id is upper-cased. Friendly names keep their case, so the name prefixes in
    // Classify must match exactly.
    std::vector<DeviceRecord> devices;
    for (const auto& d : m_scan->devices()) // the system's ports as the worker last scanned them
        devices.push_back({d.friendlyName, d.hardwareId.toUpper()});
    return devices;
}

int portDetector::PollForExar() {
    const int stateBefore = m_errorState;
    const double startMs = platform::Clock::instance().nowMs();

    // The old list must be saved before clearing, as the change tests below need both.
    m_previous = m_current;
    const int previousCount = static_cast<int>(m_previous.size());
    m_current.clear();

    for (const auto& dev : readDevices()) {
        if (dev.friendlyName.isEmpty()) break;
        detectorTrace(QStringLiteral("Device found: ") + dev.friendlyName, kTraceMask);
        if (Classify(dev, m_searchExar, m_searchQrm, m_searchFtdi, m_pids) == DeviceClass::None) continue;
        QString text;
        if (!PortTextOf(dev.friendlyName, text)) continue;
        m_current.append({ComNumberOf(text), dev.friendlyName, dev.hardwareId});
    }

    const int count = static_cast<int>(m_current.size());
    if (!m_multiPort) {
        if (count == 0) {
            RemovePorts();
        } else if (count == 1) {
            const int now = m_current[0].comNumber;
            // With one port before and after, only a changed number is announced: COM3 to COM5
            // raises PortRemoved(3), then PortArrived(5).
            if (previousCount == 1) {
                const int before = m_previous[0].comNumber;
                if (before != now) {
                    emit PortRemoved(before);
                    emit PortArrived(now);
                    m_currentPort = now;
                }
            } else {
                // Coming from no port or from several, the one port counts as new: {3, 5} to {5}
                // announces 5.
                emit PortArrived(now);
                m_currentPort = now;
            }
            m_errorState = 1;
        } else {
            m_errorState = 3;
            // Repeats the error when the count changes while the state stays 3, for instance from
            // two ports to three.
            if (count != previousCount) emit PortError(3);
        }
    } else {
        // The lists are compared by position, so a mere change of order, {3, 5} to {5, 3}, also
        // counts as a difference.
        bool differ = count != previousCount;
        for (int i = 0; !differ && i < count; ++i)
            differ = m_current[i].comNumber != m_previous[i].comNumber;
        if (differ) {
            // A difference withdraws the whole old list before announcing the new one: {3, 5} to
            // {3} raises removals of 3 and 5, then the arrival of 3.
            for (const auto& p : m_previous)
                emit PortRemoved(p.comNumber);
            for (const auto& p : m_current)
                emit PortArrived(p.comNumber);
        }
        m_errorState = 1;
    }

    // Only entering state 2 or 3 is reported here; found ports are announced by PortArrived. A
    // first pass without ports moves from 0 to 2 and raises PortError(2).
    if (m_errorState != stateBefore && m_errorState != 1) emit PortError(m_errorState);

    const double took = platform::Clock::instance().nowMs() - startMs;
    detectorTrace(QStringLiteral("Exar search cycle time =") + QString::number(took, 'f', 2), kTraceMask);
    return m_errorState;
}

bool portDetector::PollIfDue() {
    const double elapsed = platform::Clock::instance().nowMs() - m_createdMs;
    // The comparison is strict: after a pass at 1000 ms the next is due past 1300, so a call at
    // exactly 1300 does nothing.
    if (!(m_nextPollMs < elapsed)) return false;
    // Hubs of both product ids are looked for in one pass, so a hub of one id
    // never hides a hub of the other and a list of only the second id does not
    // disappear and come back on every poll.
    DalvorPIDclearAll();
    DalvorPIDadd(kHubPid);
    DalvorPIDadd(kVyqPid);
    PollForExar();
    // elapsed was read before the pass, so the interval runs from start to start and includes the
    // time the pass took.
    m_nextPollMs = elapsed + kPollIntervalMs;
    return true;
}

// ---- The main window's side ------------------------------------------------------

QString portDetector::ValidPortOverride(const QString& value, QString* reason) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return {};
    // One bad part rejects the whole list. "3;" fails on its empty last part and "3; 5" on the
    // inner blank, while duplicates and order are kept as typed.
    const QStringList parts = v.split(QLatin1Char(';'));
    for (const auto& part : parts) {
        // The limit of three characters also keeps the conversion below from overflowing.
        bool digitsOnly = !part.isEmpty() && part.size() <= 3;
        for (const QChar c : part)
            digitsOnly = digitsOnly && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        const int n = digitsOnly ? part.toInt() : 0;
        if (!digitsOnly || n < 1 || n > kMaxComNumber) {
            if (reason)
                *reason =
                    QStringLiteral("'%1' is not a COM number from 1 to %2").arg(part).arg(kMaxComNumber);
            return {};
        }
    }
    return v;
}

void portDetector::CheckPorts(netlib::NetLib* net, PortViews& views) const {
    if (!net) return;
    try {
        // This test comes before the override is read, so more than three found ports close the
        // library's ports whatever the setting holds.
        if (PortListCount() > 3) {
            views.setOfflineMessage(QStringLiteral("Multiple Brixel-Vyq Motors Detected"));
            net->setPortsOpen(false);
            net->setPortList(QString());
            views.updateDriveStateEarly();
            return;
        }

        QString ports;
        QString stored;
        try {
            stored = XmlRegShimware::XmlGetSetting(QStringLiteral("PortOverride"), QString());
        } catch (const std::exception&) {
            // An unreadable setting counts as no override, and the found ports are used.
            stored.clear();
        }
        QString reason;
        ports = ValidPortOverride(stored, &reason);
        if (ports.isEmpty() && !stored.trimmed().isEmpty())
            views.TraceLine(QStringLiteral(".CheckPorts: PortOverride '%1' ignored: %2").arg(stored, reason),
                            kAllBits);
        if (ports.isEmpty()) ports = PortNumsStr();

        const QString old = net->PortList();
        // Comparing with the library's own list makes repeated calls harmless: open ports are not
        // closed and reopened unless the list differs.
        if (old != ports) {
            views.TraceLine(QStringLiteral("Ports changing from '%1' to '%2'").arg(old, ports), kAllBits);
            // The ports are closed before the list changes and reopened after it; an empty list
            // leaves them closed.
            net->setPortsOpen(false);
            net->setPortList(ports);
            net->setPortsOpen(!ports.isEmpty());
            views.setFoundExar(!ports.isEmpty());
            views.updateDriveStateEarly();
        }
    } catch (const std::exception&) {
        // A failing library call ends the check; the next port event asks again.
    }
}

void portDetector::HandlePortError(netlib::NetLib* net, int errNum, PortViews& views) const {
    // Each step is wrapped on its own, so a failing view does not keep the later steps from
    // running. The text comes from the detector's present state, not from errNum.
    netlib::skipFailure(
        [&] { views.TraceLine(QStringLiteral(" (Port Detect) ") + ErrorStateStr(), kAllBits); });
    netlib::skipFailure([&] { views.setFoundExar(false); });
    netlib::skipFailure([&] { views.setInitializing(false); });
    // Codes 2 and 3 also empty the library's port list; any other code changes only the display.
    if (errNum == 2) {
        netlib::skipFailure([&] { views.setPortLabel(QStringLiteral("PollExar: No Brixel nodes found!")); });
        netlib::skipFailure([&] {
            if (net) net->setPortList(QString());
        });
    } else if (errNum == 3) {
        netlib::skipFailure(
            [&] { views.setOfflineMessage(QStringLiteral("Multiple Brixel Motors Detected")); });
        netlib::skipFailure(
            [&] { views.setPortLabel(QStringLiteral("PollExar: Too many Brixel nodes found!")); });
        netlib::skipFailure([&] {
            if (net) net->setPortList(QString());
        });
    } else {
        netlib::skipFailure([&] { views.setPortLabel(QStringLiteral("PollExar: err=") + ErrorStateStr()); });
    }
    netlib::skipFailure([&] { views.updateDriveStateEarly(); });
}

} // namespace halvane
