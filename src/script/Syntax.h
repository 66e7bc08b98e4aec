#pragma once
// The syntax tree of a script and the parser that builds it. Names are kept in
// lower case (the dialect ignores case) beside their spelling for error texts.

#include "script/Value.h"

#include <QtCore/QHash>
#include <QtCore/QString>

#include <memory>
#include <vector>

namespace script {

enum class Op {
    Add, Sub, Mul, Div, IntDiv, Mod, Pow, Concat,
    Eq, Ne, Lt, Gt, Le, Ge, Is,
    And, Or, Xor, Not, Neg,
};

struct Expr {
    enum Kind { Literal, Name, Member, Call, Unary, Binary };
    Kind kind;
    int line = 0;
    Value literal;                         // Literal
    QString name;                          // Name, Member: as written
    QString key;                           // Name, Member: lower case
    Op op = Op::Add;                       // Unary, Binary
    std::unique_ptr<Expr> a, b;            // Member/Call: a is the target; Unary/Binary operands
    std::vector<std::unique_ptr<Expr>> args; // Call
    bool byValue = false;                  // Call: "Name (x)" as a statement passes x by value
    explicit Expr(Kind k, int line) : kind(k), line(line) {}
};
using ExprP = std::unique_ptr<Expr>;

struct Stmt;
using StmtP = std::unique_ptr<Stmt>;
using Block = std::vector<StmtP>;

struct DimItem {
    QString name, key;
    std::vector<std::pair<ExprP, ExprP>> bounds; // (lower or null, upper) per dimension
    bool isArray = false;                        // "a()" or "a(n)"
};

struct CaseClause {
    struct Test {
        enum Kind { Equal, Range, Compare } kind = Equal;
        Op op = Op::Eq;
        ExprP a, b;
    };
    std::vector<Test> tests; // empty: Case Else
    Block body;
};

struct Stmt {
    enum Kind {
        Dim, ReDim, Const, Assign, SetAssign, CallStmt, If, Select, For, ForEach, Do, While,
        Exit, OnErrorResume, OnErrorGoto0, Print, End, Nop,
    };
    Kind kind;
    int line = 0;
    // Dim, ReDim (preserve), Const (name = value in dims[i].bounds[0].second)
    std::vector<DimItem> dims;
    bool preserve = false;
    // Assign/SetAssign: target = value; CallStmt: call (an Expr of kind Call, Member or Name)
    ExprP target, value;
    // If: conditions[i] with blocks[i]; a final block without condition is Else
    std::vector<ExprP> conditions;
    std::vector<Block> blocks;
    // Select
    std::vector<CaseClause> cases;
    // For / For Each: counter name (key), from, to, step; ForEach uses value as the collection
    QString var, varKey;
    ExprP from, to, step;
    // Do: condition placement
    bool testAtTop = false, untilLoop = false;
    ExprP condition;
    // Exit: For, Do, Sub, Function
    QString exitWhat;
    // Print: items and separators (';' or ',' after item i, or none)
    std::vector<ExprP> items;
    std::vector<QChar> separators;
    explicit Stmt(Kind k, int line) : kind(k), line(line) {}
};

struct Param {
    QString name, key;
    bool byRef = true;
    bool optional = false;
    ExprP defaultValue;
    bool isArray = false;
};

struct Procedure {
    QString name, key;
    bool isFunction = false;
    std::vector<Param> params;
    Block body;
    int line = 0;
};

struct Program {
    Block main;
    QHash<QString, std::shared_ptr<Procedure>> procedures;
    bool optionExplicit = false;
};

/// Parses source text; raises ScriptError (number Syntax, with the line) on the first error.
std::unique_ptr<Program> parseProgram(const QString& source);

} // namespace script
