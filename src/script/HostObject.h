#pragma once
// The face an outside object shows a script: properties read and written with
// optional index arguments, methods whose arguments may be written back (by
// reference), and the items a For Each walks. Names compare case-insensitively;
// the empty name is the object's default member (obj(1) is obj.<default>(1)).

#include "script/Value.h"

#include <QtCore/QList>
#include <QtCore/QString>

namespace script {

class HostObject {
public:
    virtual ~HostObject() = default;
    /// Name of the object's type, as error texts show it.
    virtual QString typeName() const = 0;
    virtual bool hasMember(const QString& name) const = 0;
    /// Property read, or the result of a method used in an expression.
    virtual Value get(const QString& name, QList<Value>& args) = 0;
    virtual void set(const QString& name, const QList<Value>& args, const Value& value) = 0;
    /// A method used as a statement; by default the same as get.
    virtual Value call(const QString& name, QList<Value>& args) { return get(name, args); }
    /// The items of a collection; false when the object is not one.
    virtual bool enumerate(QList<Value>& items) { return false; }
    /// The value of the default member when the object is used as a number or text
    /// (x = obj.Value reads obj.Value.DblValue); false when it has none.
    virtual bool defaultValue(Value& out) { return false; }
    /// What "Is" compares: two wrappers of one object are the same object.
    virtual const void* identity() const { return this; }

protected:
    [[noreturn]] void noMember(const QString& name) const;
};

} // namespace script
