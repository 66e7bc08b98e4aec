#pragma once
// The list of the system's COM ports that the settings dialog offers: one item
// per present serial port of the device list, with the text shown for it and
// its COM number, in ascending COM-number order.
//
// Use: FindClassGuids("Ports", list), then LoadDevices(list[0], count); both
// return "OK" on success and an error text otherwise. Count and Item(i)
// (1-based) then give the ports.

#include "netlib/api/NetObject.h"

#include <QtCore/QList>
#include <QtCore/QStringList>

namespace netlib {

class PortEnum : public NetObject {
    Q_OBJECT
public:
    struct PortItem {
        QString DisplayText; ///< the device's friendly name, e.g. "Vyq Hub (COM3)"
        int PortNumber = 0;  ///< its COM number
    };

    /// The class identifier of the serial-port device class.
    static inline const QString kPortsClassGuid = QStringLiteral("{4D36E978-E325-11CE-BFC1-08002BE10318}");

    explicit PortEnum(QObject* parent = nullptr) : NetObject(parent) {}
    QString typeName() const override { return QStringLiteral("PortEnum"); }

    /// The class identifiers of a device class name ("Ports" is the one known).
    QString FindClassGuids(const QString& className, QStringList& list) const;
    /// Lists the present devices of the class guid; count := the number listed.
    QString LoadDevices(const QString& guid, int& count);

    int Count() const { return static_cast<int>(m_items.size()); }
    /// Item i, 1-based; raises an OutsideError outside 1..Count.
    const PortItem& Item(int i) const;

private:
    QList<PortItem> m_items;
};

} // namespace netlib
