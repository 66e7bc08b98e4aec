/*
 * Turns the text of a script into a flat list of tokens in one pass from left to right. The branch
 * that recognises the character at i consumes the whole token, appends it and restarts the loop,
 * so the order of the branches decides between readings that begin alike. Blanks and comments
 * leave no token, while line ends and colons do. The running line counter is stamped on the tokens
 * and on the ScriptError raised at the first text that fits no branch.
 */
#include "script/Tokenizer.h"

namespace script {

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

} // namespace

ScriptError syntaxError(int line, const QString& text) {
    return ScriptError(Err::Syntax, QStringLiteral("Syntax error: %1").arg(text), line);
}


std::vector<Token> tokenize(const QString& src) {
    std::vector<Token> out;
    int line = 1;
    const int n = int(src.size());
    int i = 0;
    // Stamps the current line on the token, so the newline branch has to push before it raises the
    // counter: a Newline belongs to the line it ends.
    auto push = [&](Token::Kind k, const QString& text = QString()) {
        Token t;
        t.kind = k;
        t.text = text;
        t.line = line;
        out.push_back(std::move(t));
    };
    // Tells "a.5" from "x = .5": after an identifier or a closing parenthesis the dot becomes a
    // symbol, elsewhere a dot with a digit behind it starts a number. Blanks make no token, so "a
    // .5" is read like "a.5".
    auto prevAllowsMember = [&]() {
        if (out.empty())
            return false;
        const Token& p = out.back();
        return p.kind == Token::Ident || (p.kind == Token::Symbol && p.text == QLatin1String(")"));
    };
    while (i < n) {
        const QChar c = src[i];
        if (c == QLatin1Char('\r')) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('\n')) {
            push(Token::Newline);
            ++line;
            ++i;
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        // Stops in front of the line feed, so that the newline branch still counts the line and
        // emits its token.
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
                // No Newline token is pushed, so the statement runs on, but the line is still
                // counted to keep later error positions right. At the end of the text j + 1 lies
                // past n and ends the loop. An underscore followed by anything else falls through
                // to the identifier branch.
                if (j < n)
                    ++line;
                i = j + 1;
                continue;
            }
        }
        if (c == QLatin1Char('"')) {
            QString s;
            ++i;
            for (;;) {
                if (i >= n || src[i] == QLatin1Char('\n'))
                    throw syntaxError(line, QStringLiteral("unterminated string"));
                if (src[i] == QLatin1Char('"')) {
                    // A doubled quote is one quote character of the text and has to be tested
                    // before the closing quote: "a""b" yields a"b.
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
        // Has to come before the symbol branch, which would take the & on its own.
        if (c == QLatin1Char('&') && i + 1 < n && (src[i + 1] == QLatin1Char('H') || src[i + 1] == QLatin1Char('h'))) {
            int j = i + 2;
            while (j < n && isxdigit(src[j].toLatin1()))
                ++j;
            if (j == i + 2)
                throw syntaxError(line, QStringLiteral("hex number without digits"));
            const QString digits = src.mid(i + 2, j - i - 2);
            bool ok = false;
            quint64 v = digits.toULongLong(&ok, 16);
            if (!ok || digits.size() > 8)
                throw syntaxError(line, QStringLiteral("hex number too large: &H%1").arg(digits));
            qint64 sv;
            // Without a trailing & a value that fits 16 bits is read as a signed 16-bit number:
            // &HFFFF is -1, &HFFFF& is 65535, &H10000 is 65536 and &HFFFFFFFF is -1.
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
                // The exponent counts only when a digit follows. Otherwise j stays in front of the
                // letter, and "2else" gives the number 2 and the word else.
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
                // A whole number too large for 64 bits becomes a Double instead of an error.
                out.back().number = ok ? Value(v) : Value(text.toDouble());
            }
            // A suffix belongs to the number only if no identifier character follows it, so 5&x
            // stays three tokens. The marks # and ! force a Double, while & and % are consumed
            // without changing the value.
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
            // Tested on the complete word, so a name such as "remark" is not taken for a comment.
            // The line feed is left for the newline branch.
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
        // Tried before the single characters, or "<=" would come out as "<" and "=".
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
        throw syntaxError(line, QStringLiteral("unexpected character '%1' (U+%2)")
                               .arg(c.isPrint() ? QString(c) : QStringLiteral("?"))
                               .arg(c.unicode(), 4, 16, QLatin1Char('0')));
    }
    // Ends a last line that has no line feed of its own in the same way as the others.
    push(Token::Newline);
    push(Token::End);
    return out;
}

} // namespace script
