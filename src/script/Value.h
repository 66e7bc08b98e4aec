#pragma once
// The values a script works with: Empty, Boolean, Long, Double, String, an object
// reference (Nothing when null) and arrays. Conversions follow the usual BASIC rules
// (True is -1, banker's rounding to whole numbers, numeric strings convert) and raise
// ScriptError 13 "Type mismatch" where no conversion exists.

#include <QtCore/QString>
#include <QtCore/QVector>

#include <exception>
#include <memory>
#include <variant>

namespace script {

class HostObject;
struct ArrayData;

/// A run-time error of a script: number, text and, once known, the file and line.
class ScriptError : public std::exception {
public:
    ScriptError(int number, QString description, int line = 0)
        : number(number), description(std::move(description)), line(line) {}
    const char* what() const noexcept override;
    /// "file(line): text" (or the text alone when neither is known).
    QString message() const;

    int number;
    QString description;
    int line;
    QString file;

private:
    mutable QByteArray m_what;
};

/// Standard error numbers of the dialect.
namespace Err {
enum : int {
    InvalidCall = 5,
    Overflow = 6,
    Subscript = 9,
    DivByZero = 11,
    TypeMismatch = 13,
    NotDefined = 35,
    ObjectNotSet = 91,
    ObjectRequired = 424,
    NoMember = 438,
    WrongArgs = 450,
    Undefined = 500,
    IllegalAssign = 501,
    Syntax = 1002,
};
}

class Value {
public:
    enum class Type { Empty, Boolean, Long, Double, String, Object, Array };
    using ObjectRef = std::shared_ptr<HostObject>;
    using ArrayRef = std::shared_ptr<ArrayData>;

    Value() = default;
    Value(bool b) : m_v(b) {}
    Value(int n) : m_v(qint64(n)) {}
    Value(qint64 n) : m_v(n) {}
    Value(double d) : m_v(d) {}
    Value(const QString& s) : m_v(s) {}
    Value(const char* s) : m_v(QString::fromUtf8(s)) {}
    Value(ObjectRef o) : m_v(std::move(o)) {}
    Value(ArrayRef a) : m_v(std::move(a)) {}
    static Value nothing() { return Value(ObjectRef()); }

    Type type() const { return static_cast<Type>(m_v.index()); }
    bool isEmpty() const { return type() == Type::Empty; }
    bool isNumber() const { return type() == Type::Long || type() == Type::Double || type() == Type::Boolean; }
    bool isString() const { return type() == Type::String; }
    bool isObject() const { return type() == Type::Object; }
    bool isNothing() const { return isObject() && !std::get<ObjectRef>(m_v); }
    bool isArray() const { return type() == Type::Array; }

    double toDouble() const;
    /// Rounded to a whole number (half to even); raises Overflow beyond 64 bits.
    qint64 toLong() const;
    bool toBool() const;
    QString toString() const;
    /// The object; raises ObjectRequired for a non-object and ObjectNotSet for Nothing.
    HostObject& toObject() const;
    ObjectRef objectRef() const { return isObject() ? std::get<ObjectRef>(m_v) : ObjectRef(); }
    ArrayRef arrayRef() const { return isArray() ? std::get<ArrayRef>(m_v) : ArrayRef(); }
    /// A copy whose array (if any) is its own: arrays are values in BASIC.
    Value detached() const;
    /// The raw scalars, valid for the matching type only.
    bool rawBool() const { return std::get<bool>(m_v); }
    qint64 rawLong() const { return std::get<qint64>(m_v); }
    double rawDouble() const { return std::get<double>(m_v); }
    const QString& rawString() const { return std::get<QString>(m_v); }

    /// Whether a string reads as a number (leading/trailing blanks allowed, &H hex).
    static bool parseNumber(const QString& text, double& out);
    /// Text of a double as BASIC prints it: up to 15 significant digits.
    static QString formatDouble(double d);

private:
    std::variant<std::monostate, bool, qint64, double, QString, ObjectRef, ArrayRef> m_v;
};

/// An array with one or more dimensions, each with its own lower and upper bound.
struct ArrayData {
    QVector<int> lower;
    QVector<int> upper;
    QVector<Value> items;

    static std::shared_ptr<ArrayData> make(const QVector<int>& lower, const QVector<int>& upper);
    static std::shared_ptr<ArrayData> fromList(const QVector<Value>& values);
    int dims() const { return static_cast<int>(lower.size()); }
    /// The element at the given indices; raises Subscript when out of range.
    Value& at(const QVector<qint64>& index);
};

/// Banker's rounding of a double to a whole number.
double roundHalfEven(double d);

} // namespace script
