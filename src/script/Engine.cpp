#include "script/Engine.h"

#include "script/Builtins.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QThread>
#include <QtCore/QTime>

#include <cmath>
#include <limits>

namespace script {

void ScriptHost::sleep(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(std::min<qint64>(5, std::max<qint64>(0, deadline.remainingTime())));
    }
}

double ScriptHost::secondsSinceMidnight() const {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

QString Engine::Result::message() const {
    ScriptError e(errorNumber, errorText, errorLine);
    e.file = errorFile;
    return status == Failed ? e.message() : QString();
}

namespace {

/// The Err object of a run: Number, Description, Clear, Raise.
class ErrObject : public HostObject {
public:
    explicit ErrObject(Engine& e) : m_engine(e) {}
    QString typeName() const override { return QStringLiteral("ErrObject"); }
    bool hasMember(const QString& name) const override {
        const QString k = name.toLower();
        return k == QLatin1String("number") || k == QLatin1String("description") || k == QLatin1String("clear")
            || k == QLatin1String("raise") || k.isEmpty();
    }
    Value get(const QString& name, QList<Value>& args) override {
        const QString k = name.toLower();
        if ((k == QLatin1String("number") || k.isEmpty()) && args.isEmpty())
            return Value(qint64(m_engine.err.number));
        if (k == QLatin1String("description") && args.isEmpty())
            return Value(m_engine.err.description);
        if (k == QLatin1String("clear") && args.isEmpty()) {
            m_engine.err = {};
            return Value();
        }
        if (k == QLatin1String("raise") && !args.isEmpty() && args.size() <= 3) {
            const int n = int(args[0].toLong());
            throw ScriptError(n, args.size() > 2 ? args[2].toString() : QStringLiteral("Error %1").arg(n));
        }
        noMember(name);
    }
    void set(const QString& name, const QList<Value>& args, const Value& v) override {
        const QString k = name.toLower();
        if (k == QLatin1String("number") && args.isEmpty())
            m_engine.err.number = int(v.toLong());
        else if (k == QLatin1String("description") && args.isEmpty())
            m_engine.err.description = v.toString();
        else
            noMember(name);
    }

private:
    Engine& m_engine;
};

bool bothLongish(const Value& a, const Value& b) {
    auto longish = [](const Value& v) {
        const auto t = v.type();
        return t == Value::Type::Long || t == Value::Type::Boolean || t == Value::Type::Empty;
    };
    return longish(a) && longish(b);
}

ScriptError divByZero() { return ScriptError(Err::DivByZero, QStringLiteral("Division by zero")); }

/// An object with a default property stands for that property's value.
Value scalar(const Value& v) {
    Value d;
    if (v.isObject() && v.objectRef() && v.objectRef()->defaultValue(d))
        return d;
    return v;
}

/// -1, 0 or 1; numbers numerically, text as text, a number against numeric text numerically.
int compareValues(const Value& a0, const Value& b0) {
    const Value a = scalar(a0), b = scalar(b0);
    if (a.isObject() || b.isObject() || a.isArray() || b.isArray())
        throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: objects compare with 'Is'"));
    const bool as = a.isString(), bs = b.isString();
    if (as && bs) {
        const int c = a.rawString().compare(b.rawString());
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (as || bs) {
        const Value& s = as ? a : b;
        const Value& o = as ? b : a;
        double d;
        if (!o.isEmpty() && !Value::parseNumber(s.rawString(), d)) {
            const int c = a.toString().compare(b.toString());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        if (o.isEmpty()) {
            const int c = a.toString().compare(b.toString());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }
    if (bothLongish(a, b)) {
        const qint64 x = a.toLong(), y = b.toLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

Value arith(Op op, const Value& a, const Value& b) {
    if (op == Op::Add && (a.isString() || b.isString()) && (a.isString() || a.isEmpty()) && (b.isString() || b.isEmpty()))
        return Value(a.toString() + b.toString());
    if (bothLongish(a, b) && op != Op::Div && op != Op::Pow) {
        const qint64 x = a.toLong(), y = b.toLong();
        qint64 r;
        switch (op) {
        case Op::Add:
            if (!__builtin_add_overflow(x, y, &r))
                return Value(r);
            break;
        case Op::Sub:
            if (!__builtin_sub_overflow(x, y, &r))
                return Value(r);
            break;
        case Op::Mul:
            if (!__builtin_mul_overflow(x, y, &r))
                return Value(r);
            break;
        default: break;
        }
    }
    switch (op) {
    case Op::IntDiv:
    case Op::Mod: {
        const qint64 x = a.toLong(), y = b.toLong();
        if (y == 0)
            throw divByZero();
        if (y == -1)
            return Value(op == Op::Mod ? qint64(0) : -x);
        return Value(op == Op::Mod ? x % y : x / y);
    }
    default: break;
    }
    const double x = a.toDouble(), y = b.toDouble();
    double r = 0;
    switch (op) {
    case Op::Add: r = x + y; break;
    case Op::Sub: r = x - y; break;
    case Op::Mul: r = x * y; break;
    case Op::Div:
        if (y == 0)
            throw divByZero();
        r = x / y;
        break;
    case Op::Pow:
        if (x < 0 && y != std::floor(y))
            throw ScriptError(Err::InvalidCall, QStringLiteral("Invalid procedure call: a negative number to a fractional power"));
        r = std::pow(x, y);
        break;
    default: break;
    }
    if (!std::isfinite(r))
        throw ScriptError(Err::Overflow, QStringLiteral("Overflow"));
    return Value(r);
}

Value logical(Op op, const Value& a, const Value& b) {
    if (a.type() == Value::Type::Boolean && b.type() == Value::Type::Boolean) {
        const bool x = a.rawBool(), y = b.rawBool();
        return Value(op == Op::And ? (x && y) : op == Op::Or ? (x || y) : (x != y));
    }
    const qint64 x = a.toLong(), y = b.toLong();
    return Value(op == Op::And ? (x & y) : op == Op::Or ? (x | y) : (x ^ y));
}


} // namespace

class Engine::FrameGuard {
public:
    FrameGuard(Engine& e, Frame* f) : m_e(e), m_saved(e.m_frame) {
        if (++e.m_depth > 2000) {
            --e.m_depth;
            throw ScriptError(28, QStringLiteral("Out of stack space (too deep recursion)"));
        }
        e.m_frame = f;
    }
    ~FrameGuard() {
        m_e.m_frame = m_saved;
        --m_e.m_depth;
    }

private:
    Engine& m_e;
    Frame* m_saved;
};

Engine::Engine(ScriptHost* host) : m_host(host), m_rng(QRandomGenerator::securelySeeded()) {
    m_errObject = std::make_shared<ErrObject>(*this);
}

Engine::~Engine() = default;

bool Engine::registerObject(const QString& name, const Value& object) {
    if (!object.isObject() || object.isNothing())
        return false;
    QString key;
    if (name == QLatin1String("*")) {
        key = name;
    } else if (name.size() > 2 && name.startsWith(QLatin1Char('=')) && name.endsWith(QLatin1Char('.'))) {
        key = name.mid(1, name.size() - 2).toLower();
        for (QChar c : key)
            if (!(c.isLetterOrNumber() || c == QLatin1Char('_')))
                return false;
        if (!key[0].isLetter())
            return false;
    } else {
        return false;
    }
    Pending p{false, key, object};
    if (m_running)
        m_pending.append(p);
    else
        applyRegistration(p);
    return true;
}

void Engine::removeRegistrations(const QString& name) {
    QString key = name;
    if (name.startsWith(QLatin1Char('=')) && name.endsWith(QLatin1Char('.')))
        key = name.mid(1, name.size() - 2).toLower();
    Pending p{true, key, Value()};
    if (m_running)
        m_pending.append(p);
    else
        applyRegistration(p);
}

void Engine::applyRegistration(const Pending& p) {
    if (p.remove) {
        if (p.name.isEmpty())
            m_registrations.clear();
        else
            m_registrations.removeIf([&](const Registration& r) { return r.name == p.name; });
        return;
    }
    if (p.name != QLatin1String("*"))
        m_registrations.removeIf([&](const Registration& r) { return r.name == p.name; });
    m_registrations.append({p.name, p.object});
}

QStringList Engine::registeredNames() const {
    QList<Registration> regs = m_registrations;
    QStringList out;
    auto apply = [&](const Pending& p) {
        if (p.remove) {
            if (p.name.isEmpty())
                regs.clear();
            else
                regs.removeIf([&](const Registration& r) { return r.name == p.name; });
        } else {
            if (p.name != QLatin1String("*"))
                regs.removeIf([&](const Registration& r) { return r.name == p.name; });
            regs.append({p.name, p.object});
        }
    };
    for (const Pending& p : m_pending)
        apply(p);
    for (const Registration& r : regs)
        out.append(r.name == QLatin1String("*") ? r.name : QStringLiteral("=%1.").arg(r.name));
    return out;
}

Engine::Result Engine::check(const QString& source, const QString& fileName) {
    Result r;
    try {
        parseProgram(source);
    } catch (const ScriptError& e) {
        r.status = Result::Failed;
        r.errorNumber = e.number;
        r.errorText = e.description;
        r.errorLine = e.line;
        r.errorFile = fileName;
    }
    return r;
}

Engine::Result Engine::run(const QString& source, const QString& fileName) {
    Result r;
    r.errorFile = fileName;
    if (m_running) {
        r.status = Result::Failed;
        r.errorNumber = Err::InvalidCall;
        r.errorText = QStringLiteral("A script is already running");
        return r;
    }
    m_running = true;
    m_stop = false;
    m_file = fileName;
    m_global = Frame();
    m_frame = &m_global;
    m_depth = 0;
    m_line = 0;
    err = {};
    m_sinceProcess.start();
    try {
        m_program = parseProgram(source);
        execBlock(m_program->main);
    } catch (const ScriptError& e) {
        r.status = Result::Failed;
        r.errorNumber = e.number;
        r.errorText = e.description;
        r.errorLine = e.line > 0 ? e.line : m_line;
    } catch (const StopSignal&) {
        r.status = m_stop ? Result::Stopped : Result::Completed;
    } catch (const std::exception& e) {
        // an outside object failed in a way of its own: report it, never crash the program
        r.status = Result::Failed;
        r.errorNumber = 51;
        r.errorText = QStringLiteral("Internal error: %1").arg(QString::fromLocal8Bit(e.what()));
        r.errorLine = m_line;
    }
    m_global = Frame();
    m_frame = &m_global;
    m_program.reset();
    m_running = false;
    m_stop = false;
    const QList<Pending> pending = std::exchange(m_pending, {});
    for (const Pending& p : pending)
        applyRegistration(p);
    return r;
}

void Engine::tick(int line) {
    m_line = line;
    ++m_statements;
    if (m_stop)
        throw StopSignal{};
    if ((m_statements & 255) == 0 && m_sinceProcess.elapsed() >= m_processIntervalMs) {
        m_sinceProcess.restart();
        m_host->processMessages();
        if (m_stop)
            throw StopSignal{};
    }
}

void Engine::sleepFor(qint64 ms) {
    while (ms > 0) {
        const int slice = int(std::min<qint64>(ms, 50));
        m_host->sleep(slice);
        ms -= slice;
        m_sinceProcess.restart();
        if (m_stop)
            throw StopSignal{};
    }
}

Engine::Flow Engine::execBlock(const Block& block) {
    for (const StmtP& s : block) {
        tick(s->line);
        try {
            const Flow f = exec(*s);
            if (f != Flow::Normal)
                return f;
        } catch (ScriptError& e) {
            if (e.line <= 0)
                e.line = s->line;
            if (!m_frame->resumeNext)
                throw;
            err.number = e.number;
            err.description = e.description;
        }
    }
    return Flow::Normal;
}

Engine::Flow Engine::exec(const Stmt& s) {
    switch (s.kind) {
    case Stmt::Dim:
    case Stmt::ReDim: execDim(s); return Flow::Normal;
    case Stmt::Const:
        for (const DimItem& d : s.dims) {
            if (m_frame->vars.contains(d.key))
                throw ScriptError(Err::IllegalAssign, QStringLiteral("Name redefined: '%1'").arg(d.name));
            m_frame->vars.insert(d.key, eval(*d.bounds[0].second).detached());
            m_frame->consts.insert(d.key);
        }
        return Flow::Normal;
    case Stmt::Assign: assign(*s.target, eval(*s.value), false); return Flow::Normal;
    case Stmt::SetAssign: {
        Value v = eval(*s.value);
        if (!v.isObject())
            throw ScriptError(Err::ObjectRequired, QStringLiteral("Object required: Set needs an object"));
        assign(*s.target, v, true);
        return Flow::Normal;
    }
    case Stmt::CallStmt:
        if (s.target->kind == Expr::Call)
            evalCall(*s.target, true);
        else if (s.target->kind == Expr::Member)
            evalMember(*s.target, true);
        else
            evalName(*s.target);
        return Flow::Normal;
    case Stmt::If:
        for (size_t i = 0; i < s.blocks.size(); ++i) {
            if (i >= s.conditions.size() || eval(*s.conditions[i]).toBool())
                return execBlock(s.blocks[i]);
        }
        return Flow::Normal;
    case Stmt::Select: {
        const Value v = eval(*s.value);
        for (const CaseClause& c : s.cases) {
            bool hit = c.tests.empty();
            for (const CaseClause::Test& t : c.tests) {
                switch (t.kind) {
                case CaseClause::Test::Equal: hit = compareValues(v, eval(*t.a)) == 0; break;
                case CaseClause::Test::Range:
                    hit = compareValues(v, eval(*t.a)) >= 0 && compareValues(v, eval(*t.b)) <= 0;
                    break;
                case CaseClause::Test::Compare: {
                    const int c2 = compareValues(v, eval(*t.a));
                    switch (t.op) {
                    case Op::Eq: hit = c2 == 0; break;
                    case Op::Ne: hit = c2 != 0; break;
                    case Op::Lt: hit = c2 < 0; break;
                    case Op::Gt: hit = c2 > 0; break;
                    case Op::Le: hit = c2 <= 0; break;
                    default: hit = c2 >= 0; break;
                    }
                    break;
                }
                }
                if (hit)
                    break;
            }
            if (hit)
                return execBlock(c.body);
        }
        return Flow::Normal;
    }
    case Stmt::For: return execFor(s);
    case Stmt::ForEach: return execForEach(s);
    case Stmt::Do: return execDo(s);
    case Stmt::While:
        while (eval(*s.condition).toBool()) {
            const Flow f = execBlock(s.blocks[0]);
            if (f != Flow::Normal)
                return f;
            tick(s.line);
        }
        return Flow::Normal;
    case Stmt::Exit:
        if (s.exitWhat == QLatin1String("for"))
            return Flow::ExitFor;
        if (s.exitWhat == QLatin1String("do"))
            return Flow::ExitDo;
        return Flow::ExitProc;
    case Stmt::OnErrorResume: m_frame->resumeNext = true; return Flow::Normal;
    case Stmt::OnErrorGoto0:
        m_frame->resumeNext = false;
        err = {};
        return Flow::Normal;
    case Stmt::Print: execPrint(s); return Flow::Normal;
    case Stmt::End: throw StopSignal{};
    case Stmt::Nop: return Flow::Normal;
    }
    return Flow::Normal;
}

Engine::Flow Engine::execFor(const Stmt& s) {
    Value from = eval(*s.from);
    const Value to = eval(*s.to);
    const Value step = s.step ? eval(*s.step) : Value(qint64(1));
    const bool integral = bothLongish(from, to) && bothLongish(step, Value());
    const double stepD = step.toDouble();
    const double toD = to.toDouble();
    assignName(s.varKey, s.var, integral ? Value(from.toLong()) : Value(from.toDouble()), s.line);
    for (;;) {
        Value* cur = findVar(s.varKey);
        const Value v = cur ? *cur : Value();
        const double d = v.toDouble();
        if (stepD >= 0 ? d > toD : d < toD)
            break;
        const Flow f = execBlock(s.blocks[0]);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        tick(s.line);
        cur = findVar(s.varKey);
        assignName(s.varKey, s.var, arith(Op::Add, cur ? *cur : Value(), step), s.line);
    }
    return Flow::Normal;
}

Engine::Flow Engine::execForEach(const Stmt& s) {
    const Value coll = eval(*s.value);
    QList<Value> items;
    if (coll.isArray()) {
        const auto a = coll.arrayRef();
        items = QList<Value>(a->items.begin(), a->items.end());
    } else if (!coll.toObject().enumerate(items)) {
        throw ScriptError(451, QStringLiteral("Object not a collection: %1").arg(coll.toObject().typeName()));
    }
    for (const Value& item : items) {
        assignName(s.varKey, s.var, item, s.line);
        const Flow f = execBlock(s.blocks[0]);
        if (f == Flow::ExitFor)
            break;
        if (f != Flow::Normal)
            return f;
        tick(s.line);
    }
    return Flow::Normal;
}

Engine::Flow Engine::execDo(const Stmt& s) {
    auto holds = [&] {
        const bool c = eval(*s.condition).toBool();
        return s.untilLoop ? !c : c;
    };
    for (;;) {
        if (s.testAtTop && !holds())
            break;
        const Flow f = execBlock(s.blocks[0]);
        if (f == Flow::ExitDo)
            break;
        if (f != Flow::Normal)
            return f;
        tick(s.line);
        if (!s.testAtTop && s.condition && !holds())
            break;
    }
    return Flow::Normal;
}

void Engine::execDim(const Stmt& s) {
    for (const DimItem& d : s.dims) {
        Value v;
        if (d.isArray) {
            QVector<int> lo, hi;
            for (const auto& [l, u] : d.bounds) {
                const qint64 lv = l ? eval(*l).toLong() : 0;
                const qint64 uv = eval(*u).toLong();
                if (lv < INT_MIN || uv > INT_MAX || uv < lv - 1)
                    throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: bounds %1 to %2").arg(lv).arg(uv));
                lo.append(int(lv));
                hi.append(int(uv));
            }
            if (lo.isEmpty()) { // a() : a dynamic array without elements
                lo = {0};
                hi = {-1};
            }
            auto arr = ArrayData::make(lo, hi);
            if (s.kind == Stmt::ReDim && s.preserve) {
                Value* old = findVar(d.key);
                if (old && old->isArray()) {
                    const auto prev = old->arrayRef();
                    if (prev->dims() == arr->dims()) {
                        // copy the elements whose indices exist in both
                        QVector<qint64> idx(prev->dims());
                        for (int i = 0; i < prev->items.size(); ++i) {
                            qint64 rest = i;
                            bool inside = true;
                            for (int k = prev->dims() - 1; k >= 0; --k) {
                                const qint64 len = qint64(prev->upper[k]) - prev->lower[k] + 1;
                                idx[k] = prev->lower[k] + rest % len;
                                rest /= len;
                                if (idx[k] < arr->lower[k] || idx[k] > arr->upper[k])
                                    inside = false;
                            }
                            if (inside)
                                arr->at(idx) = prev->items[i];
                        }
                    }
                }
            }
            v = Value(arr);
        }
        if (s.kind == Stmt::ReDim) {
            Frame* owner = nullptr;
            if (Value* old = findVar(d.key, &owner)) {
                if (owner->consts.contains(d.key))
                    throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a constant").arg(d.name));
                *old = v;
                continue;
            }
        } else if (m_frame->vars.contains(d.key)) {
            throw ScriptError(Err::IllegalAssign, QStringLiteral("Name redefined: '%1'").arg(d.name));
        }
        m_frame->vars.insert(d.key, v);
    }
}

void Engine::execPrint(const Stmt& s) {
    QString line;
    for (size_t i = 0; i < s.items.size(); ++i) {
        const Value v = scalar(eval(*s.items[i]));
        line += v.isObject() ? (v.isNothing() ? QStringLiteral("Nothing") : v.toObject().typeName()) : v.toString();
        if (s.separators[i] == QLatin1Char(','))
            line += QLatin1Char('\t');
    }
    m_host->print(line);
}

Value* Engine::findVar(const QString& key, Frame** owner) {
    if (m_frame != &m_global) {
        auto it = m_frame->vars.find(key);
        if (it != m_frame->vars.end()) {
            if (owner)
                *owner = m_frame;
            return &*it;
        }
    }
    auto it = m_global.vars.find(key);
    if (it != m_global.vars.end()) {
        if (owner)
            *owner = &m_global;
        return &*it;
    }
    return nullptr;
}

HostObject* Engine::globalMemberOwner(const QString& name) {
    for (const Registration& r : m_registrations)
        if (r.name == QLatin1String("*") && r.object.toObject().hasMember(name))
            return &r.object.toObject();
    return nullptr;
}

Value Engine::eval(const Expr& e) {
    switch (e.kind) {
    case Expr::Literal: return e.literal;
    case Expr::Name: return evalName(e);
    case Expr::Member: return evalMember(e, false);
    case Expr::Call: return evalCall(e, false);
    case Expr::Unary: {
        const Value a = eval(*e.a);
        if (e.op == Op::Not)
            return a.type() == Value::Type::Boolean ? Value(!a.rawBool()) : Value(~a.toLong());
        if (a.type() == Value::Type::Long && a.rawLong() != std::numeric_limits<qint64>::min())
            return Value(-a.rawLong());
        if (a.isEmpty() || a.type() == Value::Type::Boolean)
            return Value(-a.toLong());
        return Value(-a.toDouble());
    }
    case Expr::Binary: {
        const Value a = eval(*e.a);
        const Value b = eval(*e.b);
        switch (e.op) {
        case Op::Concat: {
            if (scalar(a).isObject() || scalar(b).isObject())
                throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: '&' with an object"));
            return Value(a.toString() + b.toString());
        }
        case Op::Eq: return Value(compareValues(a, b) == 0);
        case Op::Ne: return Value(compareValues(a, b) != 0);
        case Op::Lt: return Value(compareValues(a, b) < 0);
        case Op::Gt: return Value(compareValues(a, b) > 0);
        case Op::Le: return Value(compareValues(a, b) <= 0);
        case Op::Ge: return Value(compareValues(a, b) >= 0);
        case Op::Is: {
            if (!a.isObject() || !b.isObject())
                throw ScriptError(Err::ObjectRequired, QStringLiteral("Object required: 'Is' compares objects"));
            const auto x = a.objectRef(), y = b.objectRef();
            return Value((!x && !y) || (x && y && x->identity() == y->identity()));
        }
        case Op::And:
        case Op::Or:
        case Op::Xor: return logical(e.op, a, b);
        default: return arith(e.op, a, b);
        }
    }
    }
    return Value();
}

Value Engine::evalName(const Expr& e) {
    if (Value* v = findVar(e.key))
        return *v;
    if (m_program) {
        const auto p = m_program->procedures.find(e.key);
        if (p != m_program->procedures.end())
            return callProcedure(**p, {}, e.line);
    }
    if (e.key == QLatin1String("err"))
        return Value(m_errObject);
    for (const Registration& r : m_registrations)
        if (r.name == e.key)
            return r.object;
    if (HostObject* o = globalMemberOwner(e.name)) {
        QList<Value> none;
        return o->get(e.name, none);
    }
    QList<Value> none;
    Value result;
    if (script::callBuiltin(*this, e.key, e.name, none, result))
        return result;
    throw ScriptError(Err::Undefined, QStringLiteral("Variable is undefined: '%1'").arg(e.name));
}

QList<Value> Engine::evalArgs(const std::vector<ExprP>& args) {
    QList<Value> out;
    out.reserve(int(args.size()));
    for (const ExprP& a : args)
        out.append(eval(*a));
    return out;
}

QVector<qint64> Engine::indices(const QList<Value>& args) {
    QVector<qint64> idx;
    idx.reserve(args.size());
    for (const Value& v : args)
        idx.append(v.toLong());
    return idx;
}

bool Engine::isVariableRef(const Expr& e) {
    if (e.kind == Expr::Name)
        return findVar(e.key) != nullptr;
    if (e.kind == Expr::Call && e.a->kind == Expr::Name) {
        const Value* v = findVar(e.a->key);
        return v && v->isArray();
    }
    return false;
}

void Engine::writeBack(const std::vector<ExprP>& argExprs, const QList<Value>& values, int count) {
    for (int i = 0; i < count && i < int(argExprs.size()) && i < values.size(); ++i)
        if (isVariableRef(*argExprs[i]))
            assign(*argExprs[i], values[i], values[i].isObject());
}

Value Engine::evalMember(const Expr& e, bool asStatement) {
    const Value holder = eval(*e.a); // keeps the object alive for the call
    HostObject& obj = holder.toObject();
    QList<Value> none;
    return asStatement ? obj.call(e.name, none) : obj.get(e.name, none);
}

Value Engine::evalCall(const Expr& e, bool asStatement) {
    const Expr& target = *e.a;
    if (target.kind == Expr::Member) {
        const Value holder = eval(*target.a);
        HostObject& obj = holder.toObject();
        QList<Value> args = evalArgs(e.args);
        const int n = int(args.size());
        Value r = asStatement ? obj.call(target.name, args) : obj.get(target.name, args);
        if (!e.byValue)
            writeBack(e.args, args, n);
        return r;
    }
    if (target.kind == Expr::Name) {
        if (Value* v = findVar(target.key)) {
            if (v->isArray()) {
                const auto arr = v->arrayRef();
                return arr->at(indices(evalArgs(e.args)));
            }
        }
        if (m_program) {
            const auto p = m_program->procedures.find(target.key);
            if (p != m_program->procedures.end())
                return callProcedure(**p, e.args, e.line, e.byValue);
        }
        Value holder;
        bool haveHolder = false;
        if (Value* v = findVar(target.key)) {
            holder = *v;
            haveHolder = true;
        } else {
            for (const Registration& r : m_registrations)
                if (r.name == target.key) {
                    holder = r.object;
                    haveHolder = true;
                    break;
                }
        }
        if (haveHolder) {
            if (!holder.isObject())
                throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: '%1' is not an array").arg(target.name));
            QList<Value> args = evalArgs(e.args);
            return holder.toObject().get(QString(), args);
        }
        if (target.key == QLatin1String("err")) {
            QList<Value> args = evalArgs(e.args);
            return m_errObject->get(QString(), args);
        }
        if (HostObject* o = globalMemberOwner(target.name)) {
            QList<Value> args = evalArgs(e.args);
            const int n = int(args.size());
            Value r = asStatement ? o->call(target.name, args) : o->get(target.name, args);
            if (!e.byValue)
                writeBack(e.args, args, n);
            return r;
        }
        QList<Value> args = evalArgs(e.args);
        Value result;
        if (script::callBuiltin(*this, target.key, target.name, args, result))
            return result;
        throw ScriptError(Err::NotDefined, QStringLiteral("Sub or Function not defined: '%1'").arg(target.name));
    }
    // (expr)(args): index the array or call the object's default member
    const Value v = eval(target);
    QList<Value> args = evalArgs(e.args);
    if (v.isArray())
        return v.arrayRef()->at(indices(args));
    return v.toObject().get(QString(), args);
}

Value Engine::callProcedure(const Procedure& p, const std::vector<ExprP>& argExprs, int line, bool byValue) {
    if (argExprs.size() > p.params.size())
        throw ScriptError(Err::WrongArgs, QStringLiteral("Wrong number of arguments: %1 takes %2, given %3")
                                              .arg(p.name).arg(p.params.size()).arg(argExprs.size()));
    Frame frame;
    frame.proc = &p;
    for (size_t i = 0; i < p.params.size(); ++i) {
        const Param& par = p.params[i];
        Value v;
        if (i < argExprs.size()) {
            v = eval(*argExprs[i]).detached();
        } else if (par.optional) {
            if (par.defaultValue)
                v = eval(*par.defaultValue);
        } else {
            throw ScriptError(Err::WrongArgs, QStringLiteral("Wrong number of arguments: %1 takes %2, given %3")
                                                  .arg(p.name).arg(p.params.size()).arg(argExprs.size()));
        }
        frame.vars.insert(par.key, v);
    }
    if (p.isFunction)
        frame.vars.insert(p.key, Value());
    {
        FrameGuard guard(*this, &frame);
        execBlock(p.body);
    }
    m_line = line;
    // ByRef parameters give their final value back to the caller's variables
    for (size_t i = 0; i < argExprs.size(); ++i)
        if (p.params[i].byRef && !byValue && isVariableRef(*argExprs[i]))
            assign(*argExprs[i], frame.vars.value(p.params[i].key), false);
    return p.isFunction ? frame.vars.value(p.key) : Value();
}

void Engine::assignName(const QString& key, const QString& name, const Value& value, int line) {
    Frame* owner = nullptr;
    if (Value* v = findVar(key, &owner)) {
        if (owner->consts.contains(key))
            throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a constant").arg(name), line);
        *v = value.detached();
        return;
    }
    if (HostObject* o = globalMemberOwner(name)) {
        o->set(name, {}, value);
        return;
    }
    for (const Registration& r : m_registrations)
        if (r.name == key)
            throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a registered object").arg(name), line);
    if (m_program && m_program->procedures.contains(key))
        throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a procedure").arg(name), line);
    if (m_program && m_program->optionExplicit)
        throw ScriptError(Err::Undefined, QStringLiteral("Variable is undefined: '%1'").arg(name), line);
    m_frame->vars.insert(key, value.detached());
}

void Engine::assign(const Expr& target, const Value& value, bool isSet) {
    switch (target.kind) {
    case Expr::Name: assignName(target.key, target.name, value, target.line); return;
    case Expr::Member: {
        const Value holder = eval(*target.a);
        holder.toObject().set(target.name, {}, value);
        return;
    }
    case Expr::Call: {
        const Expr& t = *target.a;
        if (t.kind == Expr::Name) {
            Frame* owner = nullptr;
            if (Value* v = findVar(t.key, &owner)) {
                if (v->isArray()) {
                    const QVector<qint64> idx = indices(evalArgs(target.args));
                    v = findVar(t.key); // evaluating the indices may have added variables
                    v->arrayRef()->at(idx) = value.detached();
                    return;
                }
                if (v->isObject()) {
                    const Value holder = *v;
                    holder.toObject().set(QString(), evalArgs(target.args), value);
                    return;
                }
                throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: '%1' is not an array").arg(t.name));
            }
            if (HostObject* o = globalMemberOwner(t.name)) {
                o->set(t.name, evalArgs(target.args), value);
                return;
            }
            for (const Registration& r : m_registrations)
                if (r.name == t.key) {
                    const Value holder = r.object;
                    holder.toObject().set(QString(), evalArgs(target.args), value);
                    return;
                }
            throw ScriptError(Err::Undefined, QStringLiteral("Variable is undefined: '%1'").arg(t.name));
        }
        if (t.kind == Expr::Member) {
            const Value holder = eval(*t.a);
            holder.toObject().set(t.name, evalArgs(target.args), value);
            return;
        }
        const Value holder = eval(t);
        if (holder.isArray())
            throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment to a temporary array"));
        holder.toObject().set(QString(), evalArgs(target.args), value);
        return;
    }
    default: throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment"));
    }
}

} // namespace script
