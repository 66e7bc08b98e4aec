#pragma once
// The element of the tuning document whose attributes hold the saved tuning
// values, in document order. A caller reads the attribute count and each
// attribute's base name and sets attributes by base name from a number; the
// element keeps the text form of the number.

#include "netlib/api/NetObject.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

namespace netlib {

class TuneXmlElement : public NetObject {
    Q_OBJECT
public:
    using NetObject::NetObject;
    QString typeName() const override { return QStringLiteral("IXMLDOMElement"); }

    int attributeCount() const { return static_cast<int>(m_attributes.size()); }
    /// Base name (the name without a prefix) of attribute index (from 0); raises for a missing index.
    QString attributeBaseName(int index) const;
    /// Text of the attribute with that base name; empty when there is none.
    QString getAttribute(const QString& baseName) const;
    bool hasAttribute(const QString& baseName) const;
    /// Sets (or adds) the attribute to the text form of value.
    void setAttribute(const QString& baseName, double value);

    // Document side.
    const QList<QPair<QString, QString>>& attributes() const { return m_attributes; }
    void setAttributeText(const QString& name, const QString& text);
    void clear() { m_attributes.clear(); }

    /// The text form of a number in the document: up to 15 significant digits, no exponent for
    /// ordinary gains ("12.5", "40000", "0.12").
    static QString numberText(double value);

private:
    QList<QPair<QString, QString>> m_attributes; // (name as stored, text)
};

} // namespace netlib
