#pragma once
// The text of the status legend: the alerts latched in a node's alert register
// and the scope panel's latest move problem, composed for the window's text box.

#include <QtCore/QList>
#include <QtCore/QString>

namespace netlib {
class FieldObj;
class ValueObj;
} // namespace netlib

namespace halvane {

namespace StatusLegendText {

/// The latched fields of reg (value not 0), in the register's field order; empty
/// without a register.
QList<const netlib::FieldObj*> latchedFields(const netlib::ValueObj* reg);
/// "[" bit "]: " description of every latched field of reg, in the register's
/// field order, joined by ", "; empty without a register or without latched alerts.
QString latchedAlerts(const netlib::ValueObj* reg);
/// "Move Problem: " and the message, or empty for an empty message.
QString moveProblem(const QString& message);
/// What the text box shows: both parts separated by one empty line, the one part
/// there is, or "<No exception conditions present>".
QString compose(const QString& latched, const QString& problem);

} // namespace StatusLegendText

} // namespace halvane
