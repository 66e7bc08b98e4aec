/*
 * Labels a setting by its description, else its parameter name, else its number alone.
 */
#include "netlib/api/SettingName.h"

#include "netlib/api/ValueObj.h"

namespace netlib::SettingName {

QString of(const ValueObj& v) {
    const QString number = QStringLiteral("P%1").arg(v.Number());
    const QString name = !v.Description().isEmpty() ? v.Description() : v.ParamName();
    if (name.isEmpty()) return number;
    // The number joins an existing closing bracket: "Velocity Gain (Kv)" with number 1 becomes
    // "Velocity Gain (Kv, P1)".
    if (name.endsWith(u')')) return name.chopped(1) + QStringLiteral(", ") + number + u')';
    return QStringLiteral("%1 (%2)").arg(name, number);
}

} // namespace netlib::SettingName
