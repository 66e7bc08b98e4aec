/*
 * Lets a script read, write, call and loop over a QObject through Qt's meta-object system,
 * matching names without regard to case. A request resolves an empty name to the class's
 * DefaultMember, makes sure the object still exists and looks the name up in a member table built
 * once per class. Reads and writes use a property where one fits and otherwise go to invoke, which
 * picks a method, converts the arguments and calls it. toVariant and fromVariant carry the values
 * across, and standard exceptions thrown by the object turn into script errors.
 */
#include "script/QObjectHost.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QMetaProperty>
#include <QtCore/QVariantList>

#include <vector>

namespace script {

namespace {

/// Members of one class by lower-case name: the property index and the method indices.
struct MemberTable {
    QHash<QString, int> properties;
    // A name maps to several indices when the method is overloaded; invoke chooses among them by
    // parameter count.
    QHash<QString, QList<int>> methods;
    // Lower-case name to declared spelling, for error messages. Where a property and a method
    // share a key, the method's spelling stays, as it is inserted last.
    QHash<QString, QString> spelling;
};

const MemberTable& membersOf(const QMetaObject* mo) {
    // Keyed by class, not by object, so only members declared to moc are found; dynamic properties
    // set on one instance are not.
    static QHash<const QMetaObject*, MemberTable> cache;
    auto it = cache.find(mo);
    if (it != cache.end())
        return *it;
    MemberTable t;
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        const QString k = QString::fromLatin1(p.name()).toLower();
        if (k == QLatin1String("objectname"))
            continue;
        // Inherited properties have the lower indices, so a property that a derived class declares
        // again replaces the inherited one here.
        t.properties.insert(k, i);
        t.spelling.insert(k, QString::fromLatin1(p.name()));
    }
    // Method indices count from the base class up, so starting at QObject's own count leaves out
    // its methods, such as deleteLater. For QObject itself the offset is 0 and the loop takes them
    // all.
    for (int i = mo->methodOffset() > 0 ? QObject::staticMetaObject.methodCount() : 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Method && m.methodType() != QMetaMethod::Slot)
            continue;
        if (m.access() != QMetaMethod::Public)
            continue;
        const QString k = QString::fromLatin1(m.name()).toLower();
        t.methods[k].append(i);
        t.spelling.insert(k, QString::fromLatin1(m.name()));
    }
    return *cache.insert(mo, std::move(t));
}

ScriptError gone() { return ScriptError(Err::ObjectNotSet, QStringLiteral("Object no longer exists")); }

/// Runs a call into the object; a failure of its own becomes a script error (Err::ObjectFailed) with its text.
template <class F> auto guarded(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const ScriptError&) {
        // Passed on unchanged, so that a script error raised inside the call keeps its own code
        // instead of becoming ObjectFailed below.
        throw;
    } catch (const std::exception& e) {
        throw ScriptError(Err::ObjectFailed, QString::fromUtf8(e.what()));
    }
}

} // namespace

QObjectHost::QObjectHost(QObject* object, bool owned) : m_object(object), m_owned(owned) {}

QObjectHost::~QObjectHost() {
    if (m_owned && m_object)
        delete m_object.data();
}

// A null pointer becomes Nothing rather than a host without an object. Each call makes a new host,
// so wrapping one object twice gives two separate hosts.
Value QObjectHost::wrap(QObject* object, bool owned) {
    if (!object)
        return Value::nothing();
    return Value(std::static_pointer_cast<HostObject>(std::make_shared<QObjectHost>(object, owned)));
}

QObject& QObjectHost::live() const {
    if (!m_object)
        throw gone();
    return *m_object;
}

// Keeps the part after the last "::", so "app::Sheet" gives "Sheet". Unlike live(), it does not
// raise when the object is gone.
QString QObjectHost::typeName() const {
    return m_object ? QString::fromLatin1(m_object->metaObject()->className()).section(QStringLiteral("::"), -1)
                    : QStringLiteral("Nothing");
}

QString QObjectHost::resolveName(const QString& name) const {
    if (!name.isEmpty())
        return name;
    const QMetaObject* mo = live().metaObject();
    // The lookup includes class info inherited from base classes. Without a DefaultMember the name
    // stays empty, matches no table entry, and get reports it as "(default)".
    const int ci = mo->indexOfClassInfo("DefaultMember");
    return ci >= 0 ? QString::fromLatin1(mo->classInfo(ci).value()) : QString();
}

bool QObjectHost::hasMember(const QString& name) const {
    if (!m_object)
        return false;
    const MemberTable& t = membersOf(m_object->metaObject());
    const QString k = name.toLower();
    return t.properties.contains(k) || t.methods.contains(k);
}

