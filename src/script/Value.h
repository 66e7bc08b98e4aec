#pragma once
// The values a script works with: Empty, Boolean, Long, Double, String, an object
// reference (Nothing when null) and arrays. Conversions follow the usual BASIC rules
// (True is -1, banker's rounding to whole numbers, numeric strings convert) and raise
// ScriptError 13 "Type mismatch" where no conversion exists.
//
// A Value is a tagged union of 32 bytes: whole numbers, doubles and truth values are
// copied as plain bits, strings, objects and arrays share their data. The interpreter
// also keeps a few states of its own in a Value (a variable not yet created, a
// reference to a variable or an array element); they never reach outside objects.

#include <QtCore/QString>
#include <QtCore/QVector>

#include <exception>
#include <memory>

namespace script {

class HostObject;
struct ArrayData;
class Machine;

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
    OutOfMemory = 7,
    Subscript = 9,
    DivByZero = 11,
    TypeMismatch = 13,
    OutOfStringSpace = 14,
    OutOfStack = 28,
    NotDefined = 35,
    ObjectNotSet = 91,
    InvalidValue = 380,
    /// An outside object's own failure (its text the object's).
    ObjectFailed = 440,
    ObjectRequired = 424,
    NoMember = 438,
    WrongArgs = 450,
    Undefined = 500,
    IllegalAssign = 501,
    Syntax = 1002,
};
/// The dialect's standard description of a run-time error number ("Overflow", "File not found",
/// "Invalid property value"...); "Application-defined or object-defined error" for a number without one.
QString standardText(int number);
} // namespace Err

/// Limits that keep a script from taking the program's memory.
namespace Limits {
/// Raises Err::OutOfStringSpace when a text of n characters would be too long.
void checkTextLength(qint64 n);
/// Elements of all arrays of the scripts alive at once.
inline constexpr qint64 kArrayElements = 4 * 1024 * 1024;
/// Arrays inside arrays inside arrays...
inline constexpr int kArrayNesting = 64;
/// Characters of one string.
inline constexpr qint64 kStringLength = 16 * 1024 * 1024;
} // namespace Limits

/// The type a variable is declared with (Dim x As Integer): Variant holds any value; the
/// others start at their zero and convert what is stored in them.
enum class VarType : quint8 { Variant, Boolean, Integer, Long, Single, Double, String, Object };

class Value {
public:
    enum class Type : quint8 { Empty, Boolean, Long, Double, String, Object, Array };
    using ObjectRef = std::shared_ptr<HostObject>;
    using ArrayRef = std::shared_ptr<ArrayData>;

    Value() { m_u.l = 0; }
    Value(bool b) : m_tag(TBool) {
        m_u.l = 0;
        m_u.b = b;
    }
    Value(int n) : m_tag(TLong) { m_u.l = n; }
    Value(qint64 n) : m_tag(TLong) { m_u.l = n; }
    Value(double d) : m_tag(TDouble) { m_u.d = d; }
    Value(const QString& s) : m_tag(TString) { new (&m_u.s) QString(s); }
    Value(QString&& s) : m_tag(TString) { new (&m_u.s) QString(std::move(s)); }
    Value(const char* s) : Value(QString::fromUtf8(s)) {}
    Value(ObjectRef o) : m_tag(TObject) { new (&m_u.o) ObjectRef(std::move(o)); }
    Value(ArrayRef a) : m_tag(TArray) { new (&m_u.a) ArrayRef(std::move(a)); }
    static Value nothing() { return Value(ObjectRef()); }

