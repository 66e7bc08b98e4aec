#pragma once
// The values library's XML value writer: numbered local values that stand for
// cells of a document its owner keeps (the tuner presents its torque-gain table
// as numbers 301 to 336 through one). The writer asks its owner for the first
// value of a number when the value is first reached (InitializeValue) and tells
// it of every real change (BaseValueChanged1). When the owner refuses a change
// (an error code, or an error raised from its handler) the value goes back to
// what it was and the error is kept (lastErrorCode, lastErrorText); putting the
// old value back is not reported as a change.

#include "netlib/api/NetObject.h"

#include <QtCore/QMap>
#include <QtCore/QString>

namespace netlib {

class ValueObj;

class XmlValueWriter : public NetObject {
    Q_OBJECT
public:
    explicit XmlValueWriter(QObject* parent = nullptr);
    ~XmlValueWriter() override;
    QString typeName() const override { return QStringLiteral("XmlValueWriter"); }

    /// The value of number (stable per number); created, and initialised by the owner, on first use.
    ValueObj* Item(int number);
    bool hasItem(int number) const { return m_items.contains(number); }
    /// The last refusal of a change by the owner (0 and empty when none).
    int lastErrorCode() const { return m_lastErrorCode; }
    QString lastErrorText() const { return m_lastErrorText; }

signals:
    void BaseValueChanged1(netlib::ValueObj* valueObj, bool& processed, int& errCode, QString& errMsg);
    void InitializeValue(netlib::ValueObj* valueObj, bool& processed, double& initialValue);

private:
    void changed(ValueObj* v, double oldValue);

    QMap<int, ValueObj*> m_items;
    QMap<int, double> m_previous;
    bool m_reverting = false;
    int m_lastErrorCode = 0;
    QString m_lastErrorText;
};

} // namespace netlib
