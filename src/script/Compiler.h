#pragma once
// Turns the text of a script into a Program (see Bytecode.h). The parser keeps
// its open constructs and the operators of an expression on explicit stacks, so
// a deeply nested script gives a syntax error with its line, never a stack
// overflow. Names are numbered and procedures given their local slots here;
// what a name means outside the script (a registered object, a built-in
// function) is settled when the program runs.

#include "script/Bytecode.h"

#include <QtCore/QString>

#include <memory>

namespace script {

class Compiler {
public:
    /// Parentheses, calls and prefix operators open at once in one expression.
    static constexpr int kExpressionDepth = 1000;
    /// Blocks (If, For, Do, While, Select, one-line If) open at once.
    static constexpr int kBlockDepth = 1000;

    /// Compiles source; raises ScriptError (number Err::Syntax, with the line) on the first error.
    static std::unique_ptr<Program> compile(const QString& source);
};

} // namespace script
