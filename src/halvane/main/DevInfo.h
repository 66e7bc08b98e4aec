#pragma once
// Reading of the device list as free procedures, and the latency timer of FTDI
// USB-serial ports for the settings dialog's warning.
//
// The latency timer is the FTDI driver's own value: on this platform the file
// <system folder>/bus/usb-serial/devices/<device>/latency_timer of the port
// (milliseconds, as decimal text). The system folder is "/sys" unless
// setSystemFolder named another (tests).

#include <QtCore/QString>

namespace halvane::DevInfo {

/// Device properties that can be read.
inline constexpr int SPDRP_HARDWAREID = 1;
inline constexpr int SPDRP_FRIENDLYNAME = 12;

/// A property of the present serial device at index (0-based): its text,
/// "Empty string" when it is empty, "Property not found" for a property the
/// device list does not keep, and "Unavailable" past the end of the list.
QString GetDevProperty(int index, int property);

/// "" or the latency timer of the FTDI port with that COM number followed by
/// " ms", when it is not 1 ms.
QString FtdiLatencyText(int comNum);

// Our own helpers.
/// Where the system's device folders are ("/sys"; "" restores it).
void setSystemFolder(const QString& folder);
QString systemFolder();

} // namespace halvane::DevInfo
