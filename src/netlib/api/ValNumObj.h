#pragma once
// A list item of the values library: a number with a name (monitor variables,
// trigger sources, field choices, generator types, parameter groups...).

#include "netlib/api/NetObject.h"

#include <QtCore/QPointer>

namespace netlib {

class ValueObj;

class ValNumObj : public NetObject {
    Q_OBJECT
public:
    explicit ValNumObj(QObject* parent = nullptr);
    ValNumObj(int number, const QString& name, QObject* parent = nullptr);
    QString typeName() const override { return QStringLiteral("ValNumObj"); }

    int ItemNumber() const { return m_number; }
    int NumVal() const { return m_number; }
    void setItemNumber(int n) { m_number = n; }
    void setNumVal(int n) { m_number = n; }

    QString ItemName() const { return m_name; }
    void setItemName(const QString& name) { m_name = name; }

    bool Offered() const { return m_offered; }
    bool ItemAvailable() const { return m_offered; }
    void setOffered(bool on) { m_offered = on; }
    void setItemAvailable(bool on) { m_offered = on; }

    ValueObj* ValueRef() const { return m_valueRef; }
    void setValueRef(ValueObj* v);

    /// Sort key text; the item name unless set otherwise.
    QString StrVal() const { return m_strVal.isNull() ? m_name : m_strVal; }
    void setStrVal(const QString& s) { m_strVal = s; }

    bool SharedFlag() const { return m_shared; }
    void setSharedFlag(bool on) { m_shared = on; }

private:
    int m_number = 0;
    QString m_name;
    QString m_strVal;
    bool m_offered = true;
    bool m_shared = false;
    QPointer<ValueObj> m_valueRef;
};

} // namespace netlib