QVariant QObjectHost::toVariant(const Value& v) {
    switch (v.type()) {
    case Value::Type::Empty: return QVariant();
    case Value::Type::Boolean: return QVariant(v.rawBool());
    case Value::Type::Long: return QVariant(v.rawLong());
    case Value::Type::Double: return QVariant(v.rawDouble());
    case Value::Type::String: return QVariant(v.rawString());
    case Value::Type::Object: {
        // Nothing, or an object of another kind of host, is passed as a null QObject pointer.
        auto* h = dynamic_cast<QObjectHost*>(v.objectRef().get());
        return QVariant::fromValue(h ? h->object() : static_cast<QObject*>(nullptr));
    }
    case Value::Type::Array: {
        QVariantList l;
        // Only the items are carried over, nested arrays by recursion; the array's bounds are not.
        for (const Value& x : v.arrayRef()->items)
            l.append(toVariant(x));
        return l;
    }
    }
    return QVariant();
}

Value QObjectHost::fromVariant(const QVariant& v) {
    if (!v.isValid())
        return Value();
    const QMetaType t = v.metaType();
    // Tested by flag before the switch, because each QObject subclass pointer has a type id of its
    // own that no case could list.
    if (t.flags() & QMetaType::PointerToQObject)
        return wrap(v.value<QObject*>());
    switch (t.id()) {
    case QMetaType::Bool: return Value(v.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return Value(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return Value(v.toDouble());
    case QMetaType::QString: return Value(v.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QVector<Value> items;
        for (const QVariant& x : v.toList())
            items.append(fromVariant(x));
        return Value(ArrayData::fromList(items));
    }
    default: break;
    }
    // Other types with a string form, such as QUrl, reach the script as text; the rest raise a
    // type mismatch.
    if (v.canConvert<QString>())
        return Value(v.toString());
    throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: a value of type %1").arg(QLatin1String(t.name())));
}

// Returns false only when no method has this name and mustExist is off. A method that exists but
// takes another number of arguments raises an error, so callers do not go on to their fallback
// then.
bool QObjectHost::invoke(const QString& name, QList<Value>& args, Value& result, bool mustExist) {
    QObject& obj = live();
    const MemberTable& t = membersOf(obj.metaObject());
    const auto it = t.methods.find(name.toLower());
    if (it == t.methods.end()) {
        if (mustExist)
            noMember(name);
        return false;
    }
    QMetaMethod method;
    for (int index : *it) {
        const QMetaMethod m = obj.metaObject()->method(index);
        // The first overload with the right count wins; argument types play no part. moc lists a
        // method with default arguments once per allowed count, so f(int a, int b = 2) is found
        // with one argument or two.
        if (m.parameterCount() == args.size()) {
            method = m;
            break;
        }
    }
    if (!method.isValid())
        throw ScriptError(Err::WrongArgs, QStringLiteral("Wrong number of arguments: %1.%2 given %3")
                                              .arg(typeName(), t.spelling.value(name.toLower())).arg(args.size()));
    const int n = method.parameterCount();
    // Slot 0 is for the return value and argument i sits in slot i + 1, the layout qt_metacall
    // expects. Both vectors get their full size here because argv points into storage, which must
    // not move afterwards.
    std::vector<QVariant> storage(size_t(n) + 1);
    std::vector<void*> argv(size_t(n) + 1, nullptr);
    std::vector<bool> byRef(size_t(n), false);
    for (int i = 0; i < n; ++i) {
        QByteArray typeName = method.parameterTypeName(i);
        if (typeName.endsWith('&')) {
            // A parameter declared "int&" is marked for copying back and looked up as "int"; a
            // const reference is only stripped to its type.
            byRef[size_t(i)] = !typeName.startsWith("const ");
            typeName.chop(1);
            if (typeName.startsWith("const "))
                typeName.remove(0, 6);
        }
        const QMetaType mt = QMetaType::fromName(typeName);
        if (!mt.isValid())
            throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: parameter type %1").arg(QLatin1String(typeName)));
        QVariant v = mt.id() == QMetaType::QVariant ? QVariant::fromValue(toVariant(args[i])) : toVariant(args[i]);
        if (mt.id() != QMetaType::QVariant) {
            // An Empty argument becomes the parameter type's default value, for example 0 for an
            // int, and then needs no conversion.
            if (!v.isValid())
                v = QVariant(mt);
            if (v.metaType() != mt) {
                if (mt.id() == QMetaType::Int || mt.id() == QMetaType::LongLong) // whole numbers round half to even
                    v = QVariant(args[i].toLong());
                if (!v.convert(mt))
                    throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: argument %1 of %2").arg(i + 1).arg(name));
            }
        }
        storage[size_t(i) + 1] = std::move(v);
        argv[size_t(i) + 1] = storage[size_t(i) + 1].data();
    }
    // For a void method argv[0] stays null, which is also how the end of this method knows that
    // there is no result to convert.
    const QMetaType rt = method.returnMetaType();
    if (rt.isValid() && rt.id() != QMetaType::Void) {
        storage[0] = QVariant(rt);
        argv[0] = storage[0].data();
    }
    // The method may delete its own object. The guard notices, and the call then ends in an error
    // before any argument or result is handed back.
    QPointer<QObject> guard(&obj);
    guarded([&] { return obj.qt_metacall(QMetaObject::InvokeMetaMethod, method.methodIndex(), argv.data()); });
    if (!guard)
        throw gone();
    // args is the caller's list, so what the method wrote to its reference parameters replaces the
    // values there.
    for (int i = 0; i < n; ++i)
        if (byRef[size_t(i)])
            args[i] = fromVariant(storage[size_t(i) + 1]);
    result = argv[0] ? fromVariant(storage[0]) : Value();
    return true;
}

Value QObjectHost::get(const QString& rawName, QList<Value>& args) {
    const QString name = resolveName(rawName);
    QObject& obj = live();
    const MemberTable& t = membersOf(obj.metaObject());
    const QString k = name.toLower();
    // Without arguments a property comes before a method of the same name. With arguments the
    // method is tried first, and the property's value is indexed only if there is no such method.
    if (args.isEmpty()) {
        const auto p = t.properties.find(k);
        if (p != t.properties.end())
            return fromVariant(guarded([&] { return obj.metaObject()->property(*p).read(&obj); }));
    }
    Value result;
    if (invoke(name, args, result, false))
        return result;
    if (t.properties.contains(k)) {
        // a property used with an index: index its value
        QList<Value> none;
        // Recurses once at most: with no arguments, the property branch above returns straight
        // away.
        const Value v = get(name, none);
        if (v.isArray()) {
            QVector<qint64> idx;
            for (const Value& a : args)
                idx.append(a.toLong());
            return v.arrayRef()->at(idx);
        }
        // An object value hands the arguments to its own default member, so x.Items(2) asks the
        // object in Items for its default with argument 2.
        if (v.isObject())
            return v.toObject().get(QString(), args);
    }
    // Must not come back, since there is no value to return after it.
    noMember(name.isEmpty() ? QStringLiteral("(default)") : name);
}

void QObjectHost::set(const QString& rawName, const QList<Value>& args, const Value& value) {
    const QString name = resolveName(rawName);
    QObject& obj = live();
    const MemberTable& t = membersOf(obj.metaObject());
    const QString k = name.toLower();
    if (args.isEmpty()) {
        const auto p = t.properties.find(k);
        if (p != t.properties.end()) {
            const QMetaProperty prop = obj.metaObject()->property(*p);
            if (!prop.isWritable())
                throw ScriptError(Err::IllegalAssign, QStringLiteral("Property is read-only: %1.%2").arg(typeName(), prop.name()));
            // Common types are converted by the script's own rules first, so 2.5 for an int
            // property is rounded by toLong like a call argument; the convert below then narrows
            // the result to the exact property type.
            QVariant v = toVariant(value);
            const QMetaType mt = prop.metaType();
            if (mt.id() == QMetaType::Int || mt.id() == QMetaType::LongLong)
                v = QVariant(value.toLong());
            else if (mt.id() == QMetaType::Bool)
                v = QVariant(value.toBool());
            else if (mt.id() == QMetaType::Double)
                v = QVariant(value.toDouble());
            else if (mt.id() == QMetaType::QString)
                v = QVariant(value.toString());
            if (mt.id() != QMetaType::QVariant && !v.convert(mt))
                throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: %1.%2").arg(typeName(), prop.name()));
            guarded([&] { return prop.write(&obj, v); });
            return;
        }
    }
    // The value goes last, after any index arguments: x.Cell(1, 2) = 5 calls setCell(1, 2, 5).
    // Working on a copy keeps reference parameters of the setter from changing the caller's
    // arguments.
    QList<Value> withValue = args;
    withValue.append(value);
    Value ignored;
    const QString setter = QStringLiteral("set") + name;
    if (invoke(setter, withValue, ignored, false))
        return;
    // Names the member the script wrote, not the setter that was tried.
    noMember(name);
}

bool QObjectHost::defaultValue(Value& out) {
    const QMetaObject* mo = live().metaObject();
    const int ci = mo->indexOfClassInfo("DefaultMember");
    if (ci < 0)
        return false;
    // only a default property gives a value; a default method (Item) needs its arguments
    const QString name = QString::fromLatin1(mo->classInfo(ci).value()).toLower();
    if (!membersOf(mo).properties.contains(name))
        return false;
    QList<Value> none;
    out = get(QString(), none);
    // An object or array does not count as a plain value. out has already been overwritten by
    // then, so callers should go by the returned flag.
    return !out.isObject() && !out.isArray();
}

bool QObjectHost::enumerate(QList<Value>& items) {
    QObject& obj = live();
    const int ci = obj.metaObject()->indexOfClassInfo("Enumerate");
    if (ci < 0)
        return false;
    QList<Value> none;
    // The class info names a property or a method without parameters, since get accepts both; it
    // has to yield an array.
    const Value list = get(QString::fromLatin1(obj.metaObject()->classInfo(ci).value()), none);
    if (!list.isArray())
        return false;
    const auto a = list.arrayRef();
    // Copies the items, so the loop runs over the list as it was at this moment, even if the
    // object changes meanwhile.
    items = QList<Value>(a->items.begin(), a->items.end());
    return true;
}

} // namespace script
