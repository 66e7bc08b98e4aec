/*
 * Runs a compiled script: execute walks the instructions of the current unit, taking operands from
 * one stack of values and pushing results onto it. The same stack holds the arguments, locals and
 * operands of every call, while m_globals holds the global and Static variables and m_names what
 * each name means otherwise. Hot operations are tried in place first; when a fast path declines,
 * its operands are untouched and the general functions repeat the work with conversions and error
 * checks. The loop keeps pc and sp in local variables, so they must be saved to the members before
 * a helper uses them and loaded again afterwards. A ScriptError goes to recover, which resumes
 * behind the failing statement of the innermost call that asked for it, or throws the error on.
 */
#include "script/Machine.h"

#include "script/Builtins.h"
#include "script/Engine.h"
#include "script/HostObject.h"

#include <climits>
#include <cmath>
#include <limits>

namespace script {

namespace {

// Bit 0 of a slot's flags marks a constant, and the bits from 4 up hold the declared type. A slot
// of type number 3 has flags 48, and 49 when it is a constant as well.
constexpr quint8 kConstant = 1;
/// A variable's declared VarType sits above the constant mark in its slot's flags.
constexpr int kSlotTypeShift = 4;

ScriptError divByZero() { return ScriptError(Err::DivByZero, QStringLiteral("Division by zero")); }
ScriptError overflow() { return ScriptError(Err::Overflow, QStringLiteral("Overflow")); }

// Empty and Boolean count as whole numbers, so sums and comparisons with them stay in 64 bits
// instead of going through double, which cannot hold every whole number above 2^53.
bool longish(const Value& v) {
    const auto t = v.type();
    return t == Value::Type::Long || t == Value::Type::Boolean || t == Value::Type::Empty;
}
bool bothLongish(const Value& a, const Value& b) { return longish(a) && longish(b); }

QString joined(const QString& a, const QString& b) {
    // The sizes are widened to qint64 before they are added, and the length is checked before the
    // joined text is built.
    Limits::checkTextLength(qint64(a.size()) + b.size());
    return a + b;
}

/// -1, 0 or 1; numbers numerically, text as text, a number against numeric text numerically.
int compareValues(const Value& a0, const Value& b0) {
    const Value a = a0.scalar(), b = b0.scalar();
    // What is still an object or an array after scalar() has no order, so it is a type mismatch
    // even for equality.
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
        // Text that parses as a number falls through to the numeric comparison: "10" is greater
        // than 9. "abc" against 9 compares as text, and so does any text against Empty.
        if (o.isEmpty() || !Value::parseNumber(s.rawString(), d)) {
            const int c = a.toString().compare(b.toString());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
    }
    // Whole numbers are compared as such: 2^53 and 2^53 + 1 differ here, but would be equal as
    // doubles.
    if (bothLongish(a, b)) {
        const qint64 x = a.toLong(), y = b.toLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    const double x = a.toDouble(), y = b.toDouble();
    return x < y ? -1 : x > y ? 1 : 0;
}

Value arith(OpCode op, const Value& a, const Value& b) {
    // Add joins text with text or Empty. With a number on one side it adds: "2" + 3 goes down to
    // the double sum and gives 5, not "23".
    if (op == OpCode::Add && (a.isString() || b.isString()) && (a.isString() || a.isEmpty())
        && (b.isString() || b.isEmpty()))
        return Value(joined(a.toString(), b.toString()));
    // Div and Pow give a double even for whole operands, so they skip this block. IntDiv and Mod
    // pass through its default case to their own block below.
    if (bothLongish(a, b) && op != OpCode::Div && op != OpCode::Pow) {
        const qint64 x = a.toLong(), y = b.toLong();
        qint64 r;
        switch (op) {
        case OpCode::Add:
            // The builtin returns true on overflow. The switch is then left and the sum is made
            // again in double: the largest whole number plus 1 becomes about 9.22e18 as a double
            // instead of an error.
            if (!__builtin_add_overflow(x, y, &r))
                return Value(r);
            break;
        case OpCode::Sub:
            if (!__builtin_sub_overflow(x, y, &r))
                return Value(r);
            break;
        case OpCode::Mul:
            if (!__builtin_mul_overflow(x, y, &r))
                return Value(r);
            break;
        default: break;
        }
    }
    if (op == OpCode::IntDiv || op == OpCode::Mod) {
        const qint64 x = a.toLong(), y = b.toLong();
        if (y == 0)
            throw divByZero();
        // Dividing the smallest 64-bit number by -1 is undefined in C++ and can trap the
        // processor, for the remainder too, so -1 is handled without a division. Any remainder by
        // -1 is 0.
        if (y == -1) {
            if (op == OpCode::Mod)
                return Value(qint64(0));
            if (x == std::numeric_limits<qint64>::min())
                throw overflow(); // the quotient does not fit in 64 bits
            return Value(-x);
        }
        // C++ division truncates toward zero and the remainder takes the sign of x: -7 and 3 give
        // -2 and -1.
        return Value(op == OpCode::Mod ? x % y : x / y);
    }
    const double x = a.toDouble(), y = b.toDouble();
    double r = 0;
    switch (op) {
    case OpCode::Add: r = x + y; break;
    case OpCode::Sub: r = x - y; break;
    case OpCode::Mul: r = x * y; break;
    case OpCode::Div:
        // As in the dialect: 0 / 0 has no value to overflow from, and is an overflow (6); any
        // other number divided by 0 is a division by zero (11).
        if (y == 0)
            throw x == 0 ? overflow() : divByZero();
        r = x / y;
        break;
    case OpCode::Pow:
        // std::pow would return NaN here. Testing first gives the script an invalid call error
        // instead of the overflow that the finite check below would report.
        if (x < 0 && y != std::floor(y))
            throw ScriptError(Err::InvalidCall,
                              QStringLiteral("Invalid procedure call: a negative number to a fractional power"));
        r = std::pow(x, y);
        break;
    default: break;
    }
    // An infinite result becomes an error here, so doubles computed by this function are finite. 0
    // to the power -1 ends here as an overflow.
    if (!std::isfinite(r))
        throw overflow();
    return Value(r);
}

Value logical(OpCode op, const Value& a, const Value& b) {
    // Two Booleans give a Boolean. Any other pair is combined bit by bit as 64-bit whole numbers:
    // 6 And 3 is 2, 6 Or 3 is 7, 6 Xor 3 is 5.
    if (a.type() == Value::Type::Boolean && b.type() == Value::Type::Boolean) {
        const bool x = a.rawBool(), y = b.rawBool();
        return Value(op == OpCode::And ? (x && y) : op == OpCode::Or ? (x || y) : (x != y));
    }
    const qint64 x = a.toLong(), y = b.toLong();
    return Value(op == OpCode::And ? (x & y) : op == OpCode::Or ? (x | y) : (x ^ y));
}

Value concat(const Value& a, const Value& b) {
    // The check looks at scalar(), so an object that scalar() turns into a plain value can still
    // be joined as text.
    if (a.scalar().isObject() || b.scalar().isObject())
        throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: '&' with an object"));
    return Value(joined(a.toString(), b.toString()));
}

Value binary(OpCode op, const Value& a, const Value& b) {
    switch (op) {
    case OpCode::Concat: return concat(a, b);
    case OpCode::Eq: return Value(compareValues(a, b) == 0);
    case OpCode::Ne: return Value(compareValues(a, b) != 0);
    case OpCode::Lt: return Value(compareValues(a, b) < 0);
    case OpCode::Gt: return Value(compareValues(a, b) > 0);
    case OpCode::Le: return Value(compareValues(a, b) <= 0);
    case OpCode::Ge: return Value(compareValues(a, b) >= 0);
    case OpCode::Is: {
        if (!a.isObject() || !b.isObject())
            throw ScriptError(Err::ObjectRequired, QStringLiteral("Object required: 'Is' compares objects"));
        const auto x = a.objectRef(), y = b.objectRef();
        // Two empty references are the same object, and one empty reference equals no other.
        // Otherwise identity() decides rather than the pointer, so two wrappers that report one
        // identity count as the same.
        return Value((!x && !y) || (x && y && x->identity() == y->identity()));
    }
    case OpCode::And:
    case OpCode::Or:
    case OpCode::Xor: return logical(op, a, b);
    default: return arith(op, a, b);
    }
}

Value unary(OpCode op, const Value& a) {
    // Not flips a Boolean, but inverts all 64 bits of anything else: Not 5 is -6, which is still
    // true as a condition.
    if (op == OpCode::Not)
        return a.type() == Value::Type::Boolean ? Value(!a.rawBool()) : Value(~a.toLong());
    // The smallest whole number has no positive counterpart in 64 bits, so it falls through to the
    // last line and is negated as a double.
    if (a.type() == Value::Type::Long && a.rawLong() != std::numeric_limits<qint64>::min())
        return Value(-a.rawLong());
    if (a.isEmpty() || a.type() == Value::Type::Boolean)
        return Value(-a.toLong());
    return Value(-a.toDouble());
}

} // namespace

// Gives callers outside the loop the same general functions that the loop falls back on, so both
// get the same results and errors. For Not and Neg, b is not looked at.
Value applyOperator(OpCode op, const Value& a, const Value& b) {
    return op == OpCode::Not || op == OpCode::Neg ? unary(op, a) : binary(op, a, b);
}

namespace {

/// A value to keep in a variable, taken from v: an array that others share becomes a copy of its own.
Value owned(Value&& v) {
    // Taking the value over first drops v's own hold on an array, so the count below measures
    // other holders. Without the copy, a change of one variable's elements would show in another
    // variable that shares the array.
    Value taken(std::move(v));
    if (taken.isArray() && taken.arrayRef().use_count() > 2) // this value and the copy just made
        return taken.detached();
    return taken;
}

ScriptError undefinedName(const QString& name) {
    return ScriptError(Err::Undefined, QStringLiteral("Variable is undefined: '%1'").arg(name));
}

} // namespace

/// What a name means outside the script's variables, settled when the run starts.
struct Machine::NameInfo {
    // Index into the program's units, or -1. A procedure comes before every other meaning when the
    // name is read or called.
    int procedure = -1;
    // What findBuiltin returned for the name; below 0 means there is none.
    int builtin = -1;
    /// The built-in function a call reaches directly (no procedure, object or Err by that name).
    int directBuiltin = -1;
    bool isErr = false;
    Value registered; // the object registered under the name
    HostObject* star = nullptr; // an object registered under "*" that has a member of the name
    // Shares ownership of the object that star points to, since star itself is a bare pointer.
    Value starHolder;
};

Machine::Machine(Engine& engine, const Program& program) : m_engine(engine), m_prog(program) {
    const size_t n = program.keys.size();
    m_names.resize(n);
    // The first n slots belong to the names, in the order of program.keys, and the Static
    // variables follow. With 12 names, Static number 2 is slot 14, as staticLocal computes it.
    m_globals.resize(n + size_t(program.staticCount));
    // Undefined differs from Empty: it means that no such variable exists yet, so lookups go on to
    // the global slot and then to NameInfo. An Empty slot is a variable that holds nothing.
    for (Value& g : m_globals)
        g.m_tag = Value::TUndefined;
    for (size_t i = 0; i < n; ++i) {
        const QString& key = program.keys[i];
        NameInfo& info = m_names[i];
        info.procedure = i < program.procedureOf.size() ? program.procedureOf[i] : -1;
        info.builtin = findBuiltin(key);
        info.isErr = key == QLatin1String("err");
        for (const Engine::Registration& r : engine.m_registrations) {
            // The first registration under a name wins, and later ones with the same name are
            // passed over.
            if (r.name == key && info.registered.isEmpty())
                info.registered = r.object;
            // Members of "*" objects are asked for once, at the start of the run. A member that
            // appears later is not found, and when several objects have the name, the first one
            // registered gets it.
            if (r.name == QLatin1String("*") && !info.star && r.object.toObject().hasMember(key)) {
                info.starHolder = r.object;
                info.star = &r.object.toObject();
            }
        }
        // Set only when nothing else could take the name, so callVariable can call the function
        // without going through the order of meanings in callName. A variable of that name still
        // comes first there.
        if (info.procedure < 0 && !info.isErr && info.registered.isEmpty() && !info.star)
            info.directBuiltin = info.builtin;
    }
}

// Defaulted here because destroying m_names needs the complete NameInfo, which is defined above.
Machine::~Machine() = default;

// ---- the stack ----

void Machine::reserveStack(size_t values) {
    if (values <= m_stack.size())
        return;
    // Checked before resizing, so a refused request leaves the stack and m_sp as they were.
    if (values > size_t(kMaxStackValues))
        throw ScriptError(Err::OutOfStack, QStringLiteral("Out of stack space (too deep recursion)"));
    // Resizing may move the stack, so m_sp is kept as an index and rebuilt. Any other pointer into
    // the stack is stale afterwards, which is why frames and references to stack slots store
    // indices.
    const size_t sp = m_sp ? size_t(m_sp - m_stack.data()) : 0;
    // At least doubling keeps repeated deep calls from copying the stack each time: with 1000
    // slots, a request for 1001 gives 2000, cut off at kMaxStackValues.
    m_stack.resize(std::min(std::max(values, m_stack.size() * 2), size_t(kMaxStackValues)));
    m_sp = m_stack.data() + sp;
}

void Machine::releaseRange(Value* from, Value* to) {
    // Leaves each slot Empty, without flags and owning nothing, as place and placeMoved require.
    // An empty range does nothing, and a slot already released may be released again.
    for (Value* v = from; v < to; ++v) {
        if (v->isHeavy())
            v->releaseHeavy();
        v->m_tag = Value::TEmpty;
        v->m_flags = 0;
    }
}

/// Writes v into slot, whose value owns nothing (a free place on the stack).
inline void Machine::place(Value* slot, const Value& v) {
    // Flags are not copied: the constant mark and the declared type belong to the variable, not to
    // a value read from it. The slot's old content is overwritten without release, so a slot that
    // still owned something would leak it.
    slot->m_tag = v.m_tag;
    if (v.isHeavy())
        slot->copyHeavy(v);
    else
        slot->m_u.l = v.m_u.l;
}
inline void Machine::placeMoved(Value* slot, Value&& v) {
    slot->m_tag = v.m_tag;
    if (v.isHeavy())
        slot->moveHeavy(std::move(v));
    else
        slot->m_u.l = v.m_u.l;
    // The source is marked Empty so that it no longer claims what the slot now holds.
    v.m_tag = Value::TEmpty;
}

/// a op b in place on a where both are whole numbers (without overflow) or both doubles (finite).
template <class LongOp, class DoubleOp>
inline bool Machine::fastArith(Value& a, const Value& b, LongOp longOp, DoubleOp doubleOp) {
    if (a.m_tag == Value::TLong && b.m_tag == Value::TLong) {
        qint64 r;
        // longOp reports overflow by returning true. a is still unchanged then, so the caller can
        // repeat the operation in the general way with the original operands.
        if (longOp(a.m_u.l, b.m_u.l, &r))
            return false;
        a.m_u.l = r;
        return true;
    }
    if (a.m_tag == Value::TDouble && b.m_tag == Value::TDouble) {
        const double r = doubleOp(a.m_u.d, b.m_u.d);
        // An infinite result is left to arith, which raises the overflow error; a keeps its old
        // value until then.
        if (!std::isfinite(r))
            return false;
        a.m_u.d = r;
        return true;
    }
    return false;
}

Value& Machine::deref(Value& v) {
    // One step is enough: ArgLocal passes on the reference a slot holds instead of making a
    // reference to that slot. The result points into the stack, the globals or an array, so it
    // must not be kept across a call that can grow the stack.
    switch (v.m_tag) {
    case Value::TStackRef: return m_stack[size_t(v.m_u.l)];
    case Value::TGlobalRef: return m_globals[size_t(v.m_u.l)];
    case Value::TElemRef: return v.m_u.e.array->items[int(v.m_u.e.index)];
    default: return v;
    }
}

/// The variable of the name: the local one (behind its reference) when it exists, else the global one.
Value* Machine::variable(Value* local, int name) {
    if (local && local->m_tag != Value::TUndefined)
        return &deref(*local);
    Value& g = m_globals[size_t(name)];
    return g.m_tag != Value::TUndefined ? &g : nullptr;
}

void Machine::storeTo(Value& slot, Value&& v, int t) {
    // References are followed first, so the flags that count below are those of the variable
    // referred to, not of the parameter slot. An array element goes through put instead. t serves
    // only the error text.
    switch (slot.m_tag) {
    case Value::TStackRef:
    case Value::TGlobalRef: storeTo(deref(slot), std::move(v), t); return;
    case Value::TElemRef: slot.m_u.e.array->put(slot.m_u.e.index, v); return;
    default: break;
    }
    if (slot.m_flags & kConstant)
        throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a constant").arg(text(t)));
    if (const int type = slot.m_flags >> kSlotTypeShift) {
        // The conversion finishes before the assignment, so a value that cannot be converted
        // leaves the variable unchanged.
        slot = v.convertedTo(VarType(type));
        return;
    }
    // Without a declared type the value is kept as it is, except that a shared array is copied.
    slot = owned(std::move(v));
}

void Machine::setType(Value& slot, VarType t) {
    // Replaces the type bits and keeps the constant mark.
    slot.m_flags = quint8((slot.m_flags & kConstant) | (int(t) << kSlotTypeShift));
}

void Machine::storeVariable(Value* local, int name, int t, Value&& v) {
    // The order decides which variable an assignment reaches: an existing local, then an existing
    // global, then a member of a "*" object. A new variable is made only after registered objects,
    // procedures and Option Explicit have been ruled out.
    if (local && local->m_tag != Value::TUndefined) {
        storeTo(*local, std::move(v), t);
        return;
    }
    Value& g = m_globals[size_t(name)];
    if (g.m_tag != Value::TUndefined) {
        storeTo(g, std::move(v), t);
        return;
    }
    const NameInfo& n = m_names[size_t(name)];
    if (n.star) {
        // Asked before host code runs, so a script that was told to stop does not start another
        // action on an object.
        checkStop();
        n.star->set(text(t), {}, v);
        return;
    }
    if (!n.registered.isEmpty())
        throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a registered object").arg(text(t)));
    if (n.procedure >= 0)
        throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a procedure").arg(text(t)));
    if (m_prog.optionExplicit)
        throw undefinedName(text(t));
    // a new variable of the procedure that runs, or of the main part
    Value& slot = local ? *local : g;
    // If no x exists yet, x = 5 inside a procedure makes a local that ends with the call. Had the
    // main part assigned x before, the global would have been changed above instead.
    slot = owned(std::move(v));
}

void Machine::checkStop() const {
    if (m_engine.stopRequested())
        throw Engine::StopSignal{};
}

// ---- names that are no variable ----

void Machine::readName(int name, int t) {
    const NameInfo& n = m_names[size_t(name)];
    // This only sets up the call: the loop runs the procedure, and its result is pushed by
    // returnFromProcedure. In the other cases the value is on the stack when this returns. Callers
    // must load the registers again either way.
    if (n.procedure >= 0) {
        callProcedure(n.procedure, 0, 0);
        return;
    }
    Value v;
    if (n.isErr) {
        v = Value(m_engine.m_errObject);
    } else if (!n.registered.isEmpty()) {
        v = n.registered;
    } else if (n.star) {
        checkStop();
        QList<Value> none;
        v = n.star->get(text(t), none);
    } else if (n.builtin >= 0) {
        v = callBuiltin(m_engine, n.builtin, text(t), nullptr, 0);
    } else {
        throw undefinedName(text(t));
    }
    placeMoved(m_sp++, std::move(v));
}

QList<Value> Machine::hostArgs(Value* args, int n) {
    // Host objects get plain values, never references into the stack. What they change in the list
    // reaches the script's variables only through giveBack.
    QList<Value> out;
    out.reserve(n);
    for (int i = 0; i < n; ++i)
        out.append(deref(args[i]));
    return out;
}

void Machine::giveBack(Value* args, int n, QList<Value>& values) {
    // The host may have shortened the list, so both lengths limit the loop. Arguments passed as
    // plain values have no variable behind them and are skipped.
    for (int i = 0; i < n && i < values.size(); ++i) {
        const quint8 tag = args[i].m_tag;
        if (tag == Value::TStackRef || tag == Value::TGlobalRef || tag == Value::TElemRef)
            storeTo(args[i], std::move(values[i]), 0);
    }
}

/// A call of name (not an array variable): a procedure, an object's default member, Err,
/// a member of a "*" object or a built-in function.
void Machine::callName(const Instr& in, Value* local) {
    // The operand c packs the argument count together with the call flags, so it must be masked
    // before it is used as a count.
    const int argc = in.c & kArgMask;
    Value* args = m_sp - argc;
    const NameInfo& n = m_names[size_t(in.b)];
    if (n.procedure >= 0) {
        callProcedure(n.procedure, argc, in.c);
        return;
    }
    Value result;
    if (Value* var = variable(local, in.b)) {
        if (!var->isObject())
            throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: '%1' is not an array").arg(text(in.d)));
        // A copy of the variable's value keeps the object alive even if the call makes the
        // script's variable let go of it.
        const Value holder = *var;
        QList<Value> a = hostArgs(args, argc);
        checkStop();
        result = holder.toObject().get(QString(), a);
    } else if (!n.registered.isEmpty()) {
        QList<Value> a = hostArgs(args, argc);
        checkStop();
        result = n.registered.toObject().get(QString(), a);
    } else if (n.isErr) {
        QList<Value> a = hostArgs(args, argc);
        result = m_engine.m_errObject->get(QString(), a);
    } else if (n.star) {
        QList<Value> a = hostArgs(args, argc);
        checkStop();
        // A "*" member gets the name and is told apart as a statement or a value. The default
        // members above are read with get even for a statement, and their result is dropped below.
        result = (in.c & kStatement) ? n.star->call(text(in.d), a) : n.star->get(text(in.d), a);
        if (!(in.c & kByValue))
            giveBack(args, argc, a);
    } else if (n.builtin >= 0) {
        // Built-in functions work on the argument slots directly, so references are replaced there
        // by the values they stand for.
        for (int i = 0; i < argc; ++i)
            if (args[i].m_tag >= Value::TStackRef)
                args[i] = Value(deref(args[i]));
        result = callBuiltin(m_engine, n.builtin, text(in.d), args, argc);
    } else {
        throw ScriptError(Err::NotDefined, QStringLiteral("Sub or Function not defined: '%1'").arg(text(in.d)));
    }
    // Runs after giveBack, which still needs the references in the argument slots. The arguments
    // are then replaced by one result, or by nothing for a statement.
    releaseRange(args, m_sp);
    m_sp = args;
    if (!(in.c & kStatement))
        placeMoved(m_sp++, std::move(result));
}

void Machine::callProcedure(int unitIndex, int argc, quint16 flags) {
    const Unit& u = m_prog.units[size_t(unitIndex)];
    const int params = int(u.params.size());
    auto wrongArgs = [&] {
        return ScriptError(Err::WrongArgs, QStringLiteral("Wrong number of arguments: %1 takes %2, given %3")
                                               .arg(u.name)
                                               .arg(params)
                                               .arg(argc));
    };
    // All checks come before anything is moved or a frame is pushed, so a refused call leaves the
    // arguments in the caller's part of the stack, where recover releases them.
    if (argc > params)
        throw wrongArgs();
    for (int i = argc; i < params; ++i)
        if (!u.params[size_t(i)].optional)
            throw wrongArgs();
    if (int(m_frames.size()) >= kMaxCalls)
        throw ScriptError(Err::OutOfStack, QStringLiteral("Out of stack space (too deep recursion)"));
    // a typed parameter that gets a value converts it, in the caller's place (so a failure
    // leaves nothing behind)
    for (int i = 0; i < argc; ++i) {
        const ParamInfo& p = u.params[size_t(i)];
        Value& a = m_sp[i - argc];
        const bool isRef = a.m_tag >= Value::TStackRef;
        // An argument that stays a reference is not converted, because the procedure then works on
        // the caller's variable, which keeps its own type.
        if (p.type != VarType::Variant && !(isRef && p.byRef && !(flags & kByValue)))
            a = (isRef ? deref(a) : a).convertedTo(p.type);
    }
    // Positions are indices because reserveStack may move the stack. With m_sp at 40 and 2
    // arguments, argBase is 38 and base 40; 3 locals and an operand depth of 5 then reserve 48
    // slots.
    const int argBase = int(m_sp - m_stack.data()) - argc;
    const int base = argBase + argc;
    // Room for the deepest operand stack of the unit is reserved once here, which is what lets the
    // loop push without checking the size.
    reserveStack(size_t(base) + size_t(u.localCount) + size_t(u.maxStack));
    Value* locals = m_stack.data() + base;
    // Slots above m_sp own nothing, so they can be marked without being released. Undefined makes
    // a local fall back to a global of the same name until it is assigned.
    for (int i = 0; i < u.localCount; ++i) {
        locals[i].m_tag = Value::TUndefined;
        locals[i].m_flags = 0;
    }
    Value* args = m_stack.data() + argBase;
    for (int i = 0; i < params; ++i) {
        const ParamInfo& p = u.params[size_t(i)];
        Value* slot = locals + p.slot;
        if (i >= argc) {
            // A parameter with a default stays Undefined, which is how the DefaultArg instruction
            // knows that the default must still be worked out. One without a default gets the zero
            // value of its type.
            if (p.hasDefault)
                slot->m_tag = Value::TUndefined;
            else
                placeMoved(slot, Value::zeroOf(p.type));
            setType(*slot, p.type);
            continue;
        }
        Value& a = args[i];
        const bool isRef = a.m_tag >= Value::TStackRef;
        if (isRef && p.byRef && !(flags & kByValue)) {
            // The reference itself moves into the parameter's slot, so loads and stores of the
            // parameter reach the caller's variable through deref. No type is set, since the
            // variable behind it has its own.
            placeMoved(slot, std::move(a));
        } else {
            // By value, the parameter gets an array of its own, so changing its elements in the
            // procedure leaves the caller's array alone.
            Value v = isRef ? Value(deref(a)) : std::move(a);
            placeMoved(slot, owned(std::move(v)));
            setType(*slot, p.type);
        }
    }
    // A function that never assigns its result returns the zero value of its type. The slot is
    // left alone if a parameter has already filled it.
    if (u.resultSlot >= 0 && locals[u.resultSlot].m_tag == Value::TUndefined) {
        placeMoved(&locals[u.resultSlot], Value::zeroOf(u.resultType));
        setType(locals[u.resultSlot], u.resultType);
    }
    // m_pc already points behind the call instruction. returnFromProcedure continues there, and
    // recover uses the place before it to find the calling statement.
    m_frames.push_back(Frame{unitIndex, base, argBase, m_pc, false, !(flags & kStatement), false});
    // The operands of the call start right behind its locals, and recover relies on this to find
    // where to cut the stack.
    m_sp = locals + u.localCount;
    m_pc = u.code.data() + u.entry;
}

void Machine::returnFromProcedure() {
    // Copied, because the frame is removed before its fields are last used.
    const Frame f = m_frames.back();
    const Unit& u = m_prog.units[size_t(f.unit)];
    Value result;
    if (f.wantResult && u.resultSlot >= 0) {
        Value& r = m_stack[size_t(f.base + u.resultSlot)];
        // Taken before the range below is released, which would clear it. A result slot that holds
        // a reference gives a copy of the value, so the caller's variable keeps its own.
        result = r.m_tag >= Value::TStackRef ? Value(deref(r)) : std::move(r);
    }
    Value* argBase = m_stack.data() + f.argBase;
    // Clears arguments, locals and leftover operands in one go, since they lie next to each other
    // from argBase up to m_sp.
    releaseRange(argBase, m_sp);
    m_frames.pop_back();
    if (f.setHandler)
        m_engine.err = {};
    m_sp = argBase;
    m_pc = f.returnPc;
    // If a value is wanted from a unit without a result slot, Empty is pushed, so the stack has
    // the height the calling code expects.
    if (f.wantResult)
        placeMoved(m_sp++, std::move(result));
}

// ---- statements with parts of their own ----

void Machine::append(const Instr& in, Value* local) {
    // The text is taken off the stack first, so a failure below leaves no operand behind.
    Value rhs(std::move(m_sp[-1]));
    --m_sp;
    Value* var = variable(local, in.b);
    // Appending to the variable's own text avoids building a new one each time, which matters in
    // loops that collect long text. Text stays text, so a declared type needs no conversion here;
    // a constant goes on to storeVariable, which refuses it.
    if (var && var->m_tag == Value::TString && !(var->m_flags & kConstant)) {
        if (rhs.m_tag == Value::TString) {
            Limits::checkTextLength(qint64(var->m_u.s.size()) + rhs.m_u.s.size());
            var->m_u.s.append(rhs.m_u.s);
            return;
        }
        if (rhs.scalar().isObject())
            throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: '&' with an object"));
        const QString tail = rhs.toString();
        Limits::checkTextLength(qint64(var->m_u.s.size()) + tail.size());
        var->m_u.s.append(tail);
        return;
    }
    Value current;
    if (var) {
        current = *var;
    } else {
        readName(in.b, in.d); // never a procedure here (the compiler made sure)
        current = std::move(m_sp[-1]);
        --m_sp;
    }
    // For other values the ordinary rules apply: a variable declared as a whole number that holds
    // 1 and gets "2" appended is joined to "12", then converted to its type.
    storeVariable(local, in.b, in.d, concat(current, rhs));
}

void Machine::storeIndexed(const Instr& in, Value* local) {
    const int argc = in.c;
    // The new value was pushed before the indices, so it lies directly below them.
    Value* args = m_sp - argc;
    Value* value = args - 1;
    for (int i = 0; i < argc; ++i)
        if (args[i].m_tag >= Value::TStackRef)
            args[i] = Value(deref(args[i]));
    if (Value* var = variable(local, in.b)) {
        if (var->isArray()) {
            // The elements of a constant array are protected here, because put writes into the
            // array without looking at the variable's flags.
            if (var->m_flags & kConstant)
                throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment: '%1' is a constant").arg(text(in.d)));
            ArrayData& arr = *var->m_u.a;
            arr.put(arr.flatIndex(args, argc), *value);
        } else if (var->isObject()) {
            const Value holder = *var;
            QList<Value> a = hostArgs(args, argc);
            checkStop();
            holder.toObject().set(QString(), a, *value);
        } else {
            throw ScriptError(Err::TypeMismatch, QStringLiteral("Type mismatch: '%1' is not an array").arg(text(in.d)));
        }
    } else {
        const NameInfo& n = m_names[size_t(in.b)];
        QList<Value> a = hostArgs(args, argc);
        // A "*" member is set by its name with the arguments, while a registered object gets an
        // empty member name, which stands for its default member.
        if (n.star) {
            checkStop();
            n.star->set(text(in.d), a, *value);
        } else if (!n.registered.isEmpty()) {
            checkStop();
            n.registered.toObject().set(QString(), a, *value);
        } else {
            throw undefinedName(text(in.d));
        }
    }
    releaseRange(value, m_sp);
    m_sp = value;
}

Value Machine::dimValue(Value* bounds, int dims, bool isArray, VarType type) {
    if (!isArray)
        return Value::zeroOf(type);
    QVector<int> lo, hi;
    for (int i = 0; i < dims; ++i) {
        // Bounds lie on the stack in pairs, lower before upper, one pair for each dimension.
        const qint64 lv = bounds[2 * i].toLong();
        const qint64 uv = bounds[2 * i + 1].toLong();
        // An upper bound one below the lower is allowed and means no elements: 1 To 0 passes, 1 To
        // -1 does not. The INT_MIN test comes first, so lv - 1 cannot overflow.
        if (lv < INT_MIN || uv > INT_MAX || uv < lv - 1)
            throw ScriptError(Err::Subscript, QStringLiteral("Subscript out of range: bounds %1 to %2").arg(lv).arg(uv));
        lo.append(int(lv));
        hi.append(int(uv));
    }
    if (lo.isEmpty()) { // a() : a dynamic array without elements
        lo = {0};
        hi = {-1};
    }
    return Value(ArrayData::make(lo, hi, type));
}

/// A declared variable, made where its scope begins.
void Machine::dim(const Instr& in, Value* local) {
    const int dims = in.c & kDimMask;
    Value* bounds = m_sp - 2 * dims;
    const VarType type = VarType((in.c & kTypeMask) >> kTypeShift);
    Value v = dimValue(bounds, dims, in.c & kIsArray, type);
    releaseRange(bounds, m_sp);
    m_sp = bounds;
    // Writes the slot itself instead of going through storeTo, so an older value or type does not
    // stand in the way of the declaration.
    Value& slot = local ? *local : m_globals[size_t(in.b)];
    slot = std::move(v);
    // An array's type lives in its ArrayData. With type flags on the slot, storeTo would try to
    // convert a whole array to the element type.
    if (!(in.c & kIsArray))
        setType(slot, type);
}

/// A procedure's Static variable: made at the procedure's first call, kept for the next ones.
void Machine::staticLocal(const Instr& in, Value* local) {
    const size_t at = m_prog.keys.size() + size_t(in.b);
    Value& kept = m_globals[at];
    const int dims = in.c & kDimMask;
    Value* bounds = m_sp - 2 * dims;
    // The bounds are on the stack at every call, but are used only while the Static slot is still
    // Undefined. They must be popped below in both cases.
    if (kept.m_tag == Value::TUndefined) {
        const VarType type = VarType((in.c & kTypeMask) >> kTypeShift);
        kept = dimValue(bounds, dims, in.c & kIsArray, type);
        if (!(in.c & kIsArray))
            setType(kept, type);
    }
    releaseRange(bounds, m_sp);
    m_sp = bounds;
    // The local becomes a reference to the kept slot, so ordinary loads and stores reach the
    // Static variable. The slot owned nothing before, so nothing is released.
    local->m_tag = Value::TGlobalRef;
    local->m_u.l = qint64(at);
}

void Machine::reDim(const Instr& in, Value* local) {
    const int dims = in.c & kDimMask;
    Value* bounds = m_sp - 2 * dims;
    // slot is the place the name stands for and may hold a reference; old is the variable behind
    // it. Both are null when the name has no variable yet.
    Value* slot = (local && local->m_tag != Value::TUndefined) ? local
                  : m_globals[size_t(in.b)].m_tag != Value::TUndefined ? &m_globals[size_t(in.b)]
                                                                         : nullptr;
    Value* old = slot ? &deref(*slot) : nullptr;
    VarType type = VarType((in.c & kTypeMask) >> kTypeShift);
    if (type == VarType::Variant && old && old->isArray())
        type = old->m_u.a->elementType; // the array keeps the type it was declared with
    if ((in.c & kPreserve) && old && old->isArray() && old->arrayRef()->dims() != dims) {
        // Preserve keeps the number of dimensions: the array stays as it was, and the error says so.
        const int had = old->arrayRef()->dims();
        releaseRange(bounds, m_sp);
        m_sp = bounds;
        throw ScriptError(
            Err::Subscript,
            QStringLiteral("Subscript out of range: ReDim Preserve keeps the array's %1 dimension(s), "
                           "not %2")
                .arg(had)
                .arg(dims));
    }
    // The new array is complete before the old one is touched, so bad bounds leave the variable as
    // it was.
    Value v = dimValue(bounds, dims, true, type);
    releaseRange(bounds, m_sp);
    m_sp = bounds;
    if ((in.c & kPreserve) && old && old->isArray()) {
        const auto prev = old->arrayRef();
        ArrayData& arr = *v.m_u.a;
        {
            // copy the elements whose indices exist in both (the same number of dimensions)
            QVector<Value> idx(prev->dims());
            for (int i = 0; i < prev->items.size(); ++i) {
                qint64 rest = i;
                bool inside = true;
                // Turns the flat position back into indices, the last dimension running fastest.
                // For bounds 0 To 1 and 0 To 2, position 4 gives 4 % 3 = 1 and then 4 / 3 = 1, so
                // element (1, 1); flatIndex finds its place in the new array.
                for (int k = prev->dims() - 1; k >= 0; --k) {
                    const qint64 len = qint64(prev->upper[k]) - prev->lower[k] + 1;
                    const qint64 at = prev->lower[k] + rest % len;
                    idx[k] = Value(at);
                    rest /= len;
                    if (at < arr.lower[k] || at > arr.upper[k])
                        inside = false;
                }
                if (inside)
                    arr.put(arr.flatIndex(idx.data(), int(idx.size())), prev->items[i]);
            }
        }
    }
    if (slot) {
        // Goes through storeTo so that a reference is followed to the caller's array and a
        // constant is refused.
        storeTo(*slot, std::move(v), in.d);
        return;
    }
    Value& fresh = local ? *local : m_globals[size_t(in.b)];
    fresh = std::move(v);
}

void Machine::print(const Instr& in) {
    // Holds one separator character for each item. Only a comma adds anything, a tab behind its
    // item, so Print "a", "b" gives both with a tab between them.
    const QString& separators = m_prog.prints[size_t(in.a)];
    Value* items = m_sp - in.c;
    QString line;
    for (int i = 0; i < in.c; ++i) {
        const Value v = items[i].scalar();
        line += v.isObject() ? (v.isNothing() ? QStringLiteral("Nothing") : v.toObject().typeName()) : v.toString();
        if (separators[i] == QLatin1Char(','))
            line += QLatin1Char('\t');
    }
    // The line is finished, so the operands are released before the host is called.
    releaseRange(items, m_sp);
    m_sp = items;
    m_engine.host().print(line);
}

void Machine::forEachPrep(const Instr& in) {
    Value coll(std::move(m_sp[-1]));
    --m_sp;
    // The loop keeps two slots among the locals: the array to walk and the position of the next
    // element.
    Value* temp = m_stack.data() + m_frames.back().base + in.a;
    if (coll.isArray()) {
        // The loop walks its own copy, so changes the body makes to the array do not alter what is
        // visited.
        temp[0] = coll.detached();
    } else {
        QList<Value> items;
        if (!coll.toObject().enumerate(items))
            throw ScriptError(451, QStringLiteral("Object not a collection: %1").arg(coll.toObject().typeName()));
        // An object's elements are listed once before the first round and kept as an array, so
        // ForEachNext needs to handle arrays only.
        temp[0] = Value(ArrayData::fromList(QVector<Value>(items.begin(), items.end())));
    }
    temp[1] = Value(qint64(0));
}

void Machine::breathe() {
    m_engine.breathe();
}

// ---- the longer cases of the loop ----
// Each works on the registers in m_sp (and m_pc) that the loop saved before the call; the
// fast paths of the hot operations stay inlined in the loop.

[[gnu::always_inline]] inline void Machine::releaseTop() {
    // Works on m_sp and leaves the slot owning nothing. The loop has the same steps as RELEASE_TOP
    // for its local sp.
    --m_sp;
    if (m_sp->isHeavy())
        m_sp->releaseHeavy();
    m_sp->m_tag = Value::TEmpty;
}

/// Variables passed by reference become their values (a built-in function, an index).
void Machine::valueArgs(Value* args, int n) {
    for (int i = 0; i < n; ++i)
        if (args[i].m_tag >= Value::TStackRef)
            args[i] = Value(deref(args[i]));
}

/// Writes top into v when both hold plain bits (no text, object, array, reference or flag).
[[gnu::always_inline]] inline bool Machine::storePlain(Value& v, const Value& top) {
    // The tags of plain types come before the rest, so this also turns away Undefined slots and
    // references. Any flag means a constant or a declared type, which needs storeTo.
    if (v.m_tag > Value::TDouble || v.m_flags || top.isHeavy())
        return false;
    v.m_tag = top.m_tag;
    v.m_u.l = top.m_u.l;
    return true;
}

/// Pops the top into the variable of the instruction (local, else the global of its name).
void Machine::storeTop(const Instr& in, Value* local) {
    Value value(std::move(m_sp[-1]));
    --m_sp;
    storeVariable(local, in.b, in.d, std::move(value));
}

/// A procedure's argument: a reference of kind refTag to the variable v, a constant by value.
[[gnu::always_inline]] inline void Machine::pushArgument(Value* slot, const Value& v, Value::Tag refTag, qint64 ref) {
    // A constant is passed as a value, so a by-reference parameter cannot change it.
    if (v.m_flags & kConstant) {
        place(slot, v);
        return;
    }
    // ref is an index into the stack or the globals, not a pointer, so it stays right when the
    // stack grows during the call.
    slot->m_tag = refTag;
    slot->m_u.l = ref;
}

/// Pops the top into slot as a constant (made where its scope begins).
void Machine::defineConstant(Value& slot, const Instr&) {
    --m_sp;
    // The value is written directly and marked afterwards; storeTo would refuse a slot that
    // already has the mark.
    slot = owned(std::move(*m_sp));
    slot.m_flags |= kConstant;
}

/// name(args): an element of an array variable, a built-in function reached directly, or
/// whatever else the name means (a procedure, an object's default member, Err).
void Machine::callVariable(const Instr& in, Value* local) {
    const int argc = in.c & kArgMask;
    Value* args = m_sp - argc;
    // The variable is looked up before the built-in function, so a script variable hides a
    // built-in function of the same name.
    Value* var = (local && local->m_tag != Value::TUndefined) ? &deref(*local)
                 : m_globals[size_t(in.b)].m_tag != Value::TUndefined ? &m_globals[size_t(in.b)]
                                                                        : nullptr;
    if (!var) {
        const int direct = m_names[size_t(in.b)].directBuiltin;
        if (direct >= 0) {
            valueArgs(args, argc);
            Value r = callBuiltin(m_engine, direct, text(in.d), args, argc);
            releaseRange(args, m_sp);
            m_sp = args;
            if (!(in.c & kStatement))
                placeMoved(m_sp++, std::move(r));
            return;
        }
    } else if (var->m_tag == Value::TArray) {
        readElement(in, *var, args, argc);
        return;
    }
    callName(in, local);
}

/// array(args): the element's value, or a reference to it when it is a procedure's argument.
void Machine::readElement(const Instr& in, const Value& var, Value* args, int argc) {
    valueArgs(args, argc);
    ArrayData* arr = var.m_u.a.get();
    const qint64 i = arr->flatIndex(args, argc);
    releaseRange(args, m_sp);
    m_sp = args;
    // As a statement the element is dropped, but its index has been worked out by now, so an error
    // in it still shows.
    if (in.c & kStatement)
        return;
    const Value& item = arr->items[int(i)];
    // An element that is an array itself, or that belongs to a constant array, is passed as a
    // value. Others become references, so a procedure can change them in the caller's array.
    if ((in.c & kAsArg) && !item.isArray() && !(var.m_flags & kConstant)) {
        m_sp->m_tag = Value::TElemRef;
        // The union member must be constructed, not assigned, because the free slot holds no array
        // pointer yet. The reference shares the array, so the element outlives a new assignment to
        // the variable.
        new (&m_sp->m_u.e) Value::ElemRef{var.m_u.a, i};
        ++m_sp;
    } else {
        place(m_sp++, item);
    }
}

/// object.member(args), as a statement or for its value.
void Machine::callMember(const Instr& in) {
    const int argc = in.c & kArgMask;
    // The object lies directly below its arguments. The call replaces both with the result, or
    // with nothing for a statement.
    Value* args = m_sp - argc;
    const Value holder = args[-1]; // keeps the object alive for the call
    HostObject& obj = holder.toObject();
    QList<Value> a = hostArgs(args, argc);
    checkStop();
    Value r = (in.c & kStatement) ? obj.call(text(in.b), a) : obj.get(text(in.b), a);
    // Needs the references in the argument slots, so it must come before the release below.
    if (!(in.c & kByValue))
        giveBack(args, argc, a);
    releaseRange(args - 1, m_sp);
    m_sp = args - 1;
    if (!(in.c & kStatement))
        placeMoved(m_sp++, std::move(r));
}

/// object.member without arguments.
void Machine::getMember(const Instr& in) {
    const Value holder = m_sp[-1];
    HostObject& obj = holder.toObject();
    checkStop();
    QList<Value> none;
    // The member is read while the object is still on the stack; its slot is then released and
    // takes the result.
    Value r = obj.get(text(in.b), none);
    releaseTop();
    placeMoved(m_sp++, std::move(r));
}

/// value(args) of a value on the stack: an array's element or an object's default member.
void Machine::callValue(const Instr& in) {
    const int argc = in.c & kArgMask;
    Value* args = m_sp - argc;
    valueArgs(args, argc);
    const Value target = args[-1];
    Value r;
    if (target.isArray()) {
        // Copied into r before the stack is cleared; target keeps a temporary array alive until
        // then.
        r = target.m_u.a->items[int(target.m_u.a->flatIndex(args, argc))];
    } else {
        QList<Value> a = hostArgs(args, argc);
        checkStop();
        r = target.toObject().get(QString(), a);
    }
    releaseRange(args - 1, m_sp);
    m_sp = args - 1;
    placeMoved(m_sp++, std::move(r));
}

/// object.member = value.
void Machine::setMember(const Instr& in) {
    const Value holder = m_sp[-1];
    checkStop();
    // The value was pushed first and the object last, so the object is on top and the value below
    // it.
    holder.toObject().set(text(in.b), {}, m_sp[-2]);
    releaseTop();
    releaseTop();
}

/// object.member(args) = value, or value(args) = value on an object's default member.
void Machine::setIndexed(const Instr& in) {
    const int argc = in.c;
    Value* args = m_sp - argc;
    const Value holder = args[-1];
    // An element stored into a temporary array would be lost with it, so the script gets an error
    // instead of an assignment without effect.
    if (in.op == OpCode::SetValueIndexed && holder.isArray())
        throw ScriptError(Err::IllegalAssign, QStringLiteral("Illegal assignment to a temporary array"));
    QList<Value> a = hostArgs(args, argc);
    checkStop();
    // From the bottom, the stack holds the value, the object and the arguments. An empty name
    // stands for the object's default member.
    holder.toObject().set(in.op == OpCode::SetMemberIndexed ? text(in.b) : QString(), a, args[-2]);
    releaseRange(args - 2, m_sp);
    m_sp = args - 2;
}

/// a / b in place on a where both are numbers and the quotient is finite.
[[gnu::always_inline]] inline bool Machine::fastDivide(Value& a, const Value& b) {
    const bool an = a.m_tag == Value::TLong || a.m_tag == Value::TDouble;
    const bool bn = b.m_tag == Value::TLong || b.m_tag == Value::TDouble;
    if (!an || !bn)
        return false;
    const double x = a.m_tag == Value::TLong ? double(a.m_u.l) : a.m_u.d;
    const double y = b.m_tag == Value::TLong ? double(b.m_u.l) : b.m_u.d;
    // Left to arith, which tells 0 / 0, an overflow, from other divisions by zero.
    if (y == 0)
        return false;
    const double r = x / y;
    if (!std::isfinite(r))
        return false;
    // The quotient is a double even for whole numbers: 6 / 3 gives 2.0. The tag changes together
    // with the value, after both operands have been read.
    a.m_tag = Value::TDouble;
    a.m_u.d = r;
    return true;
}

/// The comparison op of a and b in place on a where both are whole numbers or both doubles.
[[gnu::always_inline]] inline bool Machine::fastCompare(OpCode op, Value& a, const Value& b) {
    int c;
    if (a.m_tag == Value::TLong && b.m_tag == Value::TLong)
        c = a.m_u.l < b.m_u.l ? -1 : a.m_u.l > b.m_u.l ? 1 : 0;
    else if (a.m_tag == Value::TDouble && b.m_tag == Value::TDouble)
        c = a.m_u.d < b.m_u.d ? -1 : a.m_u.d > b.m_u.d ? 1 : 0;
    else
        return false;
    bool r;
    switch (op) {
    case OpCode::Eq: r = c == 0; break;
    case OpCode::Ne: r = c != 0; break;
    case OpCode::Lt: r = c < 0; break;
    case OpCode::Gt: r = c > 0; break;
    case OpCode::Le: r = c <= 0; break;
    // The remaining case is Ge, as the loop calls this for the six comparison operators only.
    default: r = c >= 0; break;
    }
    a.m_tag = Value::TBool;
    // Clears all 64 bits before the Boolean is set, because place and storePlain copy the whole of
    // m_u.l and not just the Boolean.
    a.m_u.l = 0;
    a.m_u.b = r;
    return true;
}

/// -a in place where a is a whole number (not the smallest) or a double.
[[gnu::always_inline]] inline bool Machine::fastNegate(Value& a) {
    if (a.m_tag == Value::TLong && a.m_u.l != std::numeric_limits<qint64>::min()) {
        a.m_u.l = -a.m_u.l;
        return true;
    }
    if (a.m_tag == Value::TDouble) {
        a.m_u.d = -a.m_u.d;
        return true;
    }
    return false;
}

/// For: pops from, to and step into the loop's limit and step, and pushes the counter's start;
/// the counter is a whole number when all three are.
void Machine::forPrep(const Instr& in) {
    Value* locals = m_stack.data() + m_frames.back().base;
    Value& from = m_sp[-3];
    Value& to = m_sp[-2];
    Value& step = m_sp[-1];
    // One double among the three makes the whole loop run in double: 1 To 2 Step 0.5 counts 1.0,
    // 1.5, 2.0.
    const bool integral = bothLongish(from, to) && longish(step);
    if (integral) {
        // Limit and step are stored once in neighbouring slots, so changing the variables they
        // came from does not affect a running loop.
        locals[in.a] = Value(to.toLong());
        locals[in.a + 1] = Value(step.toLong());
    } else {
        locals[in.a] = Value(to.toDouble());
        locals[in.a + 1] = Value(step.toDouble());
    }
    Value start = integral ? Value(from.toLong()) : Value(from.toDouble());
    releaseTop();
    releaseTop();
    releaseTop();
    placeMoved(m_sp++, std::move(start));
}

/// The counter cur has gone past the limit to in the direction of step.
bool Machine::forPastEnd(const Value& cur, const Value& to, const Value& step) {
    // Step 0 counts as upward: such a loop is skipped if the start is above the limit, and
    // otherwise goes on until something else ends it. With 5 To 1 Step 1 the body does not run, as
    // 5 > 1.
    const bool up = step.m_tag == Value::TLong ? step.m_u.l >= 0 : step.m_u.d >= 0;
    if (cur.m_tag == Value::TLong && to.m_tag == Value::TLong)
        return up ? cur.m_u.l > to.m_u.l : cur.m_u.l < to.m_u.l;
    // The body may have assigned another type to the counter, so it is converted here instead of
    // being taken as a double.
    const double d = cur.toDouble();
    const double t = to.toDouble();
    return up ? d > t : d < t;
}

/// cur += step where both are whole numbers; false otherwise.
[[gnu::always_inline]] inline bool Machine::stepWholeCounter(Value& cur, const Value& step) {
    if (cur.m_tag != Value::TLong || step.m_tag != Value::TLong)
        return false;
    qint64 r;
    // Unlike arith, this does not go over to double. The counter keeps its last value when the
    // error is thrown.
    if (__builtin_add_overflow(cur.m_u.l, step.m_u.l, &r))
        throw overflow(); // the counter cannot go past the largest whole number
    cur.m_u.l = r;
    return true;
}

/// The whole-number counter has gone past the limit in the direction of step.
[[gnu::always_inline]] inline bool Machine::wholeCounterPast(const Value& cur, const Value& to, const Value& step) {
    // Reads the whole-number field without looking at the tags, so the caller must have checked
    // all three values.
    return step.m_u.l >= 0 ? cur.m_u.l > to.m_u.l : cur.m_u.l < to.m_u.l;
}

// ---- the loop ----

void Machine::run() {
    const Unit& main = m_prog.units[0];
    // Unit 0 is the main part. It gets its space here because it is not entered through
    // callProcedure, which reserves it for the other units.
    reserveStack(size_t(main.localCount + main.maxStack) + 16);
    m_sp = m_stack.data() + main.localCount;
    // The main part has no place to return to; execute ends when Return finds this single frame.
    m_frames.push_back(Frame{0, 0, 0, nullptr, false, false, false});
    m_pc = main.code.data() + main.entry;
    execute();
}

int Machine::currentLine() const {
    // Gives 0 before the run has begun. Otherwise the line comes from m_pc, which the loop updates
    // only when it saves its registers, so the answer is meant for calls made from a helper.
    if (m_frames.empty() || !m_pc)
        return 0;
    const Unit& u = m_prog.units[size_t(m_frames.back().unit)];
    return u.lineAt(int(m_pc - u.code.data()));
}

void Machine::recover(ScriptError& e) {
    int k = int(m_frames.size()) - 1;
    const Instr* at = m_pc;
    // A line already set in the error is kept; otherwise it is the line of the failing instruction
    // in the innermost call.
    if (e.line <= 0) {
        const Unit& u = m_prog.units[size_t(m_frames[size_t(k)].unit)];
        e.line = u.lineAt(int(at - u.code.data()));
    }
    // the innermost call that resumes, and where it stands
    while (k >= 0 && !m_frames[size_t(k)].resumeNext) {
        if (k == 0) {
            k = -1;
            break;
        }
        // Moves out to the caller, at its call instruction. If B fails, was called by A, and only
        // the main part has On Error Resume Next, then at ends at the main part's call of A.
        at = m_frames[size_t(k)].returnPc - 1;
        --k;
    }
    if (k < 0)
        throw e;
    const Frame& f = m_frames[size_t(k)];
    const Unit& u = m_prog.units[size_t(f.unit)];
    // Finds the statement that contains the instruction, because resuming in the middle of one
    // would find its operands missing.
    const int s = u.statementAt(int(at - u.code.data()));
    if (s < 0)
        throw e;
    m_engine.err.number = e.number;
    m_engine.err.description = e.description;
    // The locals of the resuming call are kept. Everything above them goes: its unfinished
    // operands and all that the abandoned calls had on the stack.
    Value* operands = m_stack.data() + f.base + u.localCount;
    releaseRange(operands, m_sp);
    m_frames.resize(size_t(k) + 1);
    m_sp = operands;
    // Execution goes on behind the statement that failed or that contained the failing call.
    m_pc = u.code.data() + u.statements[size_t(s)].end;
}

void Machine::execute() {
    const Instr* pc = m_pc;
    Value* sp = m_sp;
    Value* locals = m_stack.data() + m_frames.back().base;
    const Instr* code = m_prog.units[size_t(m_frames.back().unit)].code.data();

// the registers go to the members around a helper that may call, grow the stack or fail
#define SAVE() (m_pc = pc, m_sp = sp)
// Needed after any helper that may enter or leave a procedure or grow the stack, since locals and
// code then point to the wrong place.
#define LOAD()                                                                                                   \
    do {                                                                                                         \
        pc = m_pc;                                                                                               \
        sp = m_sp;                                                                                               \
        locals = m_stack.data() + m_frames.back().base;                                                          \
        code = m_prog.units[size_t(m_frames.back().unit)].code.data();                                           \
    } while (false)
#define POP_TRIVIAL() (--sp)
#define RELEASE_TOP()                                                                                            \
    do {                                                                                                         \
        --sp;                                                                                                    \
        if (sp->isHeavy())                                                                                       \
            sp->releaseHeavy();                                                                                  \
        sp->m_tag = Value::TEmpty;                                                                               \
    } while (false)

    // After an error has been recovered from, the loop enters the try block again with the
    // registers that recover has set.
    for (;;) {
        try {
            for (;;) {
                const Instr& in = *pc++;
                switch (in.op) {
                case OpCode::Stmt: m_engine.statement(); break;
                case OpCode::Jump: pc = code + in.a; break;
                case OpCode::JumpIfFalse:
                case OpCode::JumpIfTrue: {
                    Value& c = sp[-1];
                    // The condition is read before its slot is released; values that are not
                    // Boolean are converted.
                    const bool b = c.m_tag == Value::TBool ? c.m_u.b : c.toBool();
                    RELEASE_TOP();
                    if (b == (in.op == OpCode::JumpIfTrue))
                        pc = code + in.a;
                    break;
                }
                case OpCode::Return:
                    if (m_frames.size() == 1) {
                        SAVE();
                        return;
                    }
                    SAVE();
                    returnFromProcedure();
                    LOAD();
                    break;
                // StopSignal leaves through the catch-all below, not through recover, so it ends
                // the run from any call depth.
                case OpCode::End: SAVE(); throw Engine::StopSignal{};
                case OpCode::ResumeNext:
                case OpCode::ResumeOff:
                    // every On Error statement clears Err, and so does the return of its procedure
                    m_frames.back().resumeNext = in.op == OpCode::ResumeNext;
                    m_frames.back().setHandler = true;
                    m_engine.err = {};
                    break;
                case OpCode::Const: place(sp++, m_prog.constants[size_t(in.a)]); break;
                case OpCode::Pop: RELEASE_TOP(); break;

                case OpCode::LoadLocal: {
                    Value& v = locals[in.a];
                    // Tags up to TArray are ordinary values. Above them are Undefined, which goes
                    // on to the global of the same name, and the references, which are followed.
                    if (v.m_tag <= Value::TArray) {
                        place(sp++, v);
                        break;
                    }
                    if (v.m_tag != Value::TUndefined) {
                        place(sp++, deref(v));
                        break;
                    }
                    goto loadGlobal;
                }
                case OpCode::LoadGlobal:
                loadGlobal: {
                    const Value& g = m_globals[size_t(in.b)];
                    if (g.m_tag != Value::TUndefined) {
                        place(sp++, g);
                        break;
                    }
                    SAVE();
                    readName(in.b, in.d);
                    LOAD();
                    break;
                }
                // Temporary slots have no name behind them, so there is no fallback to a global.
                case OpCode::LoadTemp: place(sp++, locals[in.a]); break;
                case OpCode::StoreLocal:
                case OpCode::StoreGlobal: {
                    Value* local = in.op == OpCode::StoreLocal ? &locals[in.a] : nullptr;
                    // Covers plain numbers put into untyped variables without saving the
                    // registers. The popped slot owns nothing and needs no release.
                    if (storePlain(local ? *local : m_globals[size_t(in.b)], sp[-1])) {
                        --sp;
                        break;
                    }
                    SAVE();
                    storeTop(in, local);
                    LOAD();
                    break;
                }
                case OpCode::StoreTemp: {
                    --sp;
                    locals[in.a] = std::move(*sp);
                    break;
                }
                case OpCode::ArgLocal: {
                    Value& v = locals[in.a];
                    if (v.m_tag <= Value::TArray) {
                        // The position in the whole stack is stored, not the one among the locals,
                        // because the called procedure has a different base.
                        pushArgument(sp++, v, Value::TStackRef, &v - m_stack.data());
                        break;
                    }
                    if (v.m_tag != Value::TUndefined) {
                        place(sp++, v); // the reference it holds
                        break;
                    }
                    goto argGlobal;
                }
                case OpCode::ArgGlobal:
                argGlobal: {
                    Value& g = m_globals[size_t(in.b)];
                    if (g.m_tag != Value::TUndefined) {
                        pushArgument(sp++, g, Value::TGlobalRef, in.b);
                        break;
                    }
                    SAVE();
                    readName(in.b, in.d);
                    LOAD();
                    break;
                }
                case OpCode::DimLocal:
                case OpCode::DimGlobal:
                    SAVE();
                    dim(in, in.op == OpCode::DimLocal ? &locals[in.a] : nullptr);
                    LOAD();
                    break;
                case OpCode::StaticLocal:
                    SAVE();
                    staticLocal(in, &locals[in.a]);
                    LOAD();
                    break;
                case OpCode::ReDimLocal:
                case OpCode::ReDimGlobal:
                    SAVE();
                    reDim(in, in.op == OpCode::ReDimLocal ? &locals[in.a] : nullptr);
                    LOAD();
                    break;
                case OpCode::ConstLocal:
                case OpCode::ConstGlobal:
                    SAVE();
                    defineConstant(in.op == OpCode::ConstLocal ? locals[in.a] : m_globals[size_t(in.b)], in);
                    // defineConstant moves m_sp but neither grows the stack nor changes frames, so
                    // the other registers are still right.
                    sp = m_sp;
                    break;
                case OpCode::DefaultArg:
                    // A parameter that got an argument jumps over the code that works out its
                    // default.
                    if (locals[in.a].m_tag != Value::TUndefined)
                        pc = code + in.b;
                    break;

                case OpCode::CallLocal:
                case OpCode::CallGlobal:
                    SAVE();
                    callVariable(in, in.op == OpCode::CallLocal ? &locals[in.a] : nullptr);
                    LOAD();
                    break;
                case OpCode::CallMember:
                    SAVE();
                    callMember(in);
                    sp = m_sp;
                    break;
                case OpCode::GetMember:
                    SAVE();
                    getMember(in);
                    sp = m_sp;
                    break;
                case OpCode::CallValue:
                    SAVE();
                    callValue(in);
                    sp = m_sp;
                    break;
                case OpCode::StoreIndexLocal:
                case OpCode::StoreIndexGlobal:
                    SAVE();
                    storeIndexed(in, in.op == OpCode::StoreIndexLocal ? &locals[in.a] : nullptr);
                    LOAD();
                    break;
                case OpCode::SetMember:
                    SAVE();
                    setMember(in);
                    sp = m_sp;
                    break;
                case OpCode::SetMemberIndexed:
                case OpCode::SetValueIndexed:
                    SAVE();
                    setIndexed(in);
                    sp = m_sp;
                    break;
                case OpCode::NeedObject:
                    if (sp[-1].m_tag != Value::TObject) {
                        SAVE();
                        throw ScriptError(Err::ObjectRequired, QStringLiteral("Object required: Set needs an object"));
                    }
                    break;

                case OpCode::Add:
                    // Both operands are plain numbers when this succeeds, so the right one is
                    // dropped without release. On failure both are still in place for binarySlow.
                    if (!fastArith(sp[-2], sp[-1], [](qint64 x, qint64 y, qint64* r) { return __builtin_add_overflow(x, y, r); },
                                   [](double x, double y) { return x + y; }))
                        goto binarySlow;
                    --sp;
                    break;
                case OpCode::Sub:
                    if (!fastArith(sp[-2], sp[-1], [](qint64 x, qint64 y, qint64* r) { return __builtin_sub_overflow(x, y, r); },
                                   [](double x, double y) { return x - y; }))
                        goto binarySlow;
                    --sp;
                    break;
                case OpCode::Mul:
                    if (!fastArith(sp[-2], sp[-1], [](qint64 x, qint64 y, qint64* r) { return __builtin_mul_overflow(x, y, r); },
                                   [](double x, double y) { return x * y; }))
                        goto binarySlow;
                    --sp;
                    break;
                case OpCode::Div:
                    if (!fastDivide(sp[-2], sp[-1]))
                        goto binarySlow;
                    --sp;
                    break;
                case OpCode::Mod:
                case OpCode::IntDiv: {
                    Value& a = sp[-2];
                    const Value& b = sp[-1];
                    // Divisors 0 and -1 are left to arith, which handles the division by zero and
                    // the quotient that does not fit in 64 bits.
                    if (a.m_tag == Value::TLong && b.m_tag == Value::TLong && b.m_u.l != 0 && b.m_u.l != -1) {
                        a.m_u.l = in.op == OpCode::Mod ? a.m_u.l % b.m_u.l : a.m_u.l / b.m_u.l;
                        --sp;
                        break;
                    }
                    goto binarySlow;
                }
                case OpCode::Eq:
                case OpCode::Ne:
                case OpCode::Lt:
                case OpCode::Gt:
                case OpCode::Le:
                case OpCode::Ge:
                    if (!fastCompare(in.op, sp[-2], sp[-1]))
                        goto binarySlow;
                    --sp;
                    break;
                case OpCode::Concat: {
                    Value& a = sp[-2];
                    Value& b = sp[-1];
                    if (a.m_tag == Value::TString && b.m_tag == Value::TString) {
                        // Saved first because the length check may fail. The left text grows in
                        // place, so a chain such as a & b & c keeps extending one text.
                        SAVE();
                        Limits::checkTextLength(qint64(a.m_u.s.size()) + b.m_u.s.size());
                        a.m_u.s.append(b.m_u.s);
                        RELEASE_TOP();
                        break;
                    }
                    goto binarySlow;
                }
                case OpCode::Pow:
                case OpCode::Is:
                case OpCode::And:
                case OpCode::Or:
                case OpCode::Xor:
                binarySlow: {
                    // The general way for all binary operators. Saved before the call because
                    // conversions may throw, and the operands are released only once the result
                    // exists.
                    SAVE();
                    Value r = binary(in.op, sp[-2], sp[-1]);
                    RELEASE_TOP();
                    RELEASE_TOP();
                    placeMoved(sp++, std::move(r));
                    break;
                }
                case OpCode::Not:
                case OpCode::Neg: {
                    Value& a = sp[-1];
                    // Declines for the smallest whole number and for types other than whole
                    // numbers and doubles; unary deals with those.
                    if (in.op == OpCode::Neg && fastNegate(a))
                        break;
                    SAVE();
                    Value r = unary(in.op, a);
                    RELEASE_TOP();
                    placeMoved(sp++, std::move(r));
                    break;
                }
                case OpCode::AppendLocal:
                case OpCode::AppendGlobal:
                    SAVE();
                    append(in, in.op == OpCode::AppendLocal ? &locals[in.a] : nullptr);
                    LOAD();
                    break;

                case OpCode::Print:
                    SAVE();
                    print(in);
                    LOAD();
                    break;
                case OpCode::ForPrep:
                    SAVE();
                    forPrep(in);
                    sp = m_sp;
                    break;
                case OpCode::ForCheck: {
                    // Tested before the first round too, so a loop whose start is already past the
                    // limit does not run its body.
                    const bool past = forPastEnd(sp[-1], locals[in.a], locals[in.a + 1]);
                    RELEASE_TOP();
                    if (past)
                        pc = code + in.b;
                    break;
                }
                case OpCode::ForIncr: {
                    if (stepWholeCounter(sp[-1], locals[in.a + 1]))
                        break;
                    SAVE();
                    // Handles a counter or step that is not a whole number, with the usual
                    // conversions and errors of Add.
                    Value r = arith(OpCode::Add, sp[-1], locals[in.a + 1]);
                    RELEASE_TOP();
                    placeMoved(sp++, std::move(r));
                    break;
                }
                case OpCode::ForNext: {
                    m_engine.statement();
                    // A negative a means that the counter is a global, found by its name in b.
                    Value& var = in.a >= 0 ? locals[in.a] : m_globals[size_t(in.b)];
                    const Value& to = locals[in.c];
                    const Value& step = locals[in.c + 1];
                    // A counter with flags has a declared type or is a constant, so its store
                    // needs the checks of storeTo and is left to the general instructions.
                    if (var.m_tag == Value::TLong && !var.m_flags && to.m_tag == Value::TLong) {
                        // Does in one step what the four instructions behind it do in general
                        // form, so pc + 4 must match what the compiler emits there. With limit 3
                        // and step 1, a counter of 3 becomes 4, is past the limit and leaves the
                        // loop with the value 4.
                        if (stepWholeCounter(var, step))
                            pc = wholeCounterPast(var, to, step) ? pc + 4 : code + in.d;
                    }
                    break; // any other counter: the ops that follow
                }
                case OpCode::ForEachPrep:
                    SAVE();
                    forEachPrep(in);
                    LOAD();
                    break;
                case OpCode::ForEachNext: {
                    Value* temp = locals + in.a;
                    const ArrayData& items = *temp[0].m_u.a;
                    // An empty collection leaves at the first test. The position moves on as an
                    // element is read, so each is pushed once.
                    if (temp[1].m_u.l >= items.items.size()) {
                        pc = code + in.b;
                        break;
                    }
                    place(sp++, items.items[int(temp[1].m_u.l++)]);
                    break;
                }
                // Assigning an empty value frees what the slot held, such as the array a For Each
                // loop walked.
                case OpCode::ClearTemp: locals[in.a] = Value(); break;
                }
            }
        } catch (ScriptError& e) {
            // pc has already moved past the failing instruction, so it is set back for finding the
            // line and the statement.
            m_pc = pc - 1;
            // A helper may have popped or pushed before it failed, so the higher of the two covers
            // every slot that may still own something. If sp was 50 and the helper had gone down
            // to 47, slots up to 50 are released; those already empty do no harm.
            m_sp = std::max(sp, m_sp);
            recover(e);
            LOAD();
        } catch (...) {
            // Other exceptions end the run. m_pc is set first, so currentLine can still tell where
            // the script stood.
            m_pc = pc - 1;
            throw;
        }
    }
#undef SAVE
#undef LOAD
#undef POP_TRIVIAL
#undef RELEASE_TOP
}

} // namespace script
