#include "script/Builtins.h"

#include "script/Engine.h"
#include "script/HostObject.h"

#include <QtCore/QHash>

#include <cmath>
#include <functional>

namespace script {

namespace {

using Args = QList<Value>;
using Fn = std::function<Value(Engine&, Args&)>;

struct Builtin {
    int minArgs;
    int maxArgs;
    Fn fn;
};

ScriptError invalidCall(const QString& what) {
    return ScriptError(Err::InvalidCall, QStringLiteral("Invalid procedure call or argument: %1").arg(what));
}

Value math(const Args& a, double (*f)(double)) { return Value(f(a[0].toDouble())); }

qint64 checkedRange(double d, double lo, double hi) {
    const double r = roundHalfEven(d);
    if (r < lo || r > hi)
        throw ScriptError(Err::Overflow, QStringLiteral("Overflow: %1").arg(Value::formatDouble(d)));
    return qint64(r);
}

QString textOf(const Value& v) { return v.toString(); }

int wholeArg(const Value& v, const char* what, int min = 0) {
    const qint64 n = v.toLong();
    if (n < min || n > 100'000'000)
        throw invalidCall(QStringLiteral("%1 = %2").arg(QLatin1String(what)).arg(n));
    return int(n);
}

std::shared_ptr<ArrayData> arrayArg(const Value& v) {
    if (!v.isArray())
        throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: an array is expected"));
    return v.arrayRef();
}

int dimArg(const Args& a, const ArrayData& arr) {
    const int dim = a.size() > 1 ? int(a[1].toLong()) : 1;
    if (dim < 1 || dim > arr.dims())
        throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: dimension %1").arg(dim));
    return dim - 1;
}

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
            exp = true;
            t += c;
            t += s[++i];
        } else if (c != QLatin1Char(' ')) {
            break;
        }
        ++i;
    }
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok ? d : 0;
}

