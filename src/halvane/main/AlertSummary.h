#pragma once
// The message-log line that lists the alerts a node has latched: " Node ", the
// node's user ID, " Errors: " and "[number]: description" for each set field of
// its alert register (parameter 175), in the register's order. The attached
// node's line follows its register; E-Stop All writes one for every node it stops.

#include <QtCore/QString>

namespace netlib {
class ValueObj;
} // namespace netlib

/// The list of set fields of reg ("" when none is set or reg is null).

namespace halvane {

QString AlertSummaryOf(netlib::ValueObj* reg);
/// The line for a node with this user ID and a non-empty summary.
QString AlertSummaryLine(const QString& userId, const QString& summary);

} // namespace halvane
