#pragma once
// What the "Shutdown Tool" window shows: the rich text of the alerts latched in
// a node's alert register, each as a bold bulleted name over an indented italic
// explanation, and the state of its "User Error" light.

#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>
#include <utility>

namespace netlib {
class FieldObj;
class ValueObj;
} // namespace netlib

namespace halvane::ShutdownsText {

/// A description split at its last "-": the name before it (kept as it is, so a
/// hyphen inside the name stays and a blank before the "-" is kept) and the
/// explanation after it without leading and trailing blanks. Without a "-" the
/// whole description is the name and the explanation is empty.
std::pair<QString, QString> splitDescription(const QString& description);

/// The descriptions of the latched fields of reg (value not 0), in the register's
/// field order; empty without a register.
QStringList latchedDescriptions(const netlib::ValueObj* reg);

/// The whole RTF text of the alert box for these latched descriptions: the
/// "Current Alerts" heading, one bold bullet line and one italic line per alert,
/// and the "Alert History" heading.
QString alertsRtf(const QStringList& latched);

/// The "User Error" light: on while alerts are latched and the node reports no
/// hardware failure. hwFailure is the value of the node's "HW Failure" field, or
/// empty when the node has no such field (the light then follows the alerts alone).
bool userErrorLight(int latchedCount, std::optional<long long> hwFailure);

/// The alert box in twips for a window whose inside is innerWidth x innerHeight
/// twips: 120 from the left, 540 from the top, 120 from the right and the bottom
/// (never negative).
QRect alertBoxTwips(int innerWidth, int innerHeight);

/// The smallest outer width and height of the window, in twips.
constexpr int kMinimumTwips = 800;

} // namespace halvane::ShutdownsText
