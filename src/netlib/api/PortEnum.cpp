/*
 * Builds a list of serial ports with one entry per COM number, sorted by that number and read with
 * a 1-based index. A caller turns the class name into an identifier, loads with it, and then reads
 * the items. Each load empties the list first, so one that ends in an error text leaves no ports
 * behind.
 */
#include "netlib/api/PortEnum.h"

#include "netlib/api/OutsideError.h"
#include "platform/DeviceList.h"

#include <algorithm>

namespace netlib {

namespace {
constexpr std::int32_t kBadIndex = static_cast<std::int32_t>(0x80040000u + 9);
}

QString PortEnum::FindClassGuids(const QString& className, QStringList& list) const {
    list.clear();
    if (className.compare(QStringLiteral("Ports"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("No device class named \"%1\".").arg(className);
    list << kPortsClassGuid;
    return QStringLiteral("OK");
}

QString PortEnum::LoadDevices(const QString& guid, int& count) {
    count = 0;
    m_items.clear();
    if (guid.compare(kPortsClassGuid, Qt::CaseInsensitive) != 0)
        return QStringLiteral("Unknown device class %1.")
            .arg(guid.isEmpty() ? QStringLiteral("(none)") : guid);
    for (const platform::SerialDevice& dev : platform::DeviceList::devices()) {
        if (dev.comNumber <= 0) continue;
        // The first device seen with a COM number keeps it; a later one with the same number is
        // dropped together with its name.
        const bool listed = std::any_of(m_items.cbegin(), m_items.cend(), [&](const PortItem& item) {
            return item.PortNumber == dev.comNumber;
        });
        if (listed) continue; // one entry per COM number
        m_items.append({dev.friendlyName, dev.comNumber});
    }
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const PortItem& a, const PortItem& b) { return a.PortNumber < b.PortNumber; });
    count = static_cast<int>(m_items.size());
    return QStringLiteral("OK");
}

// With three ports loaded, 1 to 3 read elements 0 to 2, while 0 and 4 raise. The reference holds
// only until the next load.
const PortEnum::PortItem& PortEnum::Item(int i) const {
    if (i < 1 || i > m_items.size())
        throw OutsideError(kBadIndex, QStringLiteral("PortEnum:Item"),
                           QStringLiteral("Subscript out of range"));
    return m_items.at(i - 1);
}

} // namespace netlib