const QHash<QString, Builtin>& table() {
    static const QHash<QString, Builtin> t = [] {
        QHash<QString, Builtin> b;
        auto add = [&](const char* name, int lo, int hi, Fn fn) { b.insert(QLatin1String(name), Builtin{lo, hi, std::move(fn)}); };
        // numbers
        add("abs", 1, 1, [](Engine&, Args& a) {
            if (a[0].type() == Value::Type::Long)
                return Value(a[0].rawLong() < 0 ? -a[0].rawLong() : a[0].rawLong());
            return Value(std::fabs(a[0].toDouble()));
        });
        add("int", 1, 1, [](Engine&, Args& a) {
            if (a[0].type() == Value::Type::Long)
                return a[0];
            return Value(std::floor(a[0].toDouble()));
        });
        add("fix", 1, 1, [](Engine&, Args& a) {
            if (a[0].type() == Value::Type::Long)
                return a[0];
            return Value(std::trunc(a[0].toDouble()));
        });
        add("sgn", 1, 1, [](Engine&, Args& a) {
            const double d = a[0].toDouble();
            return Value(qint64(d > 0 ? 1 : d < 0 ? -1 : 0));
        });
        add("sqr", 1, 1, [](Engine&, Args& a) {
            const double d = a[0].toDouble();
            if (d < 0)
                throw invalidCall(QStringLiteral("Sqr of a negative number"));
            return Value(std::sqrt(d));
        });
        add("sin", 1, 1, [](Engine&, Args& a) { return math(a, std::sin); });
        add("cos", 1, 1, [](Engine&, Args& a) { return math(a, std::cos); });
        add("tan", 1, 1, [](Engine&, Args& a) { return math(a, std::tan); });
        add("atn", 1, 1, [](Engine&, Args& a) { return math(a, std::atan); });
        add("exp", 1, 1, [](Engine&, Args& a) {
            const double r = std::exp(a[0].toDouble());
            if (!std::isfinite(r))
                throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
            return Value(r);
        });
        add("log", 1, 1, [](Engine&, Args& a) {
            const double d = a[0].toDouble();
            if (d <= 0)
                throw invalidCall(QStringLiteral("Log of a number not above 0"));
            return Value(std::log(d));
        });
        add("rnd", 0, 1, [](Engine& e, Args&) { return Value(e.nextRandom()); });
        add("round", 1, 2, [](Engine&, Args& a) {
            const int digits = a.size() > 1 ? int(a[1].toLong()) : 0;
            if (digits < 0 || digits > 15)
                throw invalidCall(QStringLiteral("Round to %1 digits").arg(digits));
            const double scale = std::pow(10.0, digits);
            return Value(roundHalfEven(a[0].toDouble() * scale) / scale);
        });
        // conversions
        add("cint", 1, 1, [](Engine&, Args& a) { return Value(checkedRange(a[0].toDouble(), -32768, 32767)); });
        add("clng", 1, 1, [](Engine&, Args& a) { return Value(checkedRange(a[0].toDouble(), -2147483648.0, 2147483647.0)); });
        add("cdbl", 1, 1, [](Engine&, Args& a) { return Value(a[0].toDouble()); });
        add("cstr", 1, 1, [](Engine&, Args& a) { return Value(a[0].toString()); });
        add("cbool", 1, 1, [](Engine&, Args& a) { return Value(a[0].toBool()); });
        add("val", 1, 1, [](Engine&, Args& a) { return Value(valOf(textOf(a[0]))); });
        add("str", 1, 1, [](Engine&, Args& a) {
            const double d = a[0].toDouble();
            const QString s = a[0].isNumber() ? a[0].toString() : Value::formatDouble(d);
            return Value(d >= 0 ? QStringLiteral(" ") + s : s);
        });
        add("hex", 1, 1, [](Engine&, Args& a) {
            const qint64 n = a[0].toLong();
            const quint64 u = n < 0 ? (n >= -32768 ? quint64(quint16(n)) : quint64(quint32(n))) : quint64(n);
            return Value(QString::number(u, 16).toUpper());
        });
        // strings
        add("len", 1, 1, [](Engine&, Args& a) { return Value(qint64(textOf(a[0]).size())); });
        add("left", 2, 2, [](Engine&, Args& a) { return Value(textOf(a[0]).left(wholeArg(a[1], "length"))); });
        add("right", 2, 2, [](Engine&, Args& a) { return Value(textOf(a[0]).right(wholeArg(a[1], "length"))); });
        add("mid", 2, 3, [](Engine&, Args& a) {
            const QString s = textOf(a[0]);
            const int start = wholeArg(a[1], "start", 1);
            return Value(a.size() > 2 ? s.mid(start - 1, wholeArg(a[2], "length")) : s.mid(start - 1));
        });
        add("instr", 2, 3, [](Engine&, Args& a) {
            int start = 1;
            int k = 0;
            if (a.size() == 3) {
                start = wholeArg(a[0], "start", 1);
                k = 1;
            }
            const QString s = textOf(a[k]);
            const QString f = textOf(a[k + 1]);
            if (start > s.size() + 1)
                return Value(qint64(0));
            return Value(qint64(s.indexOf(f, start - 1) + 1));
        });
        add("ucase", 1, 1, [](Engine&, Args& a) { return Value(textOf(a[0]).toUpper()); });
        add("lcase", 1, 1, [](Engine&, Args& a) { return Value(textOf(a[0]).toLower()); });
        auto trim = [](const QString& s, bool left, bool right) {
            int b = 0, e = int(s.size());
            while (left && b < e && s[b] == QLatin1Char(' '))
                ++b;
            while (right && e > b && s[e - 1] == QLatin1Char(' '))
                --e;
            return s.mid(b, e - b);
        };
        add("trim", 1, 1, [trim](Engine&, Args& a) { return Value(trim(textOf(a[0]), true, true)); });
        add("ltrim", 1, 1, [trim](Engine&, Args& a) { return Value(trim(textOf(a[0]), true, false)); });
        add("rtrim", 1, 1, [trim](Engine&, Args& a) { return Value(trim(textOf(a[0]), false, true)); });
        add("chr", 1, 1, [](Engine&, Args& a) {
            const qint64 c = a[0].toLong();
            if (c < 0 || c > 0xFFFF)
                throw invalidCall(QStringLiteral("Chr(%1)").arg(c));
            return Value(QString(QChar(char16_t(c))));
        });
        add("asc", 1, 1, [](Engine&, Args& a) {
            const QString s = textOf(a[0]);
            if (s.isEmpty())
                throw invalidCall(QStringLiteral("Asc of an empty string"));
            return Value(qint64(s[0].unicode()));
        });
        add("space", 1, 1, [](Engine&, Args& a) { return Value(QString(wholeArg(a[0], "length"), QLatin1Char(' '))); });
        add("split", 1, 2, [](Engine&, Args& a) {
            const QString s = textOf(a[0]);
            const QString d = a.size() > 1 ? textOf(a[1]) : QStringLiteral(" ");
            QVector<Value> parts;
            if (!s.isEmpty()) {
                const QStringList l = d.isEmpty() ? QStringList{s} : s.split(d);
                for (const QString& p : l)
                    parts.append(Value(p));
            }
            return Value(ArrayData::fromList(parts));
        });
        add("join", 1, 2, [](Engine&, Args& a) {
            const auto arr = arrayArg(a[0]);
            if (arr->dims() != 1)
                throw invalidCall(QStringLiteral("Join of an array with %1 dimensions").arg(arr->dims()));
            QStringList l;
            for (const Value& v : arr->items)
                l.append(v.toString());
            return Value(l.join(a.size() > 1 ? textOf(a[1]) : QStringLiteral(" ")));
        });
        add("ubound", 1, 2, [](Engine&, Args& a) {
            const auto arr = arrayArg(a[0]);
            return Value(qint64(arr->upper[dimArg(a, *arr)]));
        });
        add("lbound", 1, 2, [](Engine&, Args& a) {
            const auto arr = arrayArg(a[0]);
            return Value(qint64(arr->lower[dimArg(a, *arr)]));
        });
        add("isnumeric", 1, 1, [](Engine&, Args& a) {
            if (a[0].isNumber() || a[0].isEmpty())
                return Value(true);
            double d;
            return Value(a[0].isString() && Value::parseNumber(a[0].rawString(), d));
        });
        add("isobject", 1, 1, [](Engine&, Args& a) { return Value(a[0].isObject()); });
        add("format", 1, 2, [](Engine&, Args& a) {
            if (a.size() < 2 || (!a[0].isNumber() && !a[0].isString()))
                return Value(a[0].toString());
            double d;
            if (a[0].isString() && !Value::parseNumber(a[0].rawString(), d))
                return Value(a[0].rawString());
            return Value(formatNumber(a[0].toDouble(), textOf(a[1])));
        });
        // time
        add("timer", 0, 0, [](Engine& e, Args&) { return Value(e.host().secondsSinceMidnight()); });
        add("now", 0, 0, [](Engine& e, Args&) {
            return Value(e.host().now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        });
        add("sleep", 1, 1, [](Engine& e, Args& a) {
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

} // namespace

QString formatNumber(double value, const QString& pattern) {
    const int dot = int(pattern.indexOf(QLatin1Char('.')));
    int decimals = 0;
    if (dot >= 0)
        for (int i = dot + 1; i < pattern.size() && (pattern[i] == QLatin1Char('0') || pattern[i] == QLatin1Char('#')); ++i)
            ++decimals;
    const QString intPart = dot >= 0 ? pattern.left(dot) : pattern;
    const bool group = intPart.contains(QLatin1Char(','));
    int minIntDigits = int(intPart.count(QLatin1Char('0')));
    // round half away from zero, as number formats do
    const double scale = std::pow(10.0, decimals);
    double r = std::round(std::fabs(value) * scale) / scale;
    QString digits = QString::number(r, 'f', decimals);
    QString whole = dot >= 0 && decimals > 0 ? digits.left(digits.indexOf(QLatin1Char('.'))) : digits;
    const QString frac = decimals > 0 ? digits.mid(digits.indexOf(QLatin1Char('.')) + 1) : QString();
    if (whole == QLatin1String("0") && minIntDigits == 0)
        whole.clear();
    while (whole.size() < minIntDigits)
        whole.prepend(QLatin1Char('0'));
    if (group) {
        for (int i = int(whole.size()) - 3; i > 0; i -= 3)
            whole.insert(i, QLatin1Char(','));
    }
    QString out = whole;
    if (decimals > 0)
        out += QLatin1Char('.') + frac;
    const bool negative = value < 0 && r != 0;
    return negative ? QLatin1Char('-') + out : out;
}

bool isBuiltin(const QString& key) { return table().contains(key); }

bool callBuiltin(Engine& engine, const QString& key, const QString& name, QList<Value>& args, Value& result) {
    const auto it = table().find(key);
    if (it == table().end())
        return false;
    if (args.size() < it->minArgs || args.size() > it->maxArgs)
        throw ScriptError(Err::WrongArgs, QStringLiteral("Wrong number of arguments: %1 takes %2, given %3")
                                              .arg(name)
                                              .arg(it->minArgs == it->maxArgs ? QString::number(it->minArgs)
                                                                              : QStringLiteral("%1 to %2").arg(it->minArgs).arg(it->maxArgs))
                                              .arg(args.size()));
    result = it->fn(engine, args);
    return true;
}

} // namespace script
