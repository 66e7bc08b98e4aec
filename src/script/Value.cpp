#include "script/Value.h"

#include "script/HostObject.h"

#include <cmath>
#include <limits>

namespace script {

const char* ScriptError::what() const noexcept {
    m_what = message().toUtf8();
    return m_what.constData();
}

QString ScriptError::message() const {
    if (file.isEmpty() && line <= 0)
        return description;
    return QStringLiteral("%1(%2): %3").arg(file.isEmpty() ? QStringLiteral("script") : file).arg(line).arg(description);
}

void HostObject::noMember(const QString& name) const {
    throw ScriptError(Err::NoMember, QStringLiteral("Object doesn't support this property or method: '%1.%2'")
                                         .arg(typeName(), name));
}

double roundHalfEven(double d) {
    return std::nearbyint(d); // the default rounding mode rounds half to even
}

static ScriptError mismatch(const QString& what) {
    return ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: %1").arg(what));
}

bool Value::parseNumber(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    if (t.startsWith(QLatin1String("&H"), Qt::CaseInsensitive)) {
        bool ok = false;
        const qint64 v = t.mid(2).toLongLong(&ok, 16);
        if (ok)
            out = double(v);
        return ok;
    }
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

QString Value::formatDouble(double d) {
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    QString s = QString::number(d, 'g', 15);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

double Value::toDouble() const {
    switch (type()) {
    case Type::Empty: return 0;
    case Type::Boolean: return rawBool() ? -1 : 0;
    case Type::Long: return double(rawLong());
    case Type::Double: return rawDouble();
    case Type::String: {
        double d = 0;
        if (!parseNumber(rawString(), d))
            throw mismatch(QStringLiteral("\"%1\" is not a number").arg(rawString().left(40)));
        return d;
    }
    case Type::Object: {
        Value v;
        if (objectRef() && objectRef()->defaultValue(v))
            return v.toDouble();
        throw mismatch(QStringLiteral("an object is not a number"));
    }
    case Type::Array: throw mismatch(QStringLiteral("an array is not a number"));
    }
    return 0;
}

qint64 Value::toLong() const {
    switch (type()) {
    case Type::Long: return rawLong();
    case Type::Boolean: return rawBool() ? -1 : 0;
    default: break;
    }
    const double d = roundHalfEven(toDouble());
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
        throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
    return qint64(d);
}

bool Value::toBool() const {
    switch (type()) {
    case Type::Boolean: return rawBool();
    case Type::Long: return rawLong() != 0;
    case Type::String: {
        const QString t = rawString().trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        return toDouble() != 0;
    }
    default: return toDouble() != 0;
    }
}

QString Value::toString() const {
    switch (type()) {
    case Type::Empty: return QString();
    case Type::Boolean: return rawBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Long: return QString::number(rawLong());
    case Type::Double: return formatDouble(rawDouble());
    case Type::String: return rawString();
    case Type::Object: {
        Value v;
        if (objectRef() && objectRef()->defaultValue(v))
            return v.toString();
        throw mismatch(QStringLiteral("an object has no text"));
    }
    case Type::Array: throw mismatch(QStringLiteral("an array has no text"));
    }
    return QString();
}

HostObject& Value::toObject() const {
    if (!isObject())
        throw ScriptError(Err::ObjectRequired, QStringLiteral("Object required"));
    const auto& o = std::get<ObjectRef>(m_v);
    if (!o)
        throw ScriptError(Err::ObjectNotSet, QStringLiteral("Object variable not set"));
    return *o;
}

Value Value::detached() const {
    if (!isArray())
        return *this;
    return Value(std::make_shared<ArrayData>(*std::get<ArrayRef>(m_v)));
}

std::shared_ptr<ArrayData> ArrayData::make(const QVector<int>& lower, const QVector<int>& upper) {
    auto a = std::make_shared<ArrayData>();
    a->lower = lower;
    a->upper = upper;
    qint64 n = 1;
    for (int i = 0; i < lower.size(); ++i) {
        const qint64 len = qint64(upper[i]) - lower[i] + 1;
        if (len < 0)
            throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range"));
        n *= len;
        if (n > 50'000'000)
            throw ScriptError(Err::Overflow, QStringLiteral("Array too large"));
    }
    a->items.resize(int(n));
    return a;
}

std::shared_ptr<ArrayData> ArrayData::fromList(const QVector<Value>& values) {
    auto a = std::make_shared<ArrayData>();
    a->lower = {0};
    a->upper = {int(values.size()) - 1};
    a->items = values;
    return a;
}

Value& ArrayData::at(const QVector<qint64>& index) {
    if (index.size() != lower.size())
        throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: %1 index(es) for %2 dimension(s)")
                                              .arg(index.size()).arg(lower.size()));
    qint64 flat = 0;
    for (int i = 0; i < index.size(); ++i) {
        const qint64 k = index[i];
        if (k < lower[i] || k > upper[i])
            throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: %1 (bounds %2 to %3)")
                                                  .arg(k).arg(lower[i]).arg(upper[i]));
        flat = flat * (qint64(upper[i]) - lower[i] + 1) + (k - lower[i]);
    }
    return items[int(flat)];
}

} // namespace script
