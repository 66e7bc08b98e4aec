/*
 * Builds the legend's single string in stages: the register is filtered to its non-zero fields,
 * those are formatted and joined, and compose puts the result ahead of the prefixed move problem.
 */
#include "halvane/status/StatusLegendText.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/ValueObj.h"

namespace halvane::StatusLegendText {

QList<const netlib::FieldObj*> latchedFields(const netlib::ValueObj* reg) {
    QList<const netlib::FieldObj*> out;
    if (!reg) return out;
    for (const netlib::FieldObj* f : reg->Fields())
        if (f && f->FieldVal() != 0) out << f;
    return out;
}

QString latchedAlerts(const netlib::ValueObj* reg) {
    QString text;
    for (const netlib::FieldObj* f : latchedFields(reg)) {
        if (!text.isEmpty()) text += QStringLiteral(", ");
        // Bit 3 described as "Bus Low" gives "[3]: Bus Low"; the separator is added beforehand
        // when the text already has an entry, so none trails.
        text += QStringLiteral("[%1]: %2").arg(f->BitPosition()).arg(f->FieldDescription());
    }
    return text;
}

QString moveProblem(const QString& message) {
    return message.isEmpty() ? QString() : QStringLiteral("Move Problem: ") + message;
}

QString compose(const QString& latched, const QString& problem) {
    if (!latched.isEmpty() && !problem.isEmpty()) return latched + QStringLiteral("\r\n\r\n") + problem;
    if (!latched.isEmpty()) return latched;
    if (!problem.isEmpty()) return problem;
    return QStringLiteral("<No exception conditions present>");
}

} // namespace halvane::StatusLegendText