    Value(const Value& o) : m_tag(o.m_tag) {
        if (o.isHeavy())
            copyHeavy(o);
        else
            m_u.l = o.m_u.l;
    }
    Value(Value&& o) noexcept : m_tag(o.m_tag) {
        if (o.isHeavy())
            moveHeavy(std::move(o));
        else
            m_u.l = o.m_u.l;
        o.m_tag = TEmpty;
    }
    Value& operator=(const Value& o) {
        if (this != &o) {
            Value copy(o);
            swapContents(copy);
        }
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            Value moved(std::move(o));
            swapContents(moved);
        }
        return *this;
    }
    ~Value() {
        if (isHeavy())
            releaseHeavy();
    }

    Type type() const { return static_cast<Type>(m_tag); }
    bool isEmpty() const { return m_tag == TEmpty; }
    bool isNumber() const { return m_tag == TLong || m_tag == TDouble || m_tag == TBool; }
    bool isString() const { return m_tag == TString; }
    bool isObject() const { return m_tag == TObject; }
    bool isNothing() const { return m_tag == TObject && !m_u.o; }
    bool isArray() const { return m_tag == TArray; }

    double toDouble() const;
    /// Rounded to a whole number (half to even); raises Overflow beyond 64 bits.
    qint64 toLong() const;
    bool toBool() const;
    QString toString() const;
    /// The object; raises ObjectRequired for a non-object and ObjectNotSet for Nothing.
    HostObject& toObject() const;
    ObjectRef objectRef() const { return m_tag == TObject ? m_u.o : ObjectRef(); }
    ArrayRef arrayRef() const { return m_tag == TArray ? m_u.a : ArrayRef(); }
    /// A copy whose array (if any) is its own: arrays are values in BASIC.
    Value detached() const;
    /// The value an object stands for (its default property, as a motor's position for its
    /// value object); any other value itself.
    Value scalar() const;
    /// The value a variable of type t starts with: 0, False, "", Nothing or Empty.
    static Value zeroOf(VarType t);
    /// This value as a variable of type t holds it: whole numbers rounded half to even,
    /// Overflow (6) beyond the type's range, TypeMismatch (13) where nothing converts.
    Value convertedTo(VarType t) const;
    /// The type named key (lower case); false when the dialect has no such type.
    static bool typeNamed(const QString& key, VarType& out);

    /// The raw scalars, valid for the matching type only.
    bool rawBool() const { return m_u.b; }
    qint64 rawLong() const { return m_u.l; }
    double rawDouble() const { return m_u.d; }
    const QString& rawString() const { return m_u.s; }

    /// Whether a string reads as a number (leading/trailing blanks allowed, &H hex).
    static bool parseNumber(const QString& text, double& out);
    /// Text of a double as BASIC prints it: up to 15 significant digits.
    static QString formatDouble(double d);

private:
    friend class Machine;
    friend struct ArrayData;

    // Tags up to TArray are the public types; the rest are the interpreter's own.
    enum Tag : quint8 {
        TEmpty, TBool, TLong, TDouble, TString, TObject, TArray,
        TUndefined, // a variable slot whose variable does not exist (yet)
        TStackRef,  // a reference to the interpreter's stack slot m_u.l
        TGlobalRef, // a reference to global variable m_u.l
        TElemRef,   // a reference to element m_u.e.index of array m_u.e.array
    };
    struct ElemRef {
        ArrayRef array;
        qint64 index;
    };
    union Payload {
        Payload() {}
        ~Payload() {}
        bool b;
        qint64 l;
        double d;
        QString s;
        ObjectRef o;
        ArrayRef a;
        ElemRef e;
    };

    bool isHeavy() const { return m_tag >= TString && (m_tag <= TArray || m_tag == TElemRef); }
    // text is the common case and stays inline; the rest goes to the out-of-line forms
    void copyHeavy(const Value& o) {
        if (o.m_tag == TString)
            new (&m_u.s) QString(o.m_u.s);
        else
            copyOther(o);
    }
    void moveHeavy(Value&& o);
    void releaseHeavy() {
        if (m_tag == TString)
            m_u.s.~QString();
        else
            releaseOther();
    }
    void copyOther(const Value& o);
    void releaseOther();
    void swapContents(Value& o) noexcept;

    Tag m_tag = TEmpty;
    /// The slot's own marks (a constant); not copied with the value.
    quint8 m_flags = 0;
    Payload m_u;
};

/// An array with one or more dimensions, each with its own lower and upper bound.
/// Its elements count against Limits::kArrayElements while it lives.
struct ArrayData {
    QVector<int> lower;
    QVector<int> upper;
    QVector<Value> items;
    /// 1, or one more than the deepest array among the items.
    int depth = 1;
    /// The declared type of the elements (Dim a(3) As Integer): what put() converts to.
    VarType elementType = VarType::Variant;

    ArrayData() = default;
    ArrayData(const ArrayData& other);
    ArrayData& operator=(const ArrayData&) = delete;
    ~ArrayData();

    /// An array of the given bounds whose elements start at the zero of type.
    static std::shared_ptr<ArrayData> make(const QVector<int>& lower, const QVector<int>& upper,
                                           VarType type = VarType::Variant);
    static std::shared_ptr<ArrayData> fromList(const QVector<Value>& values);
    int dims() const { return static_cast<int>(lower.size()); }
    /// The element at the given indices; raises Subscript when out of range.
    Value& at(const QVector<qint64>& index);
    /// The flat position of the element at n indices; raises Subscript when out of range.
    qint64 flatIndex(const Value* index, int n) const;
    /// Stores v (its own copy of an array), converted to the element type, at flat position i;
    /// raises when arrays would nest too deep.
    void put(qint64 i, const Value& v);

private:
    /// Takes n elements from the budget of all arrays; raises when it is spent.
    static void reserve(qint64 n);
    qint64 m_reserved = 0;
};

/// Banker's rounding of a double to a whole number.
double roundHalfEven(double d);

} // namespace script
