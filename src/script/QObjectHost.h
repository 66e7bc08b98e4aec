#pragma once
// A QObject shown to scripts: its Q_PROPERTY members are properties, its Q_INVOKABLE
// methods are methods (overloads chosen by argument count, so default arguments
// give optional ones; a non-const reference parameter is written back to the
// script's variable). Class info "DefaultMember" names the member obj(args) means,
// "Enumerate" a method returning a QVariantList for For Each. Names ignore case.
// An indexed property write obj.Name(i) = v calls setName(i, v).
// The wrapper holds a QPointer: a deleted object raises "Object no longer exists".

#include "script/HostObject.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariant>

namespace script {

class QObjectHost : public HostObject {
public:
    /// Wraps object; with owned the wrapper deletes it when the last script reference goes.
    explicit QObjectHost(QObject* object, bool owned = false);
    ~QObjectHost() override;

    static Value wrap(QObject* object, bool owned = false);
    static QVariant toVariant(const Value& v);
    static Value fromVariant(const QVariant& v);

    QObject* object() const { return m_object; }
    QString typeName() const override;
    bool hasMember(const QString& name) const override;
    Value get(const QString& name, QList<Value>& args) override;
    void set(const QString& name, const QList<Value>& args, const Value& value) override;
    bool enumerate(QList<Value>& items) override;
    bool defaultValue(Value& out) override;
    const void* identity() const override { return m_object.data(); }

private:
    QObject& live() const;
    QString resolveName(const QString& name) const;
    bool invoke(const QString& name, QList<Value>& args, Value& result, bool mustExist);

    QPointer<QObject> m_object;
    bool m_owned;
};

} // namespace script
