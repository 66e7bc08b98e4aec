/*
 * Turns script text into a Program tree in two steps: tokenize() cuts the whole source into a
 * token vector, then a Parser walks that vector by recursive descent. No script expression is
 * evaluated here, and names, calls and array elements stay unresolved nodes. Procedures are stored
 * under their lower-case key, while loose statements are gathered in main in source order. A
 * statement parser stops in front of the separator that ends its statement, and the loop that
 * called it checks for that separator. The first error throws a ScriptError with its line, so no
 * partial Program is returned.
 */
#include "script/Syntax.h"

#include <QtCore/QSet>

namespace script {

namespace {

// One lexical unit. The kind decides which fields count: key is filled for Ident, number for
// Number, and text stays empty for Number, Colon, Newline and End. Keywords are plain Ident
// tokens, so the parser tells them from names by key.
struct Token {
    enum Kind { Number, String, Ident, Symbol, Colon, Newline, End };
    Kind kind = End;
    QString text;  // identifier as written, symbol text, string contents
    QString key;   // identifier in lower case
    Value number;
    int line = 1;
};

// Only builds the error; the throw is left to the caller.
ScriptError syntax(int line, const QString& text) {
    return ScriptError(Err::Syntax, QStringLiteral("Syntax error: %1").arg(text), line);
}

// Letters are judged by Unicode, so accented and non-Latin names are accepted. A digit is allowed
// from the second character on.
bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

// Scans left to right; a branch consumes its characters and starts the loop again. The order of
// the branches matters: a continuation is tested before identifiers because '_' can also start a
// name, &H before the plain & operator, and two-character symbols before single ones.
std::vector<Token> tokenize(const QString& src) {
    std::vector<Token> out;
    int line = 1;
    const int n = int(src.size());
    int i = 0;
    // Captures line by reference, so a token gets the line being scanned at that moment. Branches
    // that also need key or number fill them through out.back() right after the push.
    auto push = [&](Token::Kind k, const QString& text = QString()) {
        Token t;
        t.kind = k;
        t.text = text;
        t.line = line;
        out.push_back(std::move(t));
    };
    // Decides what a dot in front of a digit means. After a name or ')' it stays a Symbol for
    // member access; after anything else, as in x = .5, it starts a number.
    auto prevAllowsMember = [&]() {
        if (out.empty())
            return false;
        const Token& p = out.back();
        return p.kind == Token::Ident || (p.kind == Token::Symbol && p.text == QLatin1String(")"));
    };
    while (i < n) {
        const QChar c = src[i];
        // Dropping carriage returns makes CRLF and LF sources give the same tokens. A carriage
        // return without a line feed does not end a line.
        if (c == QLatin1Char('\r')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            // Pushed before the count goes up, so the token carries the number of the line it
            // closes and errors at the end of a line name that line.
            push(Token::Newline);
            ++line;
            ++i;
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        // The comment is dropped up to, but not including, the line break, so the statement before
        // it still gets its Newline token. An '_' at the end of a comment belongs to the comment
        // and continues nothing.
        if (c == QLatin1Char('\'')) {
            while (i < n && src[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char(':')) {
            push(Token::Colon);
            ++i;
            continue;
        }
        if (c == QLatin1Char('_')) {
            // a line continuation: "_" followed by blanks and the end of the line
            int j = i + 1;
            while (j < n && (src[j] == QLatin1Char(' ') || src[j] == QLatin1Char('\t') || src[j] == QLatin1Char('\r')))
                ++j;
            if (j >= n || src[j] == QLatin1Char('\n')) {
                // The line break is swallowed without a Newline token, so the parser sees one
                // statement, yet the line is still counted for later messages. If the text ends
                // after '_', i moves past n and the scan stops.
                if (j < n)
                    ++line;
                i = j + 1;
                continue;
            }
        }
        if (c == QLatin1Char('"')) {
            QString s;
            ++i;
            // A doubled quote inside a string stands for one quote character, so "a""b" gives a"b.
            // Meeting a line break or the end of the text before the closing quote is an error.
            for (;;) {
                if (i >= n || src[i] == QLatin1Char('\n'))
                    throw syntax(line, QStringLiteral("unterminated string"));
                if (src[i] == QLatin1Char('"')) {
                    if (i + 1 < n && src[i + 1] == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                s += src[i++];
            }
            push(Token::String, s);
            continue;
        }
        if (c == QLatin1Char('&') && i + 1 < n && (src[i + 1] == QLatin1Char('H') || src[i + 1] == QLatin1Char('h'))) {
            int j = i + 2;
            while (j < n && isxdigit(src[j].toLatin1()))
                ++j;
            if (j == i + 2)
                throw syntax(line, QStringLiteral("hex number without digits"));
            const QString digits = src.mid(i + 2, j - i - 2);
            bool ok = false;
            quint64 v = digits.toULongLong(&ok, 16);
            // More than eight digits are refused, even when they are leading zeros, so v fits in
            // 32 bits and the casts to quint32 below lose nothing.
            if (!ok || digits.size() > 8)
                throw syntax(line, QStringLiteral("hex number too large: &H%1").arg(digits));
            qint64 sv;
            // The width decides the sign: without a trailing & a value up to FFFF is read as
            // signed 16-bit and a larger one as signed 32-bit. So &HFFFF is -1, &HFFFF& is 65535
            // and &H10000 is 65536.
            if (j < n && src[j] == QLatin1Char('&')) { // &H...& is a 32-bit value
                ++j;
                sv = qint32(quint32(v));
            } else if (v <= 0xFFFF) {
                sv = qint16(quint16(v));
            } else {
                sv = qint32(quint32(v));
            }
            push(Token::Number);
            out.back().number = Value(sv);
            i = j;
            continue;
        }
        // Reads digits, an optional fraction and an optional exponent; both 5. and .5 are
        // accepted. A dot or an exponent makes the value a double even when it is whole, as in
        // 1e3. A minus sign is not part of the number but an operator for the parser.
        if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && src[i + 1].isDigit() && !prevAllowsMember())) {
            int j = i;
            bool isFloat = false;
            while (j < n && src[j].isDigit())
                ++j;
            if (j < n && src[j] == QLatin1Char('.') && j + 1 <= n) {
                isFloat = true;
                ++j;
                while (j < n && src[j].isDigit())
                    ++j;
            }
            if (j < n && (src[j] == QLatin1Char('e') || src[j] == QLatin1Char('E'))) {
                int k = j + 1;
                if (k < n && (src[k] == QLatin1Char('+') || src[k] == QLatin1Char('-')))
                    ++k;
                // The exponent is taken only if a digit follows the letter and its optional sign.
                // Otherwise j stays in front of the letter, so 1Else becomes the number 1 and the
                // word Else.
                if (k < n && src[k].isDigit()) {
                    isFloat = true;
                    j = k;
                    while (j < n && src[j].isDigit())
                        ++j;
                }
            }
            const QString text = src.mid(i, j - i);
            push(Token::Number);
            if (isFloat) {
                out.back().number = Value(text.toDouble());
            } else {
                bool ok = false;
                const qint64 v = text.toLongLong(&ok);
                // A whole number too large for 64 bits falls back to a double, so
                // 9223372036854775808 loses exactness instead of failing.
                out.back().number = ok ? Value(v) : Value(text.toDouble());
            }
            // A type suffix is swallowed only when no identifier character follows it. In 1&x the
            // & therefore stays the concatenation operator. Of the suffixes, # and ! turn the
            // value into a double, while & and % leave it as it is.
            if (j < n && (src[j] == QLatin1Char('#') || src[j] == QLatin1Char('!') || src[j] == QLatin1Char('&')
                          || src[j] == QLatin1Char('%'))
                && (j + 1 >= n || !isIdentChar(src[j + 1]))) {
                if (src[j] == QLatin1Char('#') || src[j] == QLatin1Char('!'))
                    out.back().number = Value(out.back().number.toDouble());
                ++j;
            }
            i = j;
            continue;
        }
        if (isIdentStart(c)) {
            int j = i;
            while (j < n && isIdentChar(src[j]))
                ++j;
            QString word = src.mid(i, j - i);
            if (j < n && src[j] == QLatin1Char('$'))
                ++j; // Left$, Mid$...: the same functions
            const QString key = word.toLower();
            // Tested on the whole word, so a name such as Remark is not mistaken for a comment.
            // The line break is left in place to end the line as usual.
            if (key == QLatin1String("rem")) {
                while (j < n && src[j] != QLatin1Char('\n'))
                    ++j;
                i = j;
                continue;
            }
            push(Token::Ident, word);
            out.back().key = key;
            i = j;
            continue;
        }
        // These must be tried before the single characters; otherwise <= would arrive as <
        // followed by = and the parser would find no operand between them.
        static const char* const two[] = {"<>", "<=", ">="};
        bool matched = false;
        for (const char* s : two) {
            if (src.mid(i, 2) == QLatin1String(s)) {
                push(Token::Symbol, QLatin1String(s));
                i += 2;
                matched = true;
                break;
            }
        }
        if (matched)
            continue;
        if (QStringLiteral("()+-*/\\^&=<>,.;").contains(c)) {
            push(Token::Symbol, QString(c));
            ++i;
            continue;
        }
        throw syntax(line, QStringLiteral("unexpected character '%1' (U+%2)")
                               .arg(c.isPrint() ? QString(c) : QStringLiteral("?"))
                               .arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
    // The added Newline closes a last statement that has no line break of its own, and End gives
    // peek() a final token to clamp to. Even an empty source therefore yields two tokens.
    push(Token::Newline);
    push(Token::End);
    return out;
}

// Words that identifier() and primary() refuse as names, so a missing operand as in For i = To 5
// is reported instead of being read as a variable called To. Member names after a dot are not
// checked against this set, so obj.Next is allowed. Words handled elsewhere but absent here, such
// as error or preserve, remain usable as names.
const QSet<QString>& reserved() {
    static const QSet<QString> words = {
        QStringLiteral("and"), QStringLiteral("or"), QStringLiteral("xor"), QStringLiteral("not"),
        QStringLiteral("mod"), QStringLiteral("is"), QStringLiteral("then"), QStringLiteral("else"),
        QStringLiteral("elseif"), QStringLiteral("end"), QStringLiteral("if"), QStringLiteral("for"),
        QStringLiteral("to"), QStringLiteral("step"), QStringLiteral("next"), QStringLiteral("each"),
        QStringLiteral("in"), QStringLiteral("do"), QStringLiteral("loop"), QStringLiteral("while"),
        QStringLiteral("until"), QStringLiteral("wend"), QStringLiteral("dim"), QStringLiteral("redim"),
        QStringLiteral("const"), QStringLiteral("sub"), QStringLiteral("function"), QStringLiteral("select"),
        QStringLiteral("case"), QStringLiteral("exit"), QStringLiteral("call"), QStringLiteral("set"),
        QStringLiteral("byval"), QStringLiteral("byref"), QStringLiteral("print"), QStringLiteral("on"),
    };
    return words;
}

// Recursive-descent parser for one token vector, with program() as its entry point. A parse method
// starts at the current token, leaves m_pos on the first token it did not use and throws on a
// mismatch. There is no backtracking; decisions need the current token and at most the one after
// it.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : m_t(std::move(tokens)) {}

    // Parses until End, sending procedures, Option Explicit and ordinary statements their separate
    // ways. A source with nothing but blanks and comments gives a Program with an empty main.
    std::unique_ptr<Program> program() {
        auto prog = std::make_unique<Program>();
        m_prog = prog.get();
        for (;;) {
            skipSeparators();
            if (peek().kind == Token::End)
                break;
            // Must come before statement(), which reads a leading Private or Public as a variable
            // declaration.
            if (atProcedure()) {
                procedure();
                continue;
            }
            if (isWord("option")) {
                next();
                expectWord("explicit");
                m_prog->optionExplicit = true;
                endOfStatement();
                continue;
            }
            // Closing words of open blocks are consumed by the parsers that opened them, so one
            // met here has no opener. Checking first gives a clearer message than the general
            // "unexpected" one from statement().
            if (atTerminator())
                throw syntax(peek().line, QStringLiteral("'%1' without its opening statement").arg(peek().text));
            prog->main.push_back(statement());
            endOfStatement();
        }
        return prog;
    }

private:
    // The index is clamped to the last token, which is End, so looking past the end is harmless. A
    // k of -1 works through unsigned wrap-around and gives the token before m_pos; it needs at
    // least one earlier next().
    const Token& peek(int k = 0) const {
        const size_t i = std::min(m_pos + size_t(k), m_t.size() - 1);
        return m_t[i];
    }
    // Returns the current token and steps over it. m_pos may run beyond the vector, but reads are
    // clamped and keep giving End. The reference stays valid because the vector is not changed
    // while parsing.
    const Token& next() { return m_t[std::min(m_pos++, m_t.size() - 1)]; }
    // Compares with the lower-case key, so w must be written in lower case to match at all.
    bool isWord(const char* w, int k = 0) const { return peek(k).kind == Token::Ident && peek(k).key == QLatin1String(w); }
    bool isSym(const char* s, int k = 0) const { return peek(k).kind == Token::Symbol && peek(k).text == QLatin1String(s); }
    bool atEndOfStatement() const {
        const auto k = peek().kind;
        return k == Token::Colon || k == Token::Newline || k == Token::End;
    }
    void expectWord(const char* w) {
        if (!isWord(w))
            throw syntax(peek().line, QStringLiteral("expected '%1'%2").arg(QLatin1String(w), found()));
        next();
    }
    void expectSym(const char* s) {
        if (!isSym(s))
            throw syntax(peek().line, QStringLiteral("expected '%1'%2").arg(QLatin1String(s), found()));
        next();
    }
    // Describes the current token for the tail of a message, so it has to be called before that
    // token is consumed. The text begins with a blank and is appended directly to the sentence.
    QString found() const {
        const Token& t = peek();
        switch (t.kind) {
        case Token::Newline:
        case Token::End: return QStringLiteral(" at the end of the line");
        case Token::Colon: return QStringLiteral(" before ':'");
        case Token::String: return QStringLiteral(" before a string");
        case Token::Number: return QStringLiteral(" before a number");
        default: return QStringLiteral(" before '%1'").arg(t.text);
        }
    }
    // Checks for the separator but leaves it in place; the skipSeparators() call at the start of
    // the next round takes it.
    void endOfStatement() {
        if (!atEndOfStatement())
            throw syntax(peek().line, QStringLiteral("expected the end of the statement%1").arg(found()));
    }
    void skipSeparators() {
        while (peek().kind == Token::Colon || peek().kind == Token::Newline)
            next();
    }
    // Takes one name and returns it as written together with its lower-case key, in the order that
    // the std::tie calls expect. The argument completes the message "expected ...".
    std::pair<QString, QString> identifier(const char* what) {
        if (peek().kind != Token::Ident || reserved().contains(peek().key))
            throw syntax(peek().line, QStringLiteral("expected %1%2").arg(QLatin1String(what), found()));
        const Token& t = next();
        return {t.text, t.key};
    }
    // Reads an optional As clause and throws the type away, so Dim a As Long and Dim a give the
    // same tree. As New is refused rather than dropped, since ignoring it would lose the object
    // creation it asks for.
    void skipAsType() {
        if (isWord("as")) {
            next();
            if (isWord("new"))
                throw syntax(peek().line, QStringLiteral("'As New' is not supported; use Set x = CreateObject"));
            identifier("a type name");
            while (isSym(".")) { // a qualified type name
                next();
                next();
            }
        }
    }

    // Looks one token past Private or Public, because these words can also introduce variables.
    // Nothing is consumed.
    bool atProcedure() const {
        int k = 0;
        if (isWord("private") || isWord("public"))
            k = 1;
        return isWord("sub", k) || isWord("function", k);
    }
    // True at a word that closes or divides a block. End needs its second word checked, because
    // End alone is a statement of its own. Which block the word belongs to is not decided here;
    // the parser that opened the block compares it with the closer it expects.
    bool atTerminator() const {
        if (peek().kind != Token::Ident)
            return false;
        const QString& k = peek().key;
        if (k == QLatin1String("end"))
            return isWord("if", 1) || isWord("sub", 1) || isWord("function", 1) || isWord("select", 1);
        return k == QLatin1String("else") || k == QLatin1String("elseif") || k == QLatin1String("next")
            || k == QLatin1String("loop") || k == QLatin1String("wend") || k == QLatin1String("case");
    }

    // Collects statements up to a closing word or the end of the source and leaves that token for
    // the caller. A Loop where Next is due therefore ends the block normally, and closeNext() then
    // reports the mismatch.
    Block block() {
        Block b;
        for (;;) {
            skipSeparators();
            if (peek().kind == Token::End || atTerminator())
                return b;
            if (atProcedure())
                throw syntax(peek().line, QStringLiteral("a Sub or Function cannot be declared inside another block"));
            b.push_back(statement());
            endOfStatement();
        }
    }

    // Parses a Sub or Function from its optional Private or Public to its End line, then registers
    // it. The parentheses may be left out when there are no parameters. The visibility word is
    // skipped without being recorded.
    void procedure() {
        if (isWord("private") || isWord("public"))
            next();
        auto proc = std::make_shared<Procedure>();
        proc->line = peek().line;
        proc->isFunction = next().key == QLatin1String("function");
        std::tie(proc->name, proc->key) = identifier("a procedure name");
        // Keys are lower case, so Foo and FOO clash, and a Sub clashes with a Function of the same
        // name.
        if (m_prog->procedures.contains(proc->key))
            throw syntax(proc->line, QStringLiteral("'%1' is declared twice").arg(proc->name));
        if (isSym("(")) {
            next();
            while (!isSym(")")) {
                Param p;
                if (isWord("optional")) {
                    next();
                    p.optional = true;
                }
                if (isWord("byval")) {
                    next();
                    p.byRef = false;
                } else if (isWord("byref")) {
                    // ByRef changes nothing in p, so writing it has the same effect as writing
                    // neither word.
                    next();
                }
                std::tie(p.name, p.key) = identifier("a parameter name");
                if (isSym("(")) {
                    next();
                    expectSym(")");
                    p.isArray = true;
                }
                skipAsType();
                if (isSym("=")) {
                    if (!p.optional)
                        throw syntax(peek().line, QStringLiteral("a default value needs Optional"));
                    next();
                    p.defaultValue = expression();
                }
                for (const Param& q : proc->params)
                    if (q.key == p.key)
                        throw syntax(peek().line, QStringLiteral("parameter '%1' given twice").arg(p.name));
                proc->params.push_back(std::move(p));
                if (!isSym(","))
                    break;
                next();
            }
            expectSym(")");
        }
        if (proc->isFunction)
            skipAsType();
        endOfStatement();
        const char* kind = proc->isFunction ? "function" : "sub";
        // Set only while the body is parsed. statement() uses it to check Exit Sub and Exit
        // Function and to limit Private and Public declarations to the top level.
        m_inProc = proc.get();
        proc->body = block();
        m_inProc = nullptr;
        if (!(isWord("end") && isWord(kind, 1)))
            throw syntax(peek().line, QStringLiteral("expected 'End %1'%2")
                                          .arg(proc->isFunction ? QStringLiteral("Function") : QStringLiteral("Sub"), found()));
        next();
        next();
        endOfStatement();
        m_prog->procedures.insert(proc->key, proc);
    }

    // Parses one statement, chosen by its first word, and stops before its separator. Keyword
    // forms are tried first; whatever remains is an assignment or a procedure call, which can be
    // told apart only after the target has been read.
    StmtP statement() {
        const Token& t = peek();
        const int line = t.line;
        if (t.kind != Token::Ident)
            throw syntax(line, QStringLiteral("expected a statement%1").arg(found()));
        const QString k = t.key;
        if (k == QLatin1String("dim") || k == QLatin1String("static")
            || ((k == QLatin1String("private") || k == QLatin1String("public")) && !m_inProc)) {
            next();
            return dim(line, false);
        }
        if (k == QLatin1String("redim")) {
            next();
            return dim(line, true);
        }
        if (k == QLatin1String("const")) {
            next();
            auto s = std::make_unique<Stmt>(Stmt::Const, line);
            for (;;) {
                DimItem d;
                std::tie(d.name, d.key) = identifier("a constant name");
                skipAsType();
                expectSym("=");
                // A constant reuses DimItem: its value is the second half of a single bounds pair
                // whose first half is null. Code that reads Stmt::Const has to look for it there.
                d.bounds.emplace_back(nullptr, expression());
                s->dims.push_back(std::move(d));
                if (!isSym(","))
                    break;
                next();
            }
            return s;
        }
        if (k == QLatin1String("set") || k == QLatin1String("let")) {
            next();
            auto s = std::make_unique<Stmt>(k == QLatin1String("set") ? Stmt::SetAssign : Stmt::Assign, line);
            // The target is read with postfix() because expression() would take the = as a
            // comparison and swallow the whole assignment.
            s->target = postfix();
            expectSym("=");
            s->value = expression();
            checkTarget(s->target.get());
            return s;
        }
        if (k == QLatin1String("if"))
            return ifStatement();
        if (k == QLatin1String("select"))
            return selectStatement();
        if (k == QLatin1String("for"))
            return forStatement();
        if (k == QLatin1String("do"))
            return doStatement();
        if (k == QLatin1String("while")) {
            next();
            auto s = std::make_unique<Stmt>(Stmt::While, line);
            s->condition = expression();
            endOfStatement();
            s->blocks.push_back(block());
            expectWord("wend");
            return s;
        }
        if (k == QLatin1String("exit")) {
            next();
            auto s = std::make_unique<Stmt>(Stmt::Exit, line);
            if (!(isWord("for") || isWord("do") || isWord("sub") || isWord("function")))
                throw syntax(line, QStringLiteral("expected For, Do, Sub or Function after Exit"));
            s->exitWhat = next().key;
            // Exit Sub and Exit Function must match the kind of the enclosing procedure and are
            // errors in the main code. In the message, peek(-1) is the word that next() has just
            // taken, in the script's own spelling.
            if ((s->exitWhat == QLatin1String("sub") || s->exitWhat == QLatin1String("function"))
                && (!m_inProc || m_inProc->isFunction != (s->exitWhat == QLatin1String("function"))))
                throw syntax(line, QStringLiteral("'Exit %1' outside a %1").arg(peek(-1).text));
            // The For and Do depths are counted separately, so Exit For is accepted inside a Do
            // loop as long as a For loop lies further out.
            if (s->exitWhat == QLatin1String("for") && m_forDepth == 0)
                throw syntax(line, QStringLiteral("'Exit For' outside a For loop"));
            if (s->exitWhat == QLatin1String("do") && m_doDepth == 0)
                throw syntax(line, QStringLiteral("'Exit Do' outside a Do loop"));
            return s;
        }
        if (k == QLatin1String("on")) {
            next();
            expectWord("error");
            if (isWord("resume")) {
                next();
                expectWord("next");
                return std::make_unique<Stmt>(Stmt::OnErrorResume, line);
            }
            expectWord("goto");
            // The label must be a number equal to zero; line labels have no representation in the
            // tree.
            if (!(peek().kind == Token::Number && peek().number.toDouble() == 0))
                throw syntax(line, QStringLiteral("only 'On Error GoTo 0' is supported"));
            next();
            return std::make_unique<Stmt>(Stmt::OnErrorGoto0, line);
        }
        if (k == QLatin1String("print")) {
            next();
            auto s = std::make_unique<Stmt>(Stmt::Print, line);
            // Each item gets one separator, so both lists end up equally long. Print a; b stores
            // ';' and a null character, while Print a; stores just ';', which keeps a trailing
            // separator distinguishable. Print alone leaves both lists empty.
            while (!atEndOfStatement()) {
                s->items.push_back(expression());
                if (isSym(";") || isSym(",")) {
                    s->separators.push_back(next().text[0]);
                } else {
                    s->separators.push_back(QChar());
                    break;
                }
            }
            return s;
        }
        if (k == QLatin1String("call")) {
            next();
            auto s = std::make_unique<Stmt>(Stmt::CallStmt, line);
            // postfix() reads the name and its parenthesised arguments together. The byValue mark
            // that the form without Call can receive is not set here.
            s->target = postfix();
            if (s->target->kind == Expr::Literal || s->target->kind == Expr::Unary || s->target->kind == Expr::Binary)
                throw syntax(line, QStringLiteral("expected a procedure after Call"));
            return s;
        }
        if (k == QLatin1String("end") && (atEndOfStatement1()))
            return next(), std::make_unique<Stmt>(Stmt::End, line);
        // The optional seed is parsed so that a malformed one is still an error, and then dropped;
        // the statement becomes a Nop.
        if (k == QLatin1String("randomize")) {
            next();
            if (!atEndOfStatement())
                expression();
            return std::make_unique<Stmt>(Stmt::Nop, line);
        }
        if (reserved().contains(k))
            throw syntax(line, QStringLiteral("unexpected '%1'").arg(t.text));

        // assignment or procedure call
        ExprP target = postfix();
        // The first = at this point is the assignment and any later one compares, so a = b = c
        // stores the result of b = c in a.
        if (isSym("=")) {
            next();
            auto s = std::make_unique<Stmt>(Stmt::Assign, line);
            checkTarget(target.get());
            s->target = std::move(target);
            s->value = expression();
            return s;
        }
        auto s = std::make_unique<Stmt>(Stmt::CallStmt, line);
        // Tokens do not record blanks, so Foo(x) and Foo (x) look alike here and both get the
        // mark. Calls with no argument or with several do not.
        if (atEndOfStatement() && target->kind == Expr::Call && target->args.size() == 1)
            target->byValue = true; // "Sub (x)": the parentheses make x an expression
        if (!atEndOfStatement()) {
            // "name arg, arg" without parentheses; "name (a), b" passes (a) as the first argument
            auto call = std::make_unique<Expr>(Expr::Call, line);
            // For Foo (a), b postfix() has already built Call(Foo, a). The argument is moved into
            // the new call, target goes back to the bare name Foo, and the loop below adds b,
            // giving Call(Foo, a, b).
            if (target->kind == Expr::Call && isSym(",") && target->args.size() == 1) {
                call->args.push_back(std::move(target->args[0]));
                target = std::move(target->a);
                next();
            } else if (target->kind == Expr::Call && !isSym(",")) {
                // "foo (a) + 1": the parenthesised text begins the first argument
                throw syntax(line, QStringLiteral("unexpected text after the call%1").arg(found()));
            }
            for (;;) {
                call->args.push_back(expression());
                if (!isSym(","))
                    break;
                next();
            }
            // After the unwrapping above the callee must be a plain or member name. In f(1)(2), 3
            // it is still a Call and is refused.
            if (target->kind != Expr::Name && target->kind != Expr::Member)
                throw syntax(line, QStringLiteral("expected a procedure name"));
            call->a = std::move(target);
            target = std::move(call);
        }
        // Words such as True and Nothing are not reserved and parse as literals, so one standing
        // alone gets this far. A bare name passes and is stored as a Name node, without a Call
        // around it.
        if (target->kind == Expr::Literal || target->kind == Expr::Unary || target->kind == Expr::Binary)
            throw syntax(line, QStringLiteral("expected a statement"));
        s->target = std::move(target);
        return s;
    }
    bool atEndOfStatement1() const {
        const auto k = peek(1).kind;
        return k == Token::Colon || k == Token::Newline || k == Token::End;
    }

    // Call is a valid target because a(i) = v and obj.Name(i) = v both parse as a Call on the left
    // of the equals sign.
    void checkTarget(const Expr* e) const {
        if (e->kind != Expr::Name && e->kind != Expr::Member && e->kind != Expr::Call)
            throw syntax(e->line, QStringLiteral("cannot assign to this expression"));
    }

    // Shared by Dim and ReDim, whose keyword the caller has already consumed. Dim a() gives an
    // array without bounds, which ReDim refuses because it needs a new size.
    StmtP dim(int line, bool redim) {
        auto s = std::make_unique<Stmt>(redim ? Stmt::ReDim : Stmt::Dim, line);
        if (redim && isWord("preserve")) {
            next();
            s->preserve = true;
        }
        for (;;) {
            DimItem d;
            std::tie(d.name, d.key) = identifier("a variable name");
            if (isSym("(")) {
                next();
                d.isArray = true;
                while (!isSym(")")) {
                    ExprP first = expression();
                    if (isWord("to")) {
                        next();
                        d.bounds.emplace_back(std::move(first), expression());
                    } else {
                        // A single bound is stored as the upper one with a null lower bound: a(3)
                        // gives (null, 3) and a(1 To 3) gives (1, 3). The default lower bound is
                        // left to the code that reads the pair.
                        d.bounds.emplace_back(nullptr, std::move(first));
                    }
                    if (!isSym(","))
                        break;
                    next();
                }
                expectSym(")");
            }
            if (redim && d.bounds.empty())
                throw syntax(line, QStringLiteral("ReDim needs the new bounds of '%1'").arg(d.name));
            skipAsType();
            s->dims.push_back(std::move(d));
            if (!isSym(","))
                break;
            next();
        }
        return s;
    }

    // Handles both the one-line and the block form. Block i belongs to condition i, and an Else
    // part is one extra block at the end, so blocks outnumbering conditions by one means that
    // there is an Else.
    StmtP ifStatement() {
        const int line = next().line;
        auto s = std::make_unique<Stmt>(Stmt::If, line);
        s->conditions.push_back(expression());
        expectWord("then");
        // What follows Then selects the form. Comments yield no tokens, so Then with just a
        // comment after it still opens a block. An empty Then part, as in If a Then Else b = 1,
        // still stores an empty block and keeps the pairing intact.
        if (peek().kind != Token::Newline && peek().kind != Token::End) {
            // one-line If: statements up to Else or the end of the line
            s->blocks.push_back(inlineStatements(true));
            if (isWord("else")) {
                next();
                s->blocks.push_back(inlineStatements(false));
            }
            if (peek().kind != Token::Newline && peek().kind != Token::End)
                throw syntax(peek().line, QStringLiteral("unexpected text in a one-line If%1").arg(found()));
            return s;
        }
        s->blocks.push_back(block());
        for (;;) {
            if (isWord("elseif")) {
                next();
                s->conditions.push_back(expression());
                expectWord("then");
                // Requires a line break or colon after Then, so there is no one-line form of
                // ElseIf.
                endOfStatement();
                s->blocks.push_back(block());
                continue;
            }
            if (isWord("else")) {
                next();
                s->blocks.push_back(block());
            }
            break;
        }
        if (!(isWord("end") && isWord("if", 1)))
            throw syntax(peek().line, QStringLiteral("expected 'End If'%1").arg(found()));
        next();
        next();
        return s;
    }
    // Reads colon-separated statements of a one-line If and leaves the line break for the caller.
    // With stopAtElse an Else ends the list too. A nested If consumes the Else first, so in If a
    // Then If b Then x = 1 Else x = 2 the Else belongs to If b.
    Block inlineStatements(bool stopAtElse) {
        Block b;
        for (;;) {
            // Only colons are skipped here; skipSeparators() would also pass the Newline that ends
            // the one-line If.
            while (peek().kind == Token::Colon)
                next();
            if (peek().kind == Token::Newline || peek().kind == Token::End || (stopAtElse && isWord("else")))
                break;
            if (isWord("if") || isWord("for") || isWord("do") || isWord("while") || isWord("select")) {
                // only a nested one-line If is allowed here
                if (!isWord("if"))
                    throw syntax(peek().line, QStringLiteral("a block statement cannot follow Then on the same line"));
            }
            b.push_back(statement());
            if (!(atEndOfStatement() || (stopAtElse && isWord("else"))))
                throw syntax(peek().line, QStringLiteral("expected the end of the statement%1").arg(found()));
        }
        return b;
    }

    // Collects the clauses in source order. Case Else is stored as a clause with no tests, and an
    // ordinary Case after it is refused. A body ends at the next Case because atTerminator()
    // counts that word as a divider.
    StmtP selectStatement() {
        const int line = next().line;
        expectWord("case");
        auto s = std::make_unique<Stmt>(Stmt::Select, line);
        s->value = expression();
        endOfStatement();
        skipSeparators();
        bool sawElse = false;
        while (isWord("case")) {
            next();
            CaseClause c;
            if (isWord("else")) {
                next();
                sawElse = true;
            } else {
                if (sawElse)
                    throw syntax(peek().line, QStringLiteral("'Case' after 'Case Else'"));
                for (;;) {
                    // Case 1, 3 To 5, Is > 9 gives three tests: a plain value with the kind left
                    // at its default, a Range from a to b, and a Compare with op and a. Is must be
                    // handled before expression(), which refuses it as a first word because it is
                    // reserved.
                    CaseClause::Test t;
                    if (isWord("is")) {
                        next();
                        static const QHash<QString, Op> ops = {
                            {QStringLiteral("="), Op::Eq}, {QStringLiteral("<>"), Op::Ne}, {QStringLiteral("<"), Op::Lt},
                            {QStringLiteral(">"), Op::Gt}, {QStringLiteral("<="), Op::Le}, {QStringLiteral(">="), Op::Ge}};
                        if (peek().kind != Token::Symbol || !ops.contains(peek().text))
                            throw syntax(peek().line, QStringLiteral("expected a comparison after 'Case Is'"));
                        t.kind = CaseClause::Test::Compare;
                        t.op = ops.value(next().text);
                        t.a = expression();
                    } else {
                        t.a = expression();
                        if (isWord("to")) {
                            next();
                            t.kind = CaseClause::Test::Range;
                            t.b = expression();
                        }
                    }
                    c.tests.push_back(std::move(t));
                    if (!isSym(","))
                        break;
                    next();
                }
            }
            c.body = block();
            s->cases.push_back(std::move(c));
        }
        if (!(isWord("end") && isWord("select", 1)))
            throw syntax(peek().line, QStringLiteral("expected 'End Select'%1").arg(found()));
        next();
        next();
        return s;
    }

    // Parses For and For Each. Both keep their body in blocks[0] and close through closeNext().
    // Without Step the step expression stays null.
    StmtP forStatement() {
        const int line = next().line;
        if (isWord("each")) {
            next();
            auto s = std::make_unique<Stmt>(Stmt::ForEach, line);
            std::tie(s->var, s->varKey) = identifier("a loop variable");
            expectWord("in");
            s->value = expression();
            endOfStatement();
            // Raised only around the body, so that Exit For is legal there, and lowered again
            // before anything after the loop is parsed.
            ++m_forDepth;
            s->blocks.push_back(block());
            --m_forDepth;
            closeNext(s->varKey);
            return s;
        }
        auto s = std::make_unique<Stmt>(Stmt::For, line);
        std::tie(s->var, s->varKey) = identifier("a loop variable");
        expectSym("=");
        s->from = expression();
        expectWord("to");
        s->to = expression();
        if (isWord("step")) {
            next();
            s->step = expression();
        }
        endOfStatement();
        ++m_forDepth;
        s->blocks.push_back(block());
        --m_forDepth;
        closeNext(s->varKey);
        return s;
    }
    // Takes Next and an optional variable, which must match the loop's own by lower-case key. One
    // Next closes one loop: in Next i, j the comma is left over and fails the caller's
    // end-of-statement check.
    void closeNext(const QString& varKey) {
        if (!isWord("next"))
            throw syntax(peek().line, QStringLiteral("expected 'Next'%1").arg(found()));
        next();
        if (peek().kind == Token::Ident && !reserved().contains(peek().key)) {
            if (peek().key != varKey)
                throw syntax(peek().line, QStringLiteral("'Next %1' does not close the loop over '%2'").arg(peek().text, varKey));
            next();
        }
    }

    // The condition may follow Do or Loop, but not both, and testAtTop records which. With
    // neither, condition stays null and the loop has no test of its own.
    StmtP doStatement() {
        const int line = next().line;
        auto s = std::make_unique<Stmt>(Stmt::Do, line);
        if (isWord("while") || isWord("until")) {
            s->testAtTop = true;
            s->untilLoop = next().key == QLatin1String("until");
            s->condition = expression();
        }
        endOfStatement();
        ++m_doDepth;
        s->blocks.push_back(block());
        --m_doDepth;
        expectWord("loop");
        if (isWord("while") || isWord("until")) {
            if (s->condition)
                throw syntax(peek().line, QStringLiteral("a Do loop has a condition at the top and at the bottom"));
            s->untilLoop = next().key == QLatin1String("until");
            s->condition = expression();
        }
        return s;
    }

    // ---- expressions, lowest precedence first ----
    ExprP binary(Op op, ExprP a, ExprP b, int line) {
        auto e = std::make_unique<Expr>(Expr::Binary, line);
        e->op = op;
        e->a = std::move(a);
        e->b = std::move(b);
        return e;
    }
    // Wraps one operand; the line is that of the operator, so later errors can point at it.
    ExprP unary(Op op, ExprP a, int line) {
        auto e = std::make_unique<Expr>(Expr::Unary, line);
        e->op = op;
        e->a = std::move(a);
        return e;
    }
    // Binary operators by precedence, lowest first; every level is left-associative.
    // Not sits between And and the comparisons, unary minus below the multiplications.
    struct OpToken {
        bool word;
        const char* text;
        Op op;
    };
    static const std::vector<std::vector<OpToken>>& levels() {
        static const std::vector<std::vector<OpToken>> l = {
            {{true, "xor", Op::Xor}},
            {{true, "or", Op::Or}},
            {{true, "and", Op::And}},
            {{false, "=", Op::Eq}, {false, "<>", Op::Ne}, {false, "<", Op::Lt}, {false, ">", Op::Gt},
             {false, "<=", Op::Le}, {false, ">=", Op::Ge}, {true, "is", Op::Is}},
            {{false, "&", Op::Concat}},
            {{false, "+", Op::Add}, {false, "-", Op::Sub}},
            {{true, "mod", Op::Mod}},
            {{false, "\\", Op::IntDiv}},
            {{false, "*", Op::Mul}, {false, "/", Op::Div}},
        };
        return l;
    }
    // Row numbers in levels() for the And and comparison rows. Adding or moving a row above them
    // means changing these too, or Not would end up at the wrong precedence.
    static constexpr size_t kAndLevel = 2;
    static constexpr size_t kCompareLevel = 3;
    ExprP expression() { return binaryLevel(0); }
    // Picks the parser for the operands of a row. It is normally the next row, but And goes
    // through notExpr() and the last row through negation(), which places the prefix operators
    // between the binary ones.
    ExprP operandOf(size_t level) {
        if (level == kAndLevel)
            return notExpr();
        if (level + 1 == levels().size())
            return negation();
        return binaryLevel(level + 1);
    }
    // Parses a chain of operators from one row. The tree so far becomes the left side of the next
    // operator, so 10 - 4 - 3 groups as (10 - 4) - 3 and gives 3. It returns at the first token
    // that is not in the row, which is how words such as To and Then end an expression.
    ExprP binaryLevel(size_t level) {
        ExprP l = operandOf(level);
        for (;;) {
            const OpToken* found = nullptr;
            for (const OpToken& t : levels()[level])
                if (t.word ? isWord(t.text) : isSym(t.text)) {
                    found = &t;
                    break;
                }
            if (!found)
                return l;
            const int line = next().line;
            l = binary(found->op, std::move(l), operandOf(level), line);
        }
    }
    // Not covers a whole comparison, so Not a = b means Not (a = b). The recursion lets it be
    // repeated, as in Not Not a.
    ExprP notExpr() {
        if (isWord("not")) {
            const int line = next().line;
            return unary(Op::Not, notExpr(), line);
        }
        return binaryLevel(kCompareLevel);
    }
    // A sign applies to a whole power, so -2 ^ 2 is -(2 ^ 2), which is -4. A unary plus is dropped
    // without leaving a node.
    ExprP negation() {
        if (isSym("-")) {
            const int line = next().line;
            return unary(Op::Neg, negation(), line);
        }
        if (isSym("+")) {
            next();
            return negation();
        }
        return power();
    }
    // Left-associative like the binary rows: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, which is 64.
    ExprP power() {
        ExprP l = postfix();
        while (isSym("^")) {
            const int line = next().line;
            l = binary(Op::Pow, std::move(l), powerOperand(), line);
        }
        return l;
    }
    // Lets an exponent carry its own minus, as in 2 ^ -1. It stops after one operand instead of
    // calling power(), so in 2 ^ -1 ^ 2 the second ^ applies to the result of the first.
    ExprP powerOperand() {
        if (isSym("-")) {
            const int line = next().line;
            return unary(Op::Neg, powerOperand(), line);
        }
        return postfix();
    }
    // Wraps a primary in calls and member accesses from left to right, so a(1).b(2) becomes
    // Call(Member(Call(a, 1), b), 2). Array indexing and function calls give the same Call node,
    // since the syntax does not tell them apart. Empty parentheses still make a Call, so f()
    // differs from f.
    ExprP postfix() {
        ExprP e = primary();
        for (;;) {
            if (isSym("(")) {
                const int line = next().line;
                auto call = std::make_unique<Expr>(Expr::Call, line);
                while (!isSym(")")) {
                    call->args.push_back(expression());
                    if (!isSym(","))
                        break;
                    next();
                }
                expectSym(")");
                call->a = std::move(e);
                e = std::move(call);
            } else if (isSym(".")) {
                const int line = next().line;
                // Any word is accepted as a member name, reserved or not, because the dot already
                // makes the meaning clear.
                if (peek().kind != Token::Ident)
                    throw syntax(line, QStringLiteral("expected a member name after '.'"));
                const Token& t = next();
                auto m = std::make_unique<Expr>(Expr::Member, line);
                m->name = t.text;
                m->key = t.key;
                m->a = std::move(e);
                e = std::move(m);
            } else {
                return e;
            }
        }
    }
    // Parses a literal, a name or a parenthesised expression. Any other token, including a
    // reserved word, falls out of the switch to the error at the end.
    ExprP primary() {
        const Token& t = peek();
        const int line = t.line;
        switch (t.kind) {
        case Token::Number: {
            auto e = std::make_unique<Expr>(Expr::Literal, line);
            e->literal = next().number;
            return e;
        }
        case Token::String: {
            auto e = std::make_unique<Expr>(Expr::Literal, line);
            e->literal = Value(next().text);
            return e;
        }
        case Token::Symbol:
            if (t.text == QLatin1String("(")) {
                next();
                // The parentheses shape the tree but leave no node of their own, so (a) and a look
                // the same to whoever receives the result.
                ExprP e = expression();
                expectSym(")");
                return e;
            }
            break;
        case Token::Ident: {
            // Consumes the word and makes a literal of it. These words are not in reserved(), so
            // they must be tested before the fallback that builds a Name.
            auto lit = [&](Value v) {
                next();
                auto e = std::make_unique<Expr>(Expr::Literal, line);
                e->literal = std::move(v);
                return e;
            };
            if (t.key == QLatin1String("true"))
                return lit(Value(true));
            if (t.key == QLatin1String("false"))
                return lit(Value(false));
            if (t.key == QLatin1String("nothing"))
                return lit(Value::nothing());
            if (t.key == QLatin1String("empty"))
                return lit(Value());
            if (reserved().contains(t.key))
                break;
            auto e = std::make_unique<Expr>(Expr::Name, line);
            e->name = t.text;
            e->key = t.key;
            next();
            return e;
        }
        default: break;
        }
        throw syntax(line, QStringLiteral("expected an expression%1").arg(found()));
    }

    // Not empty, ends with End and stays unchanged while parsing; peek() and the references handed
    // out by next() rely on this.
    std::vector<Token> m_t;
    size_t m_pos = 0;
    // Borrowed pointer: the unique_ptr inside program() owns the object.
    Program* m_prog = nullptr;
    // The procedure whose body is being parsed, null in the main code. procedure() holds the
    // object through its shared_ptr.
    Procedure* m_inProc = nullptr;
    // Number of For loops open around the current token. Procedures cannot stand inside a block,
    // so a procedure body starts at 0 and Exit For cannot reach a loop outside it. m_doDepth works
    // the same way for Do; While loops count in neither.
    int m_forDepth = 0;
    int m_doDepth = 0;
};

} // namespace

// Throws ScriptError with Err::Syntax for malformed source. The whole text is tokenized before
// parsing starts, so a bad character near the end is reported ahead of a grammar error near the
// beginning.
std::unique_ptr<Program> parseProgram(const QString& source) {
    Parser p(tokenize(source));
    return p.program();
}

} // namespace script
