/*
 * Looks up the serial devices the platform lists, to give one device's property text or the
 * latency timer of an FTDI port. Each lookup takes the device list anew and keeps nothing of it.
 * The one shared state is the sysfs root, which the latency read goes through and setSystemFolder
 * can replace.
 */
#include "halvane/main/DevInfo.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "platform/DeviceList.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {
constexpr int kTraceMask = 0x2000;
constexpr int kFtdiVendorId = 0x0403;
const QString kUnavailable = QStringLiteral("Unavailable");

QString g_systemFolder;

bool isFtdi(const platform::SerialDevice& d) {
    return d.vendorId == kFtdiVendorId || d.hardwareId.startsWith(QLatin1String("FTDIBUS"));
}

/// The latency timer of a port in milliseconds, or -1 when it cannot be read.
int readLatency(const platform::SerialDevice& d) {
    // The last path section names the sysfs directory: /dev/ttyUSB0 gives ttyUSB0.
    const QString name = d.deviceName.section(QLatin1Char('/'), -1);
    if (name.isEmpty()) return -1;
    QFile f(QDir(halvane::DevInfo::systemFolder())
                .filePath(QStringLiteral("bus/usb-serial/devices/%1/latency_timer").arg(name)));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    bool ok = false;
    const int ms = QString::fromLatin1(f.readAll()).trimmed().toInt(&ok);
    return ok ? ms : -1;
}
} // namespace

namespace halvane::DevInfo {

void setSystemFolder(const QString& folder) {
    g_systemFolder = folder;
}
QString systemFolder() {
    return g_systemFolder.isEmpty() ? QStringLiteral("/sys") : g_systemFolder;
}

QString GetDevProperty(int index, int property) {
    const auto devices = platform::DeviceList::devices();
    if (index < 0 || index >= devices.size()) return kUnavailable;
    const auto& d = devices[index];
    QString text;
    switch (property) {
    case SPDRP_HARDWAREID:
        text = d.hardwareId;
        break;
    case SPDRP_FRIENDLYNAME:
        text = d.friendlyName;
        break;
    default:
        return QStringLiteral("Property not found");
    }
    // A listed device without this text is thus told apart from an index out of range, which gives
    // kUnavailable.
    return text.isEmpty() ? QStringLiteral("Empty string") : text;
}

QString FtdiLatencyText(int comNum) {
    const auto devices = platform::DeviceList::devices();
    bool anyFtdi = false;
    for (const auto& d : devices) {
        halvane::DebuggingFlags::DebugTrace(QStringLiteral("Device found: ") + d.hardwareId, kTraceMask);
        if (isFtdi(d)) {
            // The search ends at the first FTDI device, so devices after it are not traced.
            anyFtdi = true;
            break;
        }
    }
    if (!anyFtdi) return {};
    QString result;
    for (const auto& d : devices) {
        if (d.comNumber != comNum || !isFtdi(d)) continue;
        const int ms = readLatency(d);
        // An unreadable timer (-1) and 1 ms both leave result as it was; 16 gives "16 ms", and 0
        // gives "0 ms".
        if (ms >= 0 && ms != 1) result = QStringLiteral("%1 ms").arg(ms);
    }
    return result;
}

} // namespace halvane::DevInfo
