/*
 * Merges the serial ports found on the computer, or a scripted list in their place, with the
 * simulated adapters into one list of SerialDevice entries. The two stored lists and the switch
 * between real and scripted ports live in one State for the whole process. It has no lock, so
 * calls that use it must not overlap between threads. The COM number is the key throughout:
 * plugging replaces the entry that holds it, and find searches by it.
 */
#include "platform/DeviceList.h"

#include <QtCore/QRegularExpression>
#include <QtSerialPort/QSerialPortInfo>

#include <algorithm>

namespace platform {

namespace {

struct State {
    QList<SerialDevice> virtualDevices;
    QList<SerialDevice> scripted;
    bool isScripted = false;
};

State& state() {
    static State s;
    return s;
}

// An empty description with number 20 gives "Serial Port (COM20)".
QString withCom(const QString& name, int com) {
    return QStringLiteral("%1 (COM%2)").arg(name.isEmpty() ? QStringLiteral("Serial Port") : name).arg(com);
}

} // namespace

QList<SerialDevice> DeviceList::systemPorts() {
    QList<SerialDevice> list;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice d;
        d.deviceName = info.portName();
        d.comNumber = DeviceList::comNumberOf(d.deviceName);
        d.friendlyName = withCom(info.description(), d.comNumber);
        // Unless both ids are known, they stay 0 and hardwareId stays empty.
        if (info.hasVendorIdentifier() && info.hasProductIdentifier()) {
            d.vendorId = info.vendorIdentifier();
            d.productId = info.productIdentifier();
            d.hardwareId = DeviceList::hardwareIdOf(d.vendorId, d.productId, info.serialNumber());
        }
        list.append(d);
    }
    return list;
}

int DeviceList::comNumberOf(const QString& deviceName) {
    static const QRegularExpression com(QStringLiteral("^COM(\\d+)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tty(QStringLiteral("tty(S|USB|ACM)(\\d+)$"));
    // The folder part is dropped first: "/dev/ttyUSB0" becomes "ttyUSB0", which the second pattern
    // turns into 20 + 0 = 20.
    const QString name = deviceName.section(u'/', -1);
    if (const auto m = com.match(name); m.hasMatch()) return m.captured(1).toInt();
    if (const auto m = tty.match(name); m.hasMatch()) {
        const int n = m.captured(2).toInt();
        const QString kind = m.captured(1);
        if (kind == QStringLiteral("S")) return 100 + n;
        if (kind == QStringLiteral("USB")) return 20 + n;
        return 40 + n;
    }
    // The fallback stays within 200 to 249. For "rfcomm0" the character codes add up to 692, 692 %
    // 50 is 42, and the number is 242.
    int sum = 0;
    for (const QChar c : name)
        sum += c.unicode();
    return 200 + sum % 50;
}

QString DeviceList::hardwareIdOf(int vendorId, int productId, const QString& serial) {
    // Each id is padded to four hex digits: product 513 is 0x201 and appears as "0201". The digits
    // come out in lower case, so toUpper at the end covers them as well as the serial number.
    QString id = QStringLiteral("USB\\VID_%1&PID_%2")
                     .arg(vendorId, 4, 16, QLatin1Char('0'))
                     .arg(productId, 4, 16, QLatin1Char('0'));
    if (!serial.isEmpty()) id += u'\\' + serial;
    return id.toUpper();
}

QList<SerialDevice> DeviceList::devices() {
    // While scripted, the slow system scan is skipped; the empty list passed instead is ignored by
    // the overload.
    return devices(state().isScripted ? QList<SerialDevice>() : systemPorts());
}

QList<SerialDevice> DeviceList::devices(const QList<SerialDevice>& scannedSystemPorts) {
    QList<SerialDevice> list = state().isScripted ? state().scripted : scannedSystemPorts;
    list += state().virtualDevices;
    return list;
}

bool DeviceList::find(int comNumber, SerialDevice* out) {
    // Virtual devices go first, the reverse of devices(), so a simulated adapter wins over a real
    // port with the same number. When nothing matches, out is left untouched.
    QList<SerialDevice> list = state().virtualDevices;
    list += state().isScripted ? state().scripted : systemPorts();
    for (const SerialDevice& d : list) {
        if (d.comNumber == comNumber) {
            if (out) *out = d;
            return true;
        }
    }
    return false;
}

void DeviceList::plugVirtual(int comNumber, int productId, const QString& description) {
    // Removing the old entry first keeps at most one virtual device per number; plug does the same
    // for the scripted list.
    unplugVirtual(comNumber);
    SerialDevice d;
    d.deviceName = QStringLiteral("sim:COM%1").arg(comNumber);
    d.comNumber = comNumber;
    d.friendlyName = withCom(description, comNumber);
    d.vendorId = MakerVendorId;
    d.productId = productId;
    d.hardwareId = hardwareIdOf(MakerVendorId, productId, QStringLiteral("SIM%1").arg(comNumber));
    d.isVirtual = true;
    state().virtualDevices.append(d);
}

void DeviceList::unplugVirtual(int comNumber) {
    auto& v = state().virtualDevices;
    v.erase(
        std::remove_if(v.begin(), v.end(), [&](const SerialDevice& d) { return d.comNumber == comNumber; }),
        v.end());
}

bool DeviceList::isVirtualPresent(int comNumber) {
    const auto& v = state().virtualDevices;
    return std::any_of(v.begin(), v.end(), [&](const SerialDevice& d) { return d.comNumber == comNumber; });
}

void DeviceList::setScripted(bool on) {
    // The scripted list survives switching off and is used again when scripting is turned back on;
    // clearScripted empties it without changing the switch.
    state().isScripted = on;
}

bool DeviceList::isScripted() {
    return state().isScripted;
}

void DeviceList::plug(const SerialDevice& device) {
    unplug(device.comNumber);
    state().scripted.append(device);
}

void DeviceList::unplug(int comNumber) {
    auto& v = state().scripted;
    v.erase(
        std::remove_if(v.begin(), v.end(), [&](const SerialDevice& d) { return d.comNumber == comNumber; }),
        v.end());
}

void DeviceList::clearScripted() {
    state().scripted.clear();
}

} // namespace platform
