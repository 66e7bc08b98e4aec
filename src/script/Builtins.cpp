/*
 * Implements the script's built-in functions as one static table whose rows hold a lower-case
 * name, the accepted argument counts and a captureless lambda. byName turns the table into a hash
 * of positions, so a caller finds a name once with findBuiltin and then runs the function by
 * number through callBuiltin. callBuiltin checks the argument count before the lambda runs, so the
 * lambdas read their required arguments without looking at n. The helpers above the table convert
 * and check single arguments and raise ScriptError for bad ones. Clock, random numbers and
 * sleeping go through the Engine passed in.
 */
#include "script/Builtins.h"

#include "script/Engine.h"
#include "script/HostObject.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <cmath>
#include <limits>
#include <vector>

namespace script {

namespace {


using Fn = Value (*)(Engine&, Value*, int);

// The name has to be in lower case to match the keys given to findBuiltin. Both argument limits
// are inclusive; where they differ, fn reads n to learn whether the optional arguments were given.
struct Builtin {
    const char* name;
    int minArgs;
    int maxArgs;
    Fn fn;
};

ScriptError invalidCall(const QString& what) {
    return ScriptError(Err::InvalidCall, QStringLiteral("Invalid procedure call or argument: %1").arg(what));
}

Value math(const Value* a, double (*f)(double)) { return Value(f(a[0].toDouble())); }

// The value is rounded before it is compared, so the limits apply to the result: 32767.6 becomes
// 32768 and CInt raises Overflow, while 32767.4 passes as 32767. The error text shows the value as
// it was before rounding.
qint64 checkedRange(double d, double lo, double hi) {
    const double r = roundHalfEven(d);
    if (r < lo || r > hi)
        throw ScriptError(Err::Overflow, QStringLiteral("Overflow: %1").arg(Value::formatDouble(d)));
    return qint64(r);
}

QString textOf(const Value& v) { return v.toString(); }

/// The text of v without a copy when v holds text; else its conversion, kept in storage.
const QString& textRef(const Value& v, QString& storage) {
    // The reference points into v or into storage, so the caller has to keep both alive and
    // unchanged while it uses the text.
    if (v.isString())
        return v.rawString();
    storage = v.toString();
    return storage;
}

// Reads a length or a position. The upper limit of 100 million also keeps the cast to int in
// range; min is 0 for lengths and 1 for positions, which scripts count from 1.
int wholeArg(const Value& v, const char* what, int min = 0) {
    const qint64 n = v.toLong();
    if (n < min || n > 100'000'000)
        throw invalidCall(QStringLiteral("%1 = %2").arg(QLatin1String(what)).arg(n));
    return int(n);
}

// Returns a shared reference to the array's data, which keeps the array alive while the built-in
// reads it.
std::shared_ptr<ArrayData> arrayArg(const Value& v) {
    if (!v.isArray())
        throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: an array is expected"));
    return v.arrayRef();
}

// Scripts number dimensions from 1 and the bounds are stored from 0, so dimension 2 gives index 1.
// The first dimension is meant when the second argument is left out.
int dimArg(const Value* a, int n, const ArrayData& arr) {
    const int dim = n > 1 ? int(a[1].toLong()) : 1;
    if (dim < 1 || dim > arr.dims())
        throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: dimension %1").arg(dim));
    return dim - 1;
}

// Reads the longest number at the start of s and ignores the rest. Blanks between the digits are
// skipped: " 12 3abc" collects 1, 2 and 3, stops at a and gives 123. A text that begins with no
// number gives 0, not an error.
double valOf(const QString& s) {
    QString t;
    int i = 0;
    const int n = int(s.size());
    auto skipBlanks = [&] {
        while (i < n && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
            ++i;
    };
    skipBlanks();
    if (i + 1 < n && s[i] == QLatin1Char('&') && (s[i + 1] == QLatin1Char('H') || s[i + 1] == QLatin1Char('h'))) {
        i += 2;
        while (i < n && isxdigit(s[i].toLatin1()))
            t += s[i++];
        // At most eight hex digits count, and they are read as a signed 32-bit number: &HFFFF
        // gives 65535 and &HFFFFFFFF gives -1.
        return t.isEmpty() ? 0 : double(qint32(t.left(8).toUInt(nullptr, 16)));
    }
    if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        t += s[i++];
    bool dot = false, exp = false;
    while (i < n) {
        const QChar c = s[i];
        if (c.isDigit()) {
            t += c;
        } else if (c == QLatin1Char('.') && !dot && !exp) {
            dot = true;
            t += c;
        } else if ((c == QLatin1Char('e') || c == QLatin1Char('E')) && !exp && i + 1 < n
                   && (s[i + 1].isDigit() || ((s[i + 1] == QLatin1Char('-') || s[i + 1] == QLatin1Char('+')) && i + 2 < n && s[i + 2].isDigit()))) {
            // An e is taken only when a digit, or a sign and a digit, follows; "1e" therefore
            // stops at the e and gives 1. The character after the e is consumed here because the
            // loop would stop at a sign.
            exp = true;
            t += c;
            t += s[++i];
        } else if (c != QLatin1Char(' ')) {
            break;
        }
        ++i;
    }
    // The conversion fails when only a sign, a point or nothing was collected, and the result is
    // then 0.
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? d : 0;
}

// Only the space character is removed, not tabs or line ends. For a text of spaces alone b and e
// meet, and mid returns an empty text.
QString trimmed(const QString& s, bool left, bool right) {
    int b = 0, e = int(s.size());
    while (left && b < e && s[b] == QLatin1Char(' '))
        ++b;
    while (right && e > b && s[e - 1] == QLatin1Char(' '))
        --e;
    return s.mid(b, e - b);
}


/// The one-character texts of Chr for the first 256 codes, made once.
const QString& charText(int c) {
    // The caller has to keep c within 0 to 255, since the index is not checked here; Chr sends
    // larger codes another way.
    static const std::vector<QString> texts = [] {
        std::vector<QString> t;
        for (int i = 0; i < 256; ++i)
            t.push_back(QString(QChar(char16_t(i))));
        return t;
    }();
    return texts[size_t(c)];
}

// A function's number is its position in this vector. The static is built on the first call and
// not changed afterwards, so the numbers stay valid for the life of the program.
const std::vector<Builtin>& table() {
    static const std::vector<Builtin> t = [] {
        std::vector<Builtin> b;
        auto add = [&](const char* name, int lo, int hi, Fn fn) { b.push_back(Builtin{name, lo, hi, fn}); };
        // numbers
        add("abs", 1, 1, [](Engine&, Value* a, int n) {
            if (a[0].type() == Value::Type::Long) {
                // The smallest 64-bit number has no positive counterpart, so negating it would
                // overflow.
                if (a[0].rawLong() == std::numeric_limits<qint64>::min())
                    throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
                return Value(a[0].rawLong() < 0 ? -a[0].rawLong() : a[0].rawLong());
            }
            return Value(std::fabs(a[0].toDouble()));
        });
        add("int", 1, 1, [](Engine&, Value* a, int n) {
            // Whole numbers are returned as they are, since a trip through double would lose
            // digits beyond 2^53. Int rounds down and Fix towards zero: -2.5 gives -3 here and -2
            // in Fix.
            if (a[0].type() == Value::Type::Long)
                return a[0];
            return Value(std::floor(a[0].toDouble()));
        });
        add("fix", 1, 1, [](Engine&, Value* a, int n) {
            if (a[0].type() == Value::Type::Long)
                return a[0];
            return Value(std::trunc(a[0].toDouble()));
        });
        add("sgn", 1, 1, [](Engine&, Value* a, int n) {
            const double d = a[0].toDouble();
            return Value(qint64(d > 0 ? 1 : d < 0 ? -1 : 0));
        });
        add("sqr", 1, 1, [](Engine&, Value* a, int n) {
            const double d = a[0].toDouble();
            if (d < 0)
                throw invalidCall(QStringLiteral("Sqr of a negative number"));
            return Value(std::sqrt(d));
        });
        add("sin", 1, 1, [](Engine&, Value* a, int n) { return math(a, std::sin); });
        add("cos", 1, 1, [](Engine&, Value* a, int n) { return math(a, std::cos); });
        add("tan", 1, 1, [](Engine&, Value* a, int n) { return math(a, std::tan); });
        add("atn", 1, 1, [](Engine&, Value* a, int n) { return math(a, std::atan); });
        add("exp", 1, 1, [](Engine&, Value* a, int n) {
            const double r = std::exp(a[0].toDouble());
            // A result too large for a double comes back as infinity, which is turned into the
            // script's Overflow error.
            if (!std::isfinite(r))
                throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
            return Value(r);
        });
        add("log", 1, 1, [](Engine&, Value* a, int n) {
            const double d = a[0].toDouble();
            if (d <= 0)
                throw invalidCall(QStringLiteral("Log of a number not above 0"));
            return Value(std::log(d));
        });
        add("rnd", 0, 1, [](Engine& e, Value* a, int n) {
            return Value(e.random(n > 0 ? std::optional<double>(a[0].toDouble()) : std::nullopt));
        });
        add("randomize", 0, 1, [](Engine& e, Value* a, int n) {
            e.randomize(n > 0 ? std::optional<double>(a[0].toDouble()) : std::nullopt);
            return Value();
        });
        add("round", 1, 2, [](Engine&, Value* a, int n) {
            const int digits = n > 1 ? int(a[1].toLong()) : 0;
            if (digits < 0 || digits > 15)
                throw invalidCall(QStringLiteral("Round to %1 digits").arg(digits));
            // The value is scaled, rounded to a whole number and scaled back: Round(1.26, 1) goes
            // through 12.6 and 13 to 1.3.
            const double scale = std::pow(10.0, digits);
            return Value(roundHalfEven(a[0].toDouble() * scale) / scale);
        });
        // conversions
        add("cint", 1, 1, [](Engine&, Value* a, int n) { return Value(checkedRange(a[0].toDouble(), -32768, 32767)); });
        add("clng", 1, 1, [](Engine&, Value* a, int n) { return Value(checkedRange(a[0].toDouble(), -2147483648.0, 2147483647.0)); });
        add("cdbl", 1, 1, [](Engine&, Value* a, int n) { return Value(a[0].toDouble()); });
        add("cstr", 1, 1, [](Engine&, Value* a, int n) { return Value(a[0].toString()); });
        add("cbool", 1, 1, [](Engine&, Value* a, int n) { return Value(a[0].toBool()); });
        add("val", 1, 1, [](Engine&, Value* a, int n) { return Value(valOf(textOf(a[0]))); });
        add("str", 1, 1, [](Engine&, Value* a, int n) {
            const double d = a[0].toDouble();
            const QString s = a[0].isNumber() ? a[0].toString() : Value::formatDouble(d);
            // A number that is not negative gets a blank in the place of the sign: Str(5) gives "
            // 5" and Str(-5) gives "-5".
            return Value(d >= 0 ? QStringLiteral(" ") + s : s);
        });
        add("hex", 1, 1, [](Engine&, Value* a, int n) {
            const qint64 v = a[0].toLong();
            // Negative numbers are shown in the narrower of two widths that holds them: -1 fits 16
            // bits and gives FFFF, -40000 needs 32 bits and gives FFFF63C0.
            const quint64 u = v < 0 ? (v >= -32768 ? quint64(quint16(v)) : quint64(quint32(v))) : quint64(v);
            return Value(QString::number(u, 16).toUpper());
        });
        // strings
        add("len", 1, 1, [](Engine&, Value* a, int n) {
            QString s;
            return Value(qint64(textRef(a[0], s).size()));
        });
        add("left", 2, 2, [](Engine&, Value* a, int n) {
            QString s;
            return Value(textRef(a[0], s).left(wholeArg(a[1], "length")));
        });
        add("right", 2, 2, [](Engine&, Value* a, int n) {
            QString s;
            return Value(textRef(a[0], s).right(wholeArg(a[1], "length")));
        });
        add("mid", 2, 3, [](Engine&, Value* a, int n) {
            const QString s = textOf(a[0]);
            const int start = wholeArg(a[1], "start", 1);
            // Positions count from 1, so Mid("abcdef", 3, 2) calls mid(2, 2) and gives "cd". A
            // start beyond the end gives an empty text.
            return Value(n > 2 ? s.mid(start - 1, wholeArg(a[2], "length")) : s.mid(start - 1));
        });
        add("instr", 2, 3, [](Engine&, Value* a, int n) {
            int start = 1;
            int k = 0;
            // The optional start comes first, so with three arguments the two texts move up by one
            // place; k is the index of the text that is searched.
            if (n == 3) {
                start = wholeArg(a[0], "start", 1);
                k = 1;
            }
            const QString s = textOf(a[k]);
            const QString f = textOf(a[k + 1]);
            if (s.isEmpty() || start > s.size() + 1) // nothing is found in an empty text, not even ""
                return Value(qint64(0));
            // indexOf counts from 0 and gives -1 for no match, so adding 1 yields both the
            // script's position and its 0 for "not found".
            return Value(qint64(s.indexOf(f, start - 1) + 1));
        });
        add("ucase", 1, 1, [](Engine&, Value* a, int n) { return Value(textOf(a[0]).toUpper()); });
        add("lcase", 1, 1, [](Engine&, Value* a, int n) { return Value(textOf(a[0]).toLower()); });
        add("trim", 1, 1, [](Engine&, Value* a, int n) { return Value(trimmed(textOf(a[0]), true, true)); });
        add("ltrim", 1, 1, [](Engine&, Value* a, int n) { return Value(trimmed(textOf(a[0]), true, false)); });
        add("rtrim", 1, 1, [](Engine&, Value* a, int n) { return Value(trimmed(textOf(a[0]), false, true)); });
        add("chr", 1, 1, [](Engine&, Value* a, int n) {
            const qint64 c = a[0].toLong();
            if (c < 0 || c > 0xFFFF)
                throw invalidCall(QStringLiteral("Chr(%1)").arg(c));
            return c < 256 ? Value(charText(int(c))) : Value(QString(QChar(char16_t(c))));
        });
        add("asc", 1, 1, [](Engine&, Value* a, int n) {
            const QString s = textOf(a[0]);
            if (s.isEmpty())
                throw invalidCall(QStringLiteral("Asc of an empty string"));
            return Value(qint64(s[0].unicode()));
        });
        add("space", 1, 1, [](Engine&, Value* a, int n) {
            const int length = wholeArg(a[0], "length");
            // The length is checked before the text is made, so that a request that is too long
            // fails without allocating it.
            Limits::checkTextLength(length);
            return Value(QString(length, QLatin1Char(' ')));
        });
        add("split", 1, 2, [](Engine&, Value* a, int n) {
            const QString s = textOf(a[0]);
            const QString d = n > 1 ? textOf(a[1]) : QStringLiteral(" ");
            QVector<Value> parts;
            // An empty text gives an array without elements. An empty separator gives one element
            // with the whole text. Otherwise empty parts are kept: "a,,b" split at the comma has
            // three elements.
            if (!s.isEmpty()) {
                const QStringList l = d.isEmpty() ? QStringList{s} : s.split(d);
                for (const QString& p : l)
                    parts.append(Value(p));
            }
            return Value(ArrayData::fromList(parts));
        });
        add("join", 1, 2, [](Engine&, Value* a, int n) {
            const auto arr = arrayArg(a[0]);
            if (arr->dims() != 1)
                throw invalidCall(QStringLiteral("Join of an array with %1 dimensions").arg(arr->dims()));
            QStringList l;
            const QString separator = n > 1 ? textOf(a[1]) : QStringLiteral(" ");
            qint64 length = 0;
            for (const Value& v : arr->items) {
                l.append(v.toString());
                // The length is added up and checked item by item, before join builds the result.
                // It counts a separator after the last item too, so it is an upper bound.
                length += l.last().size() + separator.size();
                Limits::checkTextLength(length);
            }
            return Value(l.join(separator));
        });
        add("ubound", 1, 2, [](Engine&, Value* a, int n) {
            const auto arr = arrayArg(a[0]);
            return Value(qint64(arr->upper[dimArg(a, n, *arr)]));
        });
        add("lbound", 1, 2, [](Engine&, Value* a, int n) {
            const auto arr = arrayArg(a[0]);
            return Value(qint64(arr->lower[dimArg(a, n, *arr)]));
        });
        add("isnumeric", 1, 1, [](Engine&, Value* a, int n) {
            // An Empty value counts as numeric. A text does when the whole of it parses as a
            // number.
            if (a[0].isNumber() || a[0].isEmpty())
                return Value(true);
            double d;
            return Value(a[0].isString() && Value::parseNumber(a[0].rawString(), d));
        });
        add("isobject", 1, 1, [](Engine&, Value* a, int n) { return Value(a[0].isObject()); });
        add("format", 1, 2, [](Engine&, Value* a, int n) {
            // an object stands for its value (a motor's position, for one)
            const Value v = a[0].scalar();
            if (n < 2 || (!v.isNumber() && !v.isString()))
                return Value(v.toString());
            double d;
            // A text that is no number is returned unchanged and the pattern is not applied.
            if (v.isString() && !Value::parseNumber(v.rawString(), d))
                return Value(v.rawString());
            return Value(formatNumber(v.toDouble(), textOf(a[1])));
        });
        // time
        add("timer", 0, 0, [](Engine& e, Value*, int) { return Value(e.host().secondsSinceMidnight()); });
        add("now", 0, 0, [](Engine& e, Value*, int) {
            return Value(e.host().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        });
        add("sleep", 1, 1, [](Engine& e, Value* a, int n) {
            const qint64 ms = a[0].toLong();
            if (ms < 0)
                throw invalidCall(QStringLiteral("Sleep %1").arg(ms));
            e.sleepFor(ms);
            return Value();
        });
        return b;
    }();
    return t;
}

const QHash<QString, int>& byName() {
    // Built from table() on first use; each value is the position that callBuiltin takes.
    static const QHash<QString, int> names = [] {
        QHash<QString, int> h;
        for (size_t i = 0; i < table().size(); ++i)
            h.insert(QLatin1String(table()[i].name), int(i));
        return h;
    }();
    return names;
}

} // namespace

int findBuiltin(const QString& key) { return byName().value(key, -1); }

bool isBuiltin(const QString& key) { return byName().contains(key); }

// The index has to come from findBuiltin with a result other than -1, since it is not checked
// here. The test of n below is what allows the lambdas to read their required arguments unchecked.
Value callBuiltin(Engine& engine, int index, const QString& name, Value* args, int n) {
    const Builtin& b = table()[size_t(index)];
    if (n < b.minArgs || n > b.maxArgs)
        throw ScriptError(Err::WrongArgs, QStringLiteral("Wrong number of arguments: %1 takes %2, given %3")
                                              .arg(name)
                                              .arg(b.minArgs == b.maxArgs ? QString::number(b.minArgs)
                                                                          : QStringLiteral("%1 to %2").arg(b.minArgs).arg(b.maxArgs))
                                              .arg(n));
    return b.fn(engine, args, n);
}

} // namespace script
