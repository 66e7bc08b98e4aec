/*
 * Implements the script's values: a tagged union with its conversions, the errors these raise, and
 * the arrays values can hold. Conversions switch on the type, and an object stands in through its
 * default value where it has one. A failed conversion throws a ScriptError instead of returning a
 * substitute. Arrays are held by shared reference and copied through detached(). Their elements
 * are charged to one program-wide counter before they are allocated and given back by the
 * destructor, so whatever creates an ArrayData must reserve first and record the amount in
 * m_reserved.
 */
#include "script/Value.h"

#include "script/HostObject.h"

#include <QtCore/QHash>

#include <atomic>
#include <cmath>
#include <limits>

namespace script {

// The bytes are kept in a member because the returned pointer must outlive this call. It is good
// until the next call of what() or the end of the exception.
const char* ScriptError::what() const noexcept {
    m_what = message().toUtf8();
    return m_what.constData();
}

// With a line but no file the word "script" stands in, as in "script(12): Syntax error: ...".
QString ScriptError::message() const {
    if (file.isEmpty() && line <= 0)
        return description;
    return QStringLiteral("%1(%2): %3").arg(file.isEmpty() ? QStringLiteral("script") : file).arg(line).arg(description);
}

void HostObject::noMember(const QString& name) const {
    throw ScriptError(Err::NoMember, QStringLiteral("Object doesn't support this property or method: '%1.%2'")
                                         .arg(typeName(), name));
}

// 2.5 gives 2 and 3.5 gives 4. Both toLong and wholeIn round through here, so conversions to whole
// numbers agree.
double roundHalfEven(double d) {
    return std::nearbyint(d); // the default rounding mode rounds half to even
}

static ScriptError mismatch(const QString& what) {
    return ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: %1").arg(what));
}

// ---- the tagged union ----

void Value::copyOther(const Value& o) {
    // Placement new is needed because the union holds no living member yet. Strings have no case
    // here and would have only m_u.l copied, so the caller must deal with them first. The tag is
    // left to the caller as well.
    switch (o.m_tag) {
    case TObject: new (&m_u.o) ObjectRef(o.m_u.o); break;
    case TArray: new (&m_u.a) ArrayRef(o.m_u.a); break;
    case TElemRef: new (&m_u.e) ElemRef(o.m_u.e); break;
    default: m_u.l = o.m_u.l; break;
    }
}

// Moves the payload by the tag of o, which must therefore still be the old one, and then destroys
// the emptied member in o. This object's own payload is not released first, and neither tag is set
// here.
void Value::moveHeavy(Value&& o) {
    switch (o.m_tag) {
    case TString: new (&m_u.s) QString(std::move(o.m_u.s)); break;
    case TObject: new (&m_u.o) ObjectRef(std::move(o.m_u.o)); break;
    case TArray: new (&m_u.a) ArrayRef(std::move(o.m_u.a)); break;
    case TElemRef: new (&m_u.e) ElemRef(std::move(o.m_u.e)); break;
    default: m_u.l = o.m_u.l; return;
    }
    o.releaseHeavy();
}

void Value::releaseOther() {
    switch (m_tag) {
    case TObject: m_u.o.~ObjectRef(); break;
    case TArray: m_u.a.~ArrayRef(); break;
    case TElemRef: m_u.e.~ElemRef(); break;
    default: break;
    }
}

// Each tag is copied before the payload it describes is moved, and o keeps its old tag until its
// payload has left.
void Value::swapContents(Value& o) noexcept {
    // both sides are moved through a temporary payload; the flags stay with their slots
    Value tmp;
    tmp.m_tag = m_tag;
    if (isHeavy())
        tmp.moveHeavy(std::move(*this));
    else
        tmp.m_u.l = m_u.l;
    m_tag = o.m_tag;
    if (o.isHeavy())
        moveHeavy(std::move(o));
    else
        m_u.l = o.m_u.l;
    o.m_tag = tmp.m_tag;
    if (tmp.isHeavy())
        o.moveHeavy(std::move(tmp));
    else
        o.m_u.l = tmp.m_u.l;
    // The payload of tmp now lives in o, so tmp must not release it again when it goes out of
    // scope.
    tmp.m_tag = TEmpty;
}

// ---- conversions ----

bool Value::parseNumber(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    // Hex text is read as a 64-bit number, so "&HFF" gives 255. On failure out keeps its old value
    // here, unlike in the decimal case below.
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
    // Whole numbers print without point or exponent, and the bound keeps the cast within qint64.
    // Others get 15 significant digits, which hides binary noise: 0.1 + 0.2 prints as 0.3, and
    // 1e20 as 1E+20.
    if (d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    QString s = QString::number(d, 'g', 15);
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

double Value::toDouble() const {
    switch (type()) {
    case Type::Empty: return 0;
    // True counts as -1, here and in toLong.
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
        // The default value may itself be an object or a string, so it goes through the same
        // conversion again.
        if (objectRef() && objectRef()->defaultValue(v))
            return v.toDouble();
        throw mismatch(QStringLiteral("an object is not a number"));
    }
    case Type::Array: throw mismatch(QStringLiteral("an array is not a number"));
    }
    return 0;
}

// Long and Boolean return directly, since a detour through double would lose digits above 2^53.
// Everything else is rounded half to even, so the string "2.5" gives 2.
qint64 Value::toLong() const {
    switch (type()) {
    case Type::Long: return rawLong();
    case Type::Boolean: return rawBool() ? -1 : 0;
    default: break;
    }
    const double d = roundHalfEven(toDouble());
    // Written as a negated test so that NaN fails too. The upper bound is exclusive because 2^63
    // itself no longer fits.
    if (!(d >= -9.2233720368547758e18 && d < 9.2233720368547758e18))
        throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
    return qint64(d);
}

bool Value::toBool() const {
    switch (type()) {
    case Type::Boolean: return rawBool();
    case Type::Long: return rawLong() != 0;
    // The words are accepted in either case and with blanks around them. Other text has to be a
    // number, so "0" is false, "2" is true and "abc" raises a type mismatch.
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

// Tells two failures apart: a value that is no object at all, and an object reference that is
// null.
HostObject& Value::toObject() const {
    if (!isObject())
        throw ScriptError(Err::ObjectRequired, QStringLiteral("Object required"));
    if (!m_u.o)
        throw ScriptError(Err::ObjectNotSet, QStringLiteral("Object variable not set"));
    return *m_u.o;
}

// Unwraps one level only. An object without a default value comes back as it is, and so does a
// null reference.
Value Value::scalar() const {
    Value d;
    if (isObject() && m_u.o && m_u.o->defaultValue(d))
        return d;
    return *this;
}

Value Value::zeroOf(VarType t) {
    switch (t) {
    case VarType::Boolean: return Value(false);
    case VarType::Integer:
    case VarType::Long: return Value(qint64(0));
    case VarType::Single:
    case VarType::Double: return Value(0.0);
    case VarType::String: return Value(QString());
    case VarType::Object: return nothing();
    case VarType::Variant: break;
    }
    return Value();
}

namespace {
Value wholeIn(const Value& v, qint64 lo, qint64 hi) {
    qint64 n;
    if (v.type() == Value::Type::Long) {
        n = v.rawLong();
    } else {
        const double d = roundHalfEven(v.toDouble());
        if (!(d >= double(lo) && d <= double(hi)))
            throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
        n = qint64(d);
    }
    if (n < lo || n > hi)
        throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
    return Value(n);
}
} // namespace

Value Value::convertedTo(VarType t) const {
    if (isArray() && t != VarType::Variant)
        throw mismatch(QStringLiteral("an array in a variable of one type"));
    switch (t) {
    case VarType::Variant: return *this;
    case VarType::Boolean: return Value(toBool());
    case VarType::Integer: return wholeIn(*this, -32768, 32767);
    case VarType::Long: return wholeIn(*this, -2147483648LL, 2147483647LL);
    case VarType::Single: {
        const double d = toDouble();
        // Only the range of a Single is enforced; the value keeps its double precision.
        if (std::fabs(d) > 3.402823466e38)
            throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
        return Value(d);
    }
    case VarType::Double: return Value(toDouble());
    case VarType::String: return Value(toString());
    case VarType::Object:
        if (!isObject())
            throw mismatch(QStringLiteral("an Object variable holds objects only (Set it to one)"));
        return *this;
    }
    return *this;
}

// The lookup is case-sensitive, so key must already be in lower case. For an unknown name out is
// left alone.
bool Value::typeNamed(const QString& key, VarType& out) {
    static const QHash<QString, VarType> types = {
        {QStringLiteral("variant"), VarType::Variant}, {QStringLiteral("boolean"), VarType::Boolean},
        {QStringLiteral("integer"), VarType::Integer}, {QStringLiteral("long"), VarType::Long},
        {QStringLiteral("single"), VarType::Single},   {QStringLiteral("double"), VarType::Double},
        {QStringLiteral("string"), VarType::String},   {QStringLiteral("object"), VarType::Object},
    };
    const auto it = types.constFind(key);
    if (it == types.cend())
        return false;
    out = *it;
    return true;
}

void Limits::checkTextLength(qint64 n) {
    if (n > kStringLength)
        throw ScriptError(Err::OutOfStringSpace,
                          QStringLiteral("Out of string space: %1 characters (at most %2)").arg(n).arg(kStringLength));
}

// An array gets an ArrayData of its own, whose elements count towards the limit again, so this can
// throw. Other values are plainly copied.
Value Value::detached() const {
    if (!isArray())
        return *this;
    return Value(std::make_shared<ArrayData>(*m_u.a));
}

// ---- arrays ----

namespace {
/// Elements of all arrays alive; shared by every engine of the program.
std::atomic<qint64> g_liveElements{0};

ScriptError tooLarge(qint64 n) {
    return ScriptError(Err::Overflow, QStringLiteral("Array too large: %1 elements would be in use, at most %2 are allowed")
                                          .arg(n)
                                          .arg(Limits::kArrayElements));
}
} // namespace

void ArrayData::reserve(qint64 n) {
    // Adding before testing means two threads cannot both slip under the limit. A refused request
    // is taken back, so a failure leaves the count as it was.
    const qint64 before = g_liveElements.fetch_add(n);
    if (before + n > Limits::kArrayElements) {
        g_liveElements.fetch_sub(n);
        throw tooLarge(before + n);
    }
}

ArrayData::ArrayData(const ArrayData& other)
    : lower(other.lower), upper(other.upper), depth(other.depth), elementType(other.elementType) {
    // If this throws, the destructor does not run for the unfinished object, so nothing is given
    // back that was never taken.
    reserve(other.items.size());
    m_reserved = other.items.size();
    items = other.items;
}

ArrayData::~ArrayData() {
    g_liveElements.fetch_sub(m_reserved);
}

std::shared_ptr<ArrayData> ArrayData::make(const QVector<int>& lower, const QVector<int>& upper, VarType type) {
    qint64 n = 1;
    for (int i = 0; i < lower.size(); ++i) {
        // An upper bound one below the lower gives an empty dimension; anything lower is an error.
        // Bounds 0 to 2 and 1 to 4 make 3 * 4 = 12 elements.
        const qint64 len = qint64(upper[i]) - lower[i] + 1;
        if (len < 0)
            throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range"));
        n *= len;
        // Tested after each dimension, so the product cannot run far past the limit before it is
        // refused.
        if (n > Limits::kArrayElements)
            throw tooLarge(n);
    }
    reserve(n);
    auto a = std::make_shared<ArrayData>();
    a->m_reserved = n;
    a->lower = lower;
    a->upper = upper;
    a->elementType = type;
    // Typed arrays start with the zero of their type, so an element has the declared type before
    // its first assignment.
    if (type == VarType::Variant)
        a->items.resize(int(n));
    else
        a->items.fill(Value::zeroOf(type), int(n));
    return a;
}

std::shared_ptr<ArrayData> ArrayData::fromList(const QVector<Value>& values) {
    reserve(values.size());
    auto a = std::make_shared<ArrayData>();
    a->m_reserved = values.size();
    a->lower = {0};
    // An empty list gets the bounds 0 to -1.
    a->upper = {int(values.size()) - 1};
    a->items = values;
    for (const Value& v : values)
        if (v.isArray())
            a->depth = std::max(a->depth, v.m_u.a->depth + 1);
    // By now m_reserved is set, so the destructor of a returns the elements when this throws.
    if (a->depth > Limits::kArrayNesting)
        throw ScriptError(Err::OutOfMemory, QStringLiteral("Out of memory: arrays nested more than %1 deep")
                                                .arg(Limits::kArrayNesting));
    return a;
}

qint64 ArrayData::flatIndex(const Value* index, int n) const {
    if (n != lower.size())
        throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: %1 index(es) for %2 dimension(s)")
                                              .arg(n)
                                              .arg(lower.size()));
    qint64 flat = 0;
    for (int i = 0; i < n; ++i) {
        // Reads a Long straight from the union; other types are converted and rounded, so an index
        // of 1.5 means 2.
        const qint64 k = index[i].m_tag == Value::TLong ? index[i].m_u.l : index[i].toLong();
        if (k < lower[i] || k > upper[i])
            throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: %1 (bounds %2 to %3)")
                                                  .arg(k)
                                                  .arg(lower[i])
                                                  .arg(upper[i]));
        // The last index varies fastest. With bounds 0 to 2 and 1 to 4, index (2, 3) gives 0 * 3 +
        // 2 = 2, then 2 * 4 + (3 - 1) = 10.
        flat = flat * (qint64(upper[i]) - lower[i] + 1) + (k - lower[i]);
    }
    return flat;
}

// Shares the bounds checks of flatIndex by wrapping the numbers as values. Writing through the
// returned reference bypasses the type conversion and the depth bookkeeping of put.
Value& ArrayData::at(const QVector<qint64>& index) {
    QVector<Value> idx;
    idx.reserve(index.size());
    for (qint64 k : index)
        idx.append(Value(k));
    return items[int(flatIndex(idx.constData(), int(idx.size())))];
}

// Takes a position as computed by flatIndex and does not check it against the bounds.
void ArrayData::put(qint64 i, const Value& v) {
    if (elementType != VarType::Variant) {
        items[int(i)] = v.convertedTo(elementType);
        return;
    }
    if (v.isArray()) {
        const int d = v.m_u.a->depth + 1;
        if (d > Limits::kArrayNesting)
            throw ScriptError(Err::OutOfMemory, QStringLiteral("Out of memory: arrays nested more than %1 deep")
                                                    .arg(Limits::kArrayNesting));
        // Storing a copy keeps an array from containing itself, which would be a reference cycle
        // that is never freed.
        items[int(i)] = v.detached();
        // The depth only grows: overwriting a nested array later does not lower it, so it is an
        // upper bound.
        depth = std::max(depth, d);
        return;
    }
    items[int(i)] = v;
}

} // namespace script
