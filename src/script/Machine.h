#pragma once
// The interpreter of a compiled program: one loop over flat code with the values,
// variables and calls of the script on stacks of its own (heap memory, grown as
// needed up to a limit), so a script's recursion costs no C++ stack. An error
// goes to the innermost procedure call that runs On Error Resume Next, which then
// carries on after the statement that failed; otherwise it ends the run.

#include "script/Bytecode.h"
#include "script/Value.h"

#include <QtCore/QList>

#include <vector>

namespace script {

class Engine;
class HostObject;

/// The value of the operator op (Add ... Xor, or Not and Neg on a alone); the compiler folds
/// the expressions of constants with it.
Value applyOperator(OpCode op, const Value& a, const Value& b = Value());

class Machine {
public:
    /// Procedure calls open at once.
    static constexpr int kMaxCalls = 100000;
    /// Values on the interpreter's stack (variables of the open calls and their operands).
    static constexpr int kMaxStackValues = 4 * 1024 * 1024;

    /// Binds the program's names to the engine's registrations and built-in functions.
    Machine(Engine& engine, const Program& program);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    /// Runs the main part to its end. Raises the ScriptError that ended the run (with its
    /// line), Engine::StopSignal on End or a stop request, or another exception of a host.
    void run();
    /// The line of the statement that runs.
    int currentLine() const;

private:
    struct NameInfo;
    struct Frame {
        int unit;
        int base;    // the first local slot on the stack
        int argBase; // where the caller's arguments began: the caller's stack shrinks back to it
        const Instr* returnPc;
        bool resumeNext;
        bool wantResult;
        /// The procedure ran an On Error statement: Err is cleared when it returns.
        bool setHandler;
    };

    static void place(Value* slot, const Value& v);
    static void placeMoved(Value* slot, Value&& v);
    template <class LongOp, class DoubleOp>
    static bool fastArith(Value& a, const Value& b, LongOp longOp, DoubleOp doubleOp);
    void execute();
    void recover(ScriptError& e);
    void reserveStack(size_t values);
    void releaseRange(Value* from, Value* to);

    Value& deref(Value& v);
    Value* variable(Value* local, int name);
    void storeVariable(Value* local, int name, int text, Value&& v);
    void storeTo(Value& slot, Value&& v, int text);
    void readName(int name, int text);
    void callName(const Instr& in, Value* local);
    void callProcedure(int unit, int argc, quint16 flags);
    void returnFromProcedure();
    QList<Value> hostArgs(Value* args, int n);
    void giveBack(Value* args, int n, QList<Value>& values);
    void checkStop() const;
    void append(const Instr& in, Value* local);
    void storeIndexed(const Instr& in, Value* local);
    void dim(const Instr& in, Value* local);
    void staticLocal(const Instr& in, Value* local);
    void reDim(const Instr& in, Value* local);
    Value dimValue(Value* bounds, int dims, bool isArray, VarType type);
    /// Makes slot hold a variable of type t: its value converted, stores converted from now on.
    static void setType(Value& slot, VarType t);
    void print(const Instr& in);
    void forEachPrep(const Instr& in);
    // the longer cases of the loop, on the saved registers
    void releaseTop();
    void valueArgs(Value* args, int n);
    static bool storePlain(Value& v, const Value& top);
    void storeTop(const Instr& in, Value* local);
    static void pushArgument(Value* slot, const Value& v, Value::Tag refTag, qint64 ref);
    void defineConstant(Value& slot, const Instr& in);
    void callVariable(const Instr& in, Value* local);
    void readElement(const Instr& in, const Value& var, Value* args, int argc);
    void callMember(const Instr& in);
    void getMember(const Instr& in);
    void callValue(const Instr& in);
    void setMember(const Instr& in);
    void setIndexed(const Instr& in);
    static bool fastDivide(Value& a, const Value& b);
    static bool fastCompare(OpCode op, Value& a, const Value& b);
    static bool fastNegate(Value& a);
    void forPrep(const Instr& in);
    static bool forPastEnd(const Value& cur, const Value& to, const Value& step);
    static bool stepWholeCounter(Value& cur, const Value& step);
    static bool wholeCounterPast(const Value& cur, const Value& to, const Value& step);
    void breathe();
    const QString& text(int i) const { return m_prog.texts[size_t(i)]; }

    Engine& m_engine;
    const Program& m_prog;
    std::vector<NameInfo> m_names;
    std::vector<Value> m_globals;
    std::vector<Value> m_stack;
    std::vector<Frame> m_frames;
    // the interpreter's registers while a helper runs
    Value* m_sp = nullptr;
    const Instr* m_pc = nullptr;
};

} // namespace script
