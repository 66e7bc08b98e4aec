#pragma once
// The alert test both motor panels use to hold motion back: the bytes of the
// node's alert register (parameter 175), qualified by the power-alert fields of
// parameter 462 when the node has it.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace netlib {
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace panels {

/// Reads one named field of the power-alert value (parameter 462).
using PowerAlertField = std::function<long long(const QString& fieldName)>;

/// True when a set bit of the alert bytes forbids motion. Bytes are walked from
/// the lowest index; a zero byte is skipped. Byte 5 blocks only with bits other
/// than 1 and 2; byte 6 (bits 4 "AC Power Lost", 5 "AC Wiring Error") and byte 11
/// (bit 0 "Bus Below Operating Voltage") block only when powerField is given and
/// the matching field is not 0; any other non-zero byte blocks.
bool AlertBytesBlockMotion(const QByteArray& bytes, const PowerAlertField& powerField);

/// The motion test of a panel. alertReg is the alert register the panel holds
/// (the motor panel: its bound member; the tuning-mode panel: parameter 175 when
/// the node has it); with no node or no register the answer is False. Failures
/// of the node's calls reach the caller.
bool IsMotionBlocked(netlib::PhysDriveObj* node, netlib::ValueObj* alertReg);

/// The register to pass when a panel holds no member for it: the node's
/// parameter 175, or null when the node has none.
netlib::ValueObj* AlertRegisterOf(netlib::PhysDriveObj* node);

} // namespace panels
