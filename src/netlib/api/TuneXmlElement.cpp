/*
 * Keeps named texts in a list and matches them without their prefix, so that numbers set through
 * setAttribute and texts set directly follow one replace-or-append rule.
 */
#include "netlib/api/TuneXmlElement.h"

#include "netlib/api/NetErrors.h"
#include "netlib/api/OutsideError.h"

namespace netlib {

namespace {

// Cuts at the first colon: "p:Kv" gives "Kv", and a name without a colon comes back whole.
QString baseOf(const QString& name) {
    const int colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

} // namespace

QString TuneXmlElement::attributeBaseName(int index) const {
    if (index < 0 || index >= m_attributes.size())
        throw OutsideError(NetErrors::InvalidArgument, QStringLiteral("TuneXmlElement:attributes"),
                           QStringLiteral("The tuning element has no attribute %1").arg(index));
    return baseOf(m_attributes.at(index).first);
}

QString TuneXmlElement::getAttribute(const QString& baseName) const {
    for (const auto& a : m_attributes)
        if (baseOf(a.first) == baseName) return a.second;
    return {};
}

bool TuneXmlElement::hasAttribute(const QString& baseName) const {
    for (const auto& a : m_attributes)
        if (baseOf(a.first) == baseName) return true;
    return false;
}

void TuneXmlElement::setAttribute(const QString& baseName, double value) {
    setAttributeText(baseName, numberText(value));
}

void TuneXmlElement::setAttributeText(const QString& name, const QString& text) {
    for (auto& a : m_attributes) {
        // Both names are reduced, so writing "p:Kv" replaces the text of a stored "Kv". The entry
        // keeps its stored name and its place in the order.
        if (baseOf(a.first) == baseOf(name)) {
            a.second = text;
            return;
        }
    }
    m_attributes.append({name, text});
}

QString TuneXmlElement::numberText(double value) {
    return QString::number(value, 'g', 15);
}

} // namespace netlib
