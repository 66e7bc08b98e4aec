/*
 * Stores a baud rate, an on/off switch and a port number for a serial channel; the setters just
 * assign, with no range check and no change signal, and nothing here opens or configures a port.
 */
#pragma once
// A serial channel object of the serial-channel library (settings only).

#include "netlib/api/NetObject.h"

namespace netlib {

class ISerialChannel : public NetObject {
    Q_OBJECT
public:
    explicit ISerialChannel(QObject* parent = nullptr) : NetObject(parent) {}
    QString typeName() const override { return QStringLiteral("ISerialChannel"); }

    int BaudRate() const { return m_baud; }
    void setBaudRate(int baud) { m_baud = baud; }
    bool ChannelSwitch() const { return m_switch; }
    void setChannelSwitch(bool on) { m_switch = on; }
    int ComPortNumber() const { return m_port; }
    void setComPortNumber(int port) { m_port = port; }

private:
    int m_baud = 115200;
    bool m_switch = false;
    int m_port = 0;
};

} // namespace netlib
