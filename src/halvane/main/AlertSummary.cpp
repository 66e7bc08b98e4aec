/*
 * Builds the text of a node's latched alerts from its register's fields, and the log line around
 * it.
 */
#include "halvane/main/AlertSummary.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane {

QString AlertSummaryOf(netlib::ValueObj* reg) {
    QString summary;
    if (!reg) return summary;
    for (netlib::FieldObj* f : reg->Fields()) {
        // Null entries are skipped like zero fields, so the separator depends on what summary
        // already holds, not on list position.
        if (!f || f->FieldVal() == 0) continue;
        if (!summary.isEmpty()) summary += QStringLiteral(", ");
        summary += QStringLiteral("[%1]: %2").arg(f->FieldNumber()).arg(f->FieldDescription());
    }
    return summary;
}

QString AlertSummaryLine(const QString& userId, const QString& summary) {
    return QStringLiteral(" Node ") + userId + QStringLiteral(" Errors: ") + summary;
}

} // namespace halvane
