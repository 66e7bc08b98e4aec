#pragma once
// A compiled script: flat code for the main part and for each Sub and Function,
// run by the engine's interpreter on a stack of its own. Nothing in a program
// nests: expressions are in postfix order and blocks are jumps, so neither the
// compiler nor the interpreter recurses on the C++ stack however deeply a script
// nests its expressions, blocks or calls.
//
// Names are numbered once per program (the same number for the same name in any
// case); a global variable lives in the global slot of its name's number. In a
// procedure every name it uses also has a local slot: a name is the local variable
// while that exists, else the global one, else whatever the name means outside
// (a procedure, Err, a registered object or its member, a built-in function).

#include "script/Value.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <cstdint>
#include <vector>

namespace script {

enum class OpCode : quint16 {
    // flow; a = target pc where a jump is named
    Stmt,        // a statement begins: count it, honour a stop request, let the program breathe
    Jump,        // a
    JumpIfFalse, // pop; a
    JumpIfTrue,  // pop; a
    Return,      // end of a procedure (or of the main part)
    End,         // the End statement
    ResumeNext,  // On Error Resume Next
    ResumeOff,   // On Error GoTo 0
    // the operand stack
    Const, // push constant a
    Pop,
    // variables: a = local slot, b = name number, d = the name as written; Global: the global slot of b
    LoadLocal, LoadGlobal, LoadTemp,     // Temp: local slot a, always there
    StoreLocal, StoreGlobal, StoreTemp,  // pop into the variable (created when it does not exist)
    ArgLocal, ArgGlobal,                 // push a reference to the variable, or its value when there is none
    // The declarations run where their scope begins (see Unit::entry), each on its own line:
    DimLocal, DimGlobal,                 // create the variable; c = dimensions (bounds on the stack, lower then
                                         // upper), c & kIsArray, the type in c & kTypeMask
    StaticLocal,                         // local slot a refers to static variable b (created the first time)
    ConstLocal, ConstGlobal,             // pop the constant's value
    ReDimLocal, ReDimGlobal,             // c = dimensions, c & kPreserve, the type in c & kTypeMask
    DefaultArg,                          // local slot a not given by the caller: go on to its default, else jump b
    // calls; c = argument count | flags; the arguments are on the stack
    CallLocal, CallGlobal, // name b (local slot a): an array element, a procedure, an object's default...
    CallMember,            // stack: object, arguments; member b (a text)
    GetMember,             // stack: object; member b
    CallValue,             // stack: value, arguments: index it or read its default member
    // stores to a target; the value is below the target's parts on the stack
    StoreIndexLocal, StoreIndexGlobal, // name b (local slot a), c = index count
    SetMember,                         // stack: value, object; member b
    SetMemberIndexed,                  // stack: value, object, indices; member b, c = index count
    SetValueIndexed,                   // stack: value, target value, indices; c = index count
    NeedObject,                        // Set: the value on top must be an object
    // operators
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge, Is, And, Or, Xor, Not, Neg,
    AppendLocal, AppendGlobal, // x = x & (top): appends in place where x holds text of its own
    // statements with parts of their own
    Print,       // c = item count, a = separators (index into Program::prints)
    ForPrep,     // stack: from, to, step -> from as the counter starts; temps a (to), a+1 (step)
    ForCheck,    // pop the counter; past the end: jump b
    ForIncr,     // pop the counter, push it plus the step
    ForNext,     // the step of a For loop whose counter is a plain whole number (local slot a, or global b
                 // when a < 0; temps c): count the statement, step, test; back to d or past the 4 ops that
                 // follow (which do the same for any other counter)
    ForEachPrep, // pop the collection; temps a (items), a+1 (position)
    ForEachNext, // push the next item, or jump b when there is none
    ClearTemp,   // local slot a
};

/// Flags in Instr::c of the calls, above the argument count.
enum CallFlag : quint16 {
    kArgMask = 0x0fff,
    kStatement = 0x1000, // a call as a statement: methods are called, the result dropped
    kByValue = 0x2000,   // "Name (x)": nothing is given back to the caller's variables
    kAsArg = 0x4000,     // the call is itself an argument: an array element is passed by reference
};
/// Flags in Instr::c of Dim, Static and ReDim.
enum DimFlag : quint16 {
    kDimMask = 0x00ff,
    kTypeMask = 0x0f00, // the declared VarType, shifted by kTypeShift
    kIsArray = 0x1000,
    kPreserve = 0x2000,
};
inline constexpr int kTypeShift = 8;

struct Instr {
    OpCode op;
    quint16 c = 0;
    qint32 a = 0;
    qint32 b = 0;
    qint32 d = 0;
};

/// A statement's code [start, end) and its line; errors report the innermost one.
struct StatementSpan {
    int start;
    int end;
    int line;
};

struct ParamInfo {
    int name = -1; // name number
    int slot = 0;  // local slot
    bool byRef = true;
    bool optional = false;
    bool hasDefault = false;
    VarType type = VarType::Variant;
};

/// The main part (unit 0) or one Sub or Function.
struct Unit {
    QString name; // as declared
    int nameId = -1;
    int line = 0;
    bool isFunction = false;
    /// The declared type of a function's result.
    VarType resultType = VarType::Variant;
    std::vector<ParamInfo> params;
    std::vector<Instr> code;
    std::vector<StatementSpan> statements;
    /// Local slots: parameters, the function's result, the names the procedure uses, temps.
    int localCount = 0;
    /// Slot of the function's result (-1 for a Sub and the main part).
    int resultSlot = -1;
    /// Deepest the operand stack gets.
    int maxStack = 0;
    /// Where a call begins: the declarations of the unit's Dim, Static and Const statements,
    /// which then jump to 0. Every one of them is made before the first statement runs.
    int entry = 0;
    /// The line of the innermost statement holding pc (the declaration's line when none does).
    int lineAt(int pc) const;
    /// Index of the innermost statement holding pc, -1 when none does.
    int statementAt(int pc) const;
};

struct Program {
    std::vector<Unit> units;
    /// Names by number, in lower case.
    std::vector<QString> keys;
    QHash<QString, int> nameIds;
    /// Names and member names as written at each place (Instr::d of the name ops, b of the member ops).
    std::vector<QString> texts;
    QHash<QString, int> textIds;
    std::vector<Value> constants;
    /// Print separators: one character (';', ',' or none) per item.
    std::vector<QString> prints;
    /// Unit of each name's procedure, -1 when the name is none.
    std::vector<int> procedureOf;
    bool optionExplicit = false;
    /// Static variables of all procedures; they live after the global slots of the names.
    int staticCount = 0;
};

} // namespace script
