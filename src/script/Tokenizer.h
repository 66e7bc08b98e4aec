#pragma once
// The words, numbers, strings and symbols of a script, with their line numbers.

#include "script/Value.h"

#include <QtCore/QString>

#include <vector>

namespace script {

struct Token {
    enum Kind { Number, String, Ident, Symbol, Colon, Newline, End };
    Kind kind = End;
    QString text; // identifier as written, symbol text, string contents
    QString key;  // identifier in lower case
    Value number;
    int line = 1;
};

/// A syntax error (number Err::Syntax) at line.
ScriptError syntaxError(int line, const QString& text);

/// The tokens of src, ending with a Newline and an End token; raises a syntax error
/// for a character or literal the dialect does not know.
std::vector<Token> tokenize(const QString& src);

} // namespace script
