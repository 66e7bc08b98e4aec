#pragma once
// A node's setting as the windows and messages name it: the parameter's description with its
// number, "Velocity Gain (Kv, P1)", "Tracking Error Limit (P23)"; its number alone ("P1") when it
// has neither description nor name.

#include <QtCore/QString>

namespace netlib {

class ValueObj;

namespace SettingName {

QString of(const ValueObj& v);

} // namespace SettingName

} // namespace netlib
